// A wrong sale voided in the browser: the cashier is asked for a
// supervisor's PIN above the limit, the manager's PIN lets it through, and
// the owner's dashboard, the Z report and the reprinted slip all show it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

let item = 0;
const fx = depotFixture(async (engine) => { item = await addItem(engine); });

async function signedInPage(browser, engine, token) {
  const page = await browser.newPage();
  // The session the lock screen would have kept, put in place on a page of
  // the engine's that runs no interface.
  await page.goto(new URL('api/tovani/sync/ping', engine.url).href);
  await page.evaluate((t) => sessionStorage.setItem('tovani.session', t), token);
  return page;
}

test('a cashier voids a wrong sale with the manager\u2019s PIN; dashboard, Z report and reprinted slip show it', async () => {
  const { engine, browser } = fx;
  const users = [['usr-owner', 'Olive Owner', 'admin', '1111'], ['usr-mgr', 'Mary Manager', 'manager', '2222'],
    ['usr-cash', 'Carl Cashier', 'cashier', '3333']]
    .map(([id, name, roleId, pin]) => ({ id, name, username: id, roleId, active: true, pin }));
  assert.equal((await engine.post('/api/tovani/rbac/save', { enabled: true, users })).status, 200);
  const owner = (await engine.signInAs('usr-owner', '1111')).json.token;
  assert.equal((await engine.post('/api/correction/settings', { approval_limit: 1000 })).status, 200);

  // The cashier's shift and the wrong sale: two cylinders rung up for one.
  const cashier = (await engine.signInAs('usr-cash', '3333')).json.token;
  assert.equal((await engine.post('/api/shift/open', { workstation: 'Till 1', opening_float: 1000 })).status, 200);
  const sale = await engine.post('/api/sale', { payment_method: 'Cash', workstation: 'Till 1',
    lines: [{ cylinder_id: item, qty: 2 }] });
  assert.equal(sale.status, 200, sale.text);
  const orderNo = sale.json.orders[0].order_no;

  const boss = await signedInPage(browser, engine, owner);
  await openScreen(boss, engine, 'dashboard');
  const salesToday = boss.locator('[data-kpi="Sales today"] .kpi-value');
  await salesToday.getByText('KES 2,500.00').waitFor();

  // Above the limit the engine asks for a PIN; the manager's lets it through.
  const clerk = await signedInPage(browser, engine, cashier);
  await openScreen(clerk, engine, 'orders');
  await clerk.locator('.user-chip', { hasText: 'Carl Cashier' }).waitFor();
  const card = clerk.locator(`[data-order="${orderNo}"]`);
  await card.getByRole('button', { name: 'Void / return' }).click();
  const dialog = clerk.getByRole('dialog', { name: `Void or return ${orderNo}` });
  await dialog.getByLabel('Reason').selectOption({ label: 'Wrong quantity' });
  await dialog.getByLabel('Details').fill('Rang 2 for 1');
  await dialog.getByRole('button', { name: 'Record correction' }).click();
  await dialog.getByText(/a supervisor's PIN is needed/).waitFor();
  assert.equal((await engine.get('/api/corrections')).json.rows.length, 0);
  await dialog.getByLabel('Supervisor PIN').fill('2222');
  await dialog.getByRole('button', { name: 'Record correction' }).click();
  const done = clerk.getByRole('dialog', { name: 'Correction 1' });
  await done.getByText(/^Correction 1 of SL-\d{4}-001: KES 2,500\.00\.$/).waitFor();
  assert.match(await done.locator('pre.escpos').textContent(), /\*\*\* VOID \*\*\*[\s\S]*-KES 2,500\.00[\s\S]*Approved by:\s+Mary Manager/);
  await snap(clerk, 'correction-slip');
  await done.getByRole('button', { name: 'Close' }).click();
  await card.locator('[data-correction="void"]').getByText(/Wrong quantity: Rang 2 for 1 · Carl Cashier \(approved by Mary Manager\)/).waitFor();

  // The reprinted slip says VOID with the reason, above the sale as it was.
  await card.getByRole('button', { name: 'Slip' }).click();
  const slip = clerk.getByRole('dialog', { name: `Slip ${sale.json.orders[0].id}` });
  const text = await slip.locator('pre.escpos').textContent();
  assert.match(text, /\*\*\* VOID \*\*\*[\s\S]*Reason: Wrong quantity: Rang 2 for 1[\s\S]*TOTAL PAYABLE:\s+KES 2,500\.00/);
  await slip.locator('.gw-slip-corrected').getByText('VOID').waitFor();
  await slip.getByRole('button', { name: 'Close' }).click();

  // The owner's takings are back to nothing.
  await boss.reload();
  await salesToday.getByText('KES 0.00').waitFor();

  // The Z report shows the correction apart from the sale, the drawer at its float.
  await openScreen(clerk, engine, 'shift');
  const close = clerk.getByRole('form', { name: 'Close the shift' });
  await close.getByLabel('Counted Cash').fill('1000');
  await close.getByLabel('Counted M-Pesa').fill('0');
  await close.getByRole('button', { name: 'Close shift' }).click();
  const z = clerk.locator('.z-panel');
  await z.getByRole('heading', { name: 'Z report No. 1' }).waitFor();
  const zText = await z.innerText();
  assert.match(zText, /Sales\s+1 · KES 2,500\.00/i);
  assert.match(zText, /Corrections \(voids and returns\)\s+1 · -KES 2,500\.00/i);
  assert.match(zText, /Paid back from the drawer\s+KES 2,500\.00/i);
  await snap(clerk, 'correction-z-report');
  const stored = (await engine.get('/api/shift/report?shift_id=1')).json;
  assert.deepEqual([stored.difference.Cash, stored.corrections.count], [0, 1]);

  assert.ok(browser.refusals.some((r) => / 403 /.test(r)), browser.refusals.join('\n'));
  browser.refusals.length = 0;
  assert.deepEqual(browser.problems, []);
});
