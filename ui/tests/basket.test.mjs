// A sale of several items at the counter: lines added from the keyboard, one
// delivery fee and one payment, one receipt; and an M-Pesa payment whose code
// comes later, settled from the list of codes to follow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, PHONE } from './support/browser.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';

const ITEMS = {
  gas: {},
  regulator: { sku: 'REG-1', brand_name: 'Gas Regulator', category: 'Accessory', refill_price: 850, outright_price: 850, deposit_value: 0, full_stock: 10, empty_stock: 0 },
  water: { sku: 'AQ-20', brand_name: 'Aqua Pure Mineral Water 20L Refillable Bottle', category: 'Water 20L', refill_price: 275, outright_price: 900, deposit_value: 500, full_stock: 30, empty_stock: 10 },
  hose: { sku: 'HOSE-2', brand_name: 'Gas Hose 2m', category: 'Accessory', refill_price: 300, outright_price: 300, deposit_value: 0, full_stock: 10, empty_stock: 0 },
};

const fx = depotFixture(async (engine, f) => {
  f.ids = {};
  for (const [key, fields] of Object.entries(ITEMS)) f.ids[key] = await addItem(engine, fields);
  f.rider = await addRider(engine);
});

const items = (page) => page.getByRole('combobox', { name: 'Item' });

// Presses Tab until the control with this label has the focus.
async function tabTo(page, label) {
  for (let i = 0; i < 30; i += 1) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((l) => document.activeElement && document.activeElement.labels
      && [...document.activeElement.labels].some((x) => x.textContent.trim() === l), label)) return;
  }
  throw new Error(`Tab never reached ${label}`);
}

// Type part of a name, Enter picks it, the quantity, Enter adds the line.
async function addLine(page, text, qty) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  if (qty) await page.keyboard.type(String(qty));
  await page.keyboard.press('Enter');
}

test('four lines, a rider\u2019s fee and cash with change, all from the keyboard, make one sale and one receipt', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await items(page).focus();
  await addLine(page, '13kg');
  await addLine(page, 'regul');
  await addLine(page, 'aqua', 2);
  await addLine(page, 'hose');
  const lines = page.getByRole('list', { name: 'Lines of this sale' }).getByRole('listitem');
  assert.equal(await lines.count(), 4);
  assert.match(await lines.nth(2).innerText(), /Aqua Pure[\s\S]*2 × KES 275\.00[\s\S]*KES 550\.00/);
  assert.equal(await items(page).inputValue(), '', 'the item box waits for the next item');

  await tabTo(page, 'Counter or rider');
  await page.keyboard.press('ArrowDown');
  const total = page.locator('.sum-total span').last();
  // 1,250 + 850 + 2 x 275 + 300, and the rider's fee of 100 once.
  await page.locator('.summary-card').getByText('KES 3,050.00').first().waitFor();
  assert.equal(await total.innerText(), 'KES 3,050.00');
  await page.keyboard.press('Alt+C');
  await page.keyboard.type('3000');
  await page.getByText('Short by KES 50.00').first().waitFor();
  await page.keyboard.press('Enter');
  await page.locator('.summary-card [role=alert]').getByText('The cash tendered is less than the total of KES 3,050.00.').waitFor();
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('500');
  await page.keyboard.press('Enter');

  const slip = page.locator('.slip-panel');
  await slip.getByText(/^Sale recorded · GW-\d{4}-001 to GW-\d{4}-004$/).waitFor();
  await slip.locator('.change-due').getByText('Change to give: KES 450.00').waitFor();
  const state = await engine.state();
  assert.equal(state.deliveries.length, 4);
  assert.equal(state.deliveries.reduce((s, d) => s + d.delivery_fee, 0), 100, 'the fee is charged once');
  assert.equal(state.deliveries.reduce((s, d) => s + d.total_amount, 0), 3050);
  assert.deepEqual(state.deliveries.map((d) => d.payment_method), ['Cash', 'Cash', 'Cash', 'Cash']);

  // One receipt for the whole sale, in both forms.
  const text = await slip.locator('pre.escpos').textContent();
  for (const name of ['K-Gas 13kg', 'Gas Regulator', 'Aqua Pure Mineral', 'Gas Hose 2m']) {
    assert.equal(text.split(name).length - 1, 1, `${name} once on the slip`);
  }
  assert.equal(text.match(/Delivery Fee:/g).length, 1);
  assert.match(text, /Cash Tendered:\s+KES 3,500\.00/);
  assert.match(text, /Change:\s+KES 450\.00/);
  await slip.getByRole('button', { name: 'Print (80 mm)' }).click();
  const printed = page.frameLocator('iframe.print-frame');
  await printed.getByText('Gas Hose 2m', { exact: false }).waitFor({ state: 'attached' });
  assert.match(await printed.locator('body').innerText(), /K-Gas 13kg[\s\S]*Gas Regulator[\s\S]*Aqua Pure[\s\S]*Gas Hose 2m/);
  await snap(page, 'sale-basket-recorded');
  assert.equal(await items(page).inputValue(), '');
  assert.deepEqual(browser.problems, []);
});

test('on a phone: lines kept over a reload, edited and removed; an M-Pesa code to follow is settled from its list, a reused code only when confirmed', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  // This device calls itself "Front counter"; its sales say so.
  await openScreen(page, engine, 'about');
  await page.getByLabel('Workstation name').fill('Front counter');
  await page.getByRole('button', { name: 'Save name' }).click();
  await page.getByText('This workstation is now \u201cFront counter\u201d.').waitFor();
  assert.equal(await horizontalOverflow(page), 0);

  await openScreen(page, engine, 'sale');
  await items(page).focus();
  await addLine(page, '13kg');
  await addLine(page, 'hose', 3);
  await page.reload();
  const lines = page.getByRole('list', { name: 'Lines of this sale' }).getByRole('listitem');
  await lines.nth(1).getByText('Gas Hose 2m').waitFor();
  assert.equal(await lines.count(), 2);
  await page.getByRole('button', { name: 'Remove line 2: Gas Hose 2m' }).click();
  await page.getByRole('button', { name: 'Edit line 1: K-Gas 13kg' }).click();
  assert.equal(await items(page).inputValue(), 'K-Gas 13kg');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  assert.match(await lines.first().innerText(), /2 × KES 1,250\.00[\s\S]*KES 2,500\.00/);
  assert.equal(await lines.count(), 1);
  assert.equal(await horizontalOverflow(page), 0, 'the basket scrolls sideways at 360 px');

  await page.keyboard.press('Alt+M');
  await page.getByRole('checkbox', { name: 'Code to follow' }).check();
  await page.getByRole('combobox', { name: 'Name' }).fill('Grace Akinyi');
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/^Sale recorded · GW-\d{4}-\d{3}$/).waitFor();
  assert.match(await page.locator('.slip-panel pre.escpos').textContent(), /M-Pesa code to follow/);

  const open = (await engine.get('/api/mpesa/open')).json.items;
  assert.equal(open.length, 1);
  assert.equal(open[0].workstation, 'Front counter');
  const list = page.locator('.codes-card');
  const row = list.locator('.codes-item', { hasText: open[0].order_nos[0] });
  await row.getByText('KES 2,500.00').waitFor();
  assert.equal(await horizontalOverflow(page), 0, 'the slip or the list scrolls sideways at 360 px');
  await snap(page, 'sale-codes-to-follow');

  // A code already on an earlier sale: asked, with Cancel the focused answer.
  await sell(engine, { cylinder_id: fx.ids.regulator, payment_method: 'M-Pesa', mpesa_ref: 'QWE1234567' });
  const code = row.getByLabel(`Confirmation code for ${open[0].order_nos[0]}`);
  await code.fill('qwe1234567');
  await row.getByRole('button', { name: 'Settle' }).click();
  const dialog = page.getByRole('dialog', { name: 'M-Pesa code already used' });
  await dialog.waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Cancel' }).evaluate((b) => b === document.activeElement), true);
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await engine.get('/api/mpesa/open')).json.items.length, 1);

  await row.getByRole('button', { name: 'Settle' }).click();
  await dialog.getByRole('button', { name: 'Record with this code' }).click();
  await page.locator('.toast', { hasText: 'M-Pesa code QWE1234567 recorded' }).waitFor();
  await list.waitFor({ state: 'hidden' });
  assert.equal((await engine.get('/api/mpesa/open')).json.items.length, 0);
  const sold = (await engine.state()).deliveries.find((d) => d.order_no === open[0].order_nos[0]);
  assert.equal(sold.mpesa_ref, 'QWE1234567');
  // The two refusals of the reused code are the only console lines.
  assert.deepEqual(browser.problems, []);
  assert.equal(browser.refusals.filter((r) => r.includes('status of 409')).length, 2, browser.refusals.join('\n'));
  browser.refusals.length = 0;
});

test('a sale paid with a code already on another sale is recorded only after a deliberate click, not by Enter', async () => {
  const { engine, browser } = fx;
  await sell(engine, { cylinder_id: fx.ids.hose, payment_method: 'M-Pesa', mpesa_ref: 'RTY7654321' });
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await items(page).focus();
  await addLine(page, 'regul');
  await addLine(page, 'hose');
  await page.keyboard.press('Alt+M');
  await page.keyboard.type('RTY7654321');
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'M-Pesa code already used' });
  await dialog.getByText(/already on GW-\d{4}-\d{3}/).waitFor();
  // Enter lands on Cancel: nothing is recorded.
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  const before = (await engine.state()).deliveries.length;
  await page.getByRole('button', { name: 'Record sale' }).click();
  await dialog.getByRole('button', { name: 'Record with this code' }).click();
  await page.locator('.slip-panel').getByText(/^Sale recorded · GW-\d{4}-\d{3} to GW-\d{4}-\d{3}$/).waitFor();
  const deliveries = (await engine.state()).deliveries;
  assert.equal(deliveries.length, before + 2);
  assert.equal(deliveries.filter((d) => d.mpesa_ref === 'RTY7654321').length, 3);
  assert.deepEqual(browser.problems, []);
});

// Whether the element is inside the window and nothing covers its middle.
// Whether the element is on screen and on top within a few seconds: a
// passing toast may cover it for a moment.
async function inSight(locator) {
  const el = await locator.elementHandle();
  return locator.page().waitForFunction((node) => {
    const b = node.getBoundingClientRect();
    if (!b.width || b.top < 0 || b.bottom > window.innerHeight) return false;
    return node.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));
  }, el, { timeout: 5000 }).then(() => true, () => false);
}

test('the total, the payment and Record stay in sight at the desk and at 200 % zoom; the last slip folds once the next sale begins', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('button', { name: 'Clear this sale' }).click();
  await items(page).focus();
  await addLine(page, 'regul');
  await page.keyboard.press('Alt+C');
  await page.keyboard.type('1000');
  await page.keyboard.press('Enter');
  const slip = page.locator('.slip-panel');
  const print = slip.getByRole('button', { name: 'Print (80 mm)' });
  await slip.locator('.change-due').getByText('Change to give: KES 150.00').waitFor();
  assert.equal(await print.isVisible(), true);

  // The next sale: six lines, then the customer at the foot of the form.
  await items(page).focus();
  for (const text of ['13kg', 'hose', 'aqua', 'regul', 'hose', '13kg']) await addLine(page, text);
  assert.equal(await print.isVisible(), false, 'the last sale\u2019s print button sits beside the new sale');
  assert.equal(await slip.locator('.change-due').isVisible(), false);
  const folded = slip.getByText(/^Last sale GW-\d{4}-\d{3} · KES 850\.00$/);
  assert.equal(await folded.isVisible(), true);
  await page.keyboard.press('Alt+C');
  await page.getByRole('combobox', { name: 'Phone' }).focus();
  await page.getByLabel('Estate / address').fill('Kilimani');
  assert.ok(await page.evaluate(() => window.scrollY) > 0, 'the form scrolled to the customer');
  const total = page.locator('.summary-card .sum-total');
  // 2 x 1,250 + 2 x 300 + 275 + 850
  assert.match(await total.innerText(), /KES 4,225\.00/);
  for (const [what, locator] of [['total', total], ['payment', page.locator('.summary-card .sum-line', { hasText: 'Payment' })],
    ['Record sale', page.getByRole('button', { name: 'Record sale' })]]) {
    assert.equal(await inSight(locator), true, `${what} out of sight at the desk`);
  }
  // The last slip is still at hand, apart from the new sale.
  await slip.getByRole('button', { name: 'Show its slip' }).click();
  const dialog = page.getByRole('dialog', { name: 'Last recorded sale' });
  await dialog.getByText('Change to give: KES 150.00').waitFor();
  await dialog.getByRole('button', { name: 'Print (80 mm)' }).waitFor();
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'detached' });

  // 200 % zoom of the desk window: the bar under the form carries them.
  await page.setViewportSize({ width: 690, height: 430 });
  await page.getByRole('combobox', { name: 'Phone' }).focus();
  const bar = page.getByRole('group', { name: 'Sale total' });
  assert.match(await bar.innerText(), /6 lines[\s\S]*KES 4,225\.00[\s\S]*Cash/);
  const record = bar.getByRole('button', { name: 'Record' });
  assert.equal(await inSight(bar.locator('.bar-total')), true, 'the total is out of sight at 200 % zoom');
  assert.equal(await inSight(record), true, 'Record is out of sight at 200 % zoom');
  const before = (await engine.state()).deliveries.length;
  await record.click();
  await slip.getByText(/^Sale recorded · GW-\d{4}-\d{3} to GW-\d{4}-\d{3}$/).waitFor();
  assert.equal((await engine.state()).deliveries.length, before + 6);
  await bar.waitFor({ state: 'hidden' });
  assert.equal(await horizontalOverflow(page), 0);
  assert.deepEqual(browser.problems, []);
});
