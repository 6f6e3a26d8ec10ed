// A till's shift in the browser: shifts turned on, a sale refused for want of
// a shift opens one over the sale and is then recorded, cash paid out, the X
// report read, a short count closed and its Z report printed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const fx = depotFixture(async (engine) => { await addItem(engine); });

// The figures of one method's row of the report in view.
async function methodRow(panel, method) {
  const row = panel.locator(`tr[data-method="${method}"]`);
  return Object.fromEntries(await Promise.all(['expected', 'counted', 'difference'].map(async (col) =>
    [col, await row.locator(`[data-col=${col}]`).innerText()])));
}

test('a sale refused for want of a shift opens one over the sale; cash out, X report, a short close and its printed Z agree with the engine', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'shift');
  await page.getByText('Shifts are off: sales need no open shift.').waitFor();
  await page.getByLabel('Work in shifts').check();
  await page.getByLabel('Tolerance').fill('50');
  await page.getByRole('button', { name: 'Save shift settings' }).click();
  await page.getByText(/^Shifts are on: .* KES 50\.00\.$/).waitFor();
  await page.getByRole('heading', { name: 'No open shift at Till 1' }).waitFor();

  // Cash 1,500 for 1,250: the engine refuses, the opening form comes over the sale.
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByLabel('Cash tendered').fill('1500');
  await page.getByRole('button', { name: 'Record sale' }).click();
  const dialog = page.getByRole('dialog', { name: 'Open a shift' });
  await dialog.getByLabel('Opening float').fill('2000');
  await snap(page, 'shift-required');
  await dialog.getByRole('button', { name: 'Open shift' }).click();
  await dialog.waitFor({ state: 'detached' });
  const slip = page.locator('.slip-panel');
  await slip.getByText(/^Sale recorded · GW-\d{4}-001$/).waitFor();
  assert.equal(await slip.locator('.change-due').getAttribute('data-change'), '250');
  assert.equal((await engine.state()).deliveries.length, 1);

  // An expense paid from the drawer, then the X report.
  await openScreen(page, engine, 'shift');
  const cash = page.getByRole('form', { name: 'Cash in or out' });
  await cash.getByRole('radio', { name: 'Cash out' }).check();
  await cash.getByLabel('Amount').fill('300');
  await cash.getByLabel('Reason').fill('Cleaning supplies');
  await cash.getByRole('button', { name: 'Record cash' }).click();
  const x = page.locator('.x-panel');
  await x.getByText('KES 300.00').waitFor();
  assert.equal(await x.locator('h3').innerText(), 'X report (shift still open)');
  // Float 2,000 + the sale's 1,250 (the 250 change handed back is not takings) − 300.
  assert.deepEqual(await methodRow(x, 'Cash'), { expected: 'KES 2,950.00', counted: '\u2014', difference: '\u2014' });
  assert.match(await x.innerText(), /Sales\s+1 · KES 1,250\.00/i);
  assert.match(await x.innerText(), /Change given\s+KES 250\.00/i);

  // Ten short: within the tolerance the close needs no PIN.
  const close = page.getByRole('form', { name: 'Close the shift' });
  await close.getByLabel('Counted Cash').fill('2940');
  await close.getByLabel('Counted M-Pesa').fill('0');
  await close.getByRole('button', { name: 'Close shift' }).click();
  const z = page.locator('.z-panel');
  await z.getByRole('heading', { name: 'Z report No. 1' }).waitFor();
  assert.deepEqual(await methodRow(z, 'Cash'), { expected: 'KES 2,950.00', counted: 'KES 2,940.00', difference: '-KES 10.00' });
  await snap(page, 'shift-z-report');
  const stored = (await engine.get('/api/shift/report?shift_id=1')).json;
  assert.deepEqual([stored.status, stored.z_no, stored.counted.Cash, stored.difference.Cash], ['closed', 1, 2940, -10]);

  // Print hands the Z block to a print frame, for the roll or for A4; the
  // till is ready for the next shift.
  await z.getByRole('button', { name: 'Print Z (80 mm)' }).click();
  const frame = page.locator('iframe.print-frame').last();
  assert.match(await frame.getAttribute('srcdoc'), /size:80mm[\s\S]*Z report No\. 1[\s\S]*KES 2,940\.00/);
  await z.getByRole('button', { name: 'Print Z (A4)' }).click();
  await page.locator('iframe.print-frame').nth(1).waitFor({ state: 'attached' });
  assert.match(await page.locator('iframe.print-frame').last().getAttribute('srcdoc'), /size:A4[\s\S]*Deposits taken/);
  await page.getByRole('heading', { name: 'No open shift at Till 1' }).waitFor();

  // The owner's day: the closed shift, ten short, printable from the list.
  const day = page.getByRole('region', { name: 'Shifts of the day' });
  const row = day.locator('tr.shift-closed');
  await row.getByText('No. 1').waitFor();
  assert.match(await row.innerText(), /short KES 10\.00/);
  assert.match(await day.locator('tr.staff-row').innerText(), /Till 1\s+1\s+short KES 10\.00/);
  await snap(page, 'shift-day');
  // The engine's refusals seen: the sale without a shift, the tills' missing open shift.
  assert.ok(browser.refusals.some((r) => / 409 /.test(r)), browser.refusals.join('\n'));
  browser.refusals.length = 0;
  assert.deepEqual(browser.problems, []);
});

// A depot that takes deposits in money: the sale asks for the deposit on a
// line of its own, the slip prints it apart, and the shell brought back is
// paid back from the drawer.
test('with deposits taken in money the sale is due with the deposit and the return says what to pay back', async () => {
  const { engine, browser } = fx;
  await engine.post('/api/shift/settings', { enabled: false, deposits_in_money: false });
  const page = await browser.newPage();
  try {
    await openScreen(page, engine, 'shift');
    await page.getByText('Deposits are recorded on the empties ledger only.').waitFor();
    await page.getByLabel('Take deposits in money').check();
    await page.getByRole('button', { name: 'Save shift settings' }).click();
    await page.getByText('Deposits are paid at the till and paid back from the drawer.').waitFor();

    // One 13 kg refill with no shell brought: 1,250 and a deposit of 2,500.
    await openScreen(page, engine, 'sale');
    await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
    await page.keyboard.press('Enter');
    await page.getByLabel('Empties returned').fill('0');
    await page.getByLabel('Phone').fill('0733444555');
    await page.getByLabel('Name').fill('Deposit Payer');
    const summary = page.locator('.summary-lines');
    await summary.getByText('Deposit (refundable, paid now)').waitFor();
    await summary.locator('.sum-total', { hasText: 'Total due with the deposit' }).getByText('KES 3,750.00').waitFor();
    await page.getByRole('radio', { name: 'Cash' }).check();
    await page.getByLabel('Cash tendered').fill('3500');
    await page.getByRole('button', { name: 'Record sale' }).click();
    await page.getByText('The cash tendered is less than the total of KES 3,750.00.').waitFor();
    await page.getByLabel('Cash tendered').fill('4000');
    await page.getByRole('button', { name: 'Record sale' }).click();
    const slip = page.locator('.slip-panel');
    await slip.getByText(/^Sale recorded · /).waitFor();
    assert.equal(await slip.locator('.change-due').getAttribute('data-change'), '250');
    await slip.getByText('Paid with Deposit:').filter({ visible: true }).first().waitFor();

    await openScreen(page, engine, 'empties');
    await page.getByRole('button', { name: 'Take return from Deposit Payer' }).click();
    const dialog = page.getByRole('dialog', { name: 'Take an empties return' });
    await dialog.getByRole('button', { name: 'Take return' }).click();
    await dialog.locator('[data-figure=paid-back]', { hasText: 'KES 2,500.00' }).waitFor();
    await snap(page, 'deposit-paid-back');
    assert.deepEqual(browser.problems, []);
  } finally {
    await page.close();
    // As the first test left them, for the next.
    await engine.post('/api/shift/settings', { enabled: true, tolerance: 50, deposits_in_money: false });
  }
});

test('a cashier counts blind, and a short beyond the tolerance closes only with the PIN of someone with the settings right', async () => {
  const { engine, browser } = fx;
  const users = [['usr-owner', 'Olive Owner', 'admin', '1111'], ['usr-cash', 'Carl Cashier', 'cashier', '3333']]
    .map(([id, name, roleId, pin]) => ({ id, name, username: id, roleId, active: true, pin }));
  assert.equal((await engine.post('/api/tovani/rbac/save', { enabled: true, users })).status, 200);
  const login = await engine.post('/api/tovani/rbac/login', { username: 'usr-cash', pin: '3333' });
  assert.equal(login.status, 200, login.text);
  const page = await browser.newPage();
  // Signed in as the cashier: the session the lock screen would have kept,
  // put in place on a page of the engine's that runs no interface.
  await page.goto(new URL('api/tovani/sync/ping', engine.url).href);
  await page.evaluate((t) => sessionStorage.setItem('tovani.session', t), login.json.token);
  await openScreen(page, engine, 'shift');
  await page.locator('.user-chip', { hasText: 'Carl Cashier' }).waitFor();

  // No settings right: the state of shifts is shown, not the switch.
  await page.getByText(/^Shifts are on: .* KES 50\.00\.$/).waitFor();
  assert.equal(await page.getByLabel('Work in shifts').count(), 0);
  await page.getByLabel('Opening float').fill('500');
  await page.getByRole('button', { name: 'Open shift' }).click();
  const x = page.locator('.x-panel');
  await x.getByText('Expected amounts are shown once the counts are stored.').waitFor();
  // Nor the owner's day, with every till's over/short.
  assert.equal(await page.getByRole('region', { name: 'Shifts of the day' }).count(), 0);
  assert.equal(await x.locator('[data-col=expected], [data-col=difference]').count(), 0);

  // A hundred short against a tolerance of 50: the PIN is asked for, a wrong one refused.
  const close = page.getByRole('form', { name: 'Close the shift' });
  await close.getByLabel('Counted Cash').fill('400');
  await close.getByLabel('Counted M-Pesa').fill('0');
  await close.getByRole('button', { name: 'Close shift' }).click();
  await close.getByText(/a supervisor's PIN is needed/).waitFor();
  await close.getByLabel('Supervisor PIN').fill('3333');
  await close.getByRole('button', { name: 'Close shift' }).click();
  await close.getByLabel('Supervisor PIN').and(page.locator(':focus')).waitFor();
  await close.getByLabel('Supervisor PIN').fill('1111');
  await close.getByRole('button', { name: 'Close shift' }).click();
  const z = page.locator('.z-panel');
  await z.getByRole('heading', { name: 'Z report No. 2' }).waitFor();
  assert.match(await z.innerText(), /supervisor Olive Owner/);
  assert.deepEqual(await methodRow(z, 'Cash'), { expected: 'KES 500.00', counted: 'KES 400.00', difference: '-KES 100.00' });
  assert.equal(browser.refusals.filter((r) => / 403 /.test(r)).length, 2);
  browser.refusals.length = 0;
  assert.deepEqual(browser.problems, []);
});

