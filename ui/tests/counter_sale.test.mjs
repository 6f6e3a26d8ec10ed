// The counter's day: from an empty database to a recorded refill exchange.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { cylinder, openScreen, K13 } from './support/depot.mjs';

const fx = depotFixture();

test('an empty database guides to the first steps, and an item added there is sold as a counter refill exchange', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'dashboard');
  const welcome = page.locator('.onboarding');
  await welcome.getByText('Welcome! Let\u2019s get the depot ready').waitFor();
  // The keystrokes the card promises are the ones this test makes below.
  await welcome.getByText('type the item and press Enter, then Alt+C for cash (or Alt+M and the M-Pesa code) and Enter again.', { exact: false }).waitFor();
  await snap(page, 'onboarding');
  await welcome.getByRole('link', { name: 'Add an item' }).click();

  const dialog = page.getByRole('dialog', { name: 'Add an item' });
  await dialog.getByLabel('SKU code').fill('kgas-13');
  await dialog.getByLabel('Item name').fill('K-Gas 13kg');
  await dialog.getByLabel('Category').selectOption('LPG 13kg');
  await dialog.getByLabel('Refill price (KES)').fill('1250');
  await dialog.getByLabel('Outright price (KES)').fill('4500');
  await dialog.getByLabel('Deposit per shell (KES)').fill('2500');
  await dialog.getByLabel('Full at depot').fill('20');
  await dialog.getByLabel('Empty at depot').fill('5');
  await snap(page, 'catalogue-add-item');
  await dialog.getByRole('button', { name: 'Add item' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.data-table').getByText('K-Gas 13kg').waitFor();

  // Type the item, Enter picks it, Alt+C pays cash and goes to the cash
  // tendered, Enter records the sale.
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await assert.doesNotReject(page.locator('.summary-card').getByText('KES 1,250.00').first().waitFor());
  await page.keyboard.press('Alt+C');
  assert.equal(await page.getByLabel('Cash tendered').evaluate((el) => el === document.activeElement), true);
  await page.keyboard.type('2000');
  await page.keyboard.press('Enter');

  const slip = page.locator('.slip-panel');
  await slip.getByText(/^Sale recorded · GW-\d{4}-001$/).waitFor();
  assert.match(await slip.locator('.success-banner').innerText(), /KES 1,250\.00 · Counter Sale/);
  await slip.getByText('Change to give: KES 750.00').waitFor();
  // The engine's slip, at once, in both forms.
  await slip.getByText('TOTAL PAID').waitFor();
  assert.equal(await slip.locator('.gw-slip-tot span').last().innerText(), 'KES 1,250.00');
  assert.match(await slip.locator('pre.escpos').textContent(), /TOTAL PAYABLE:\s+KES 1,250\.00/);
  await snap(page, 'sale-recorded');

  const item = await cylinder(engine, 1);
  assert.deepEqual([item.full_stock, item.empty_stock, item.customer_held_empties], [19, 6, 0]);

  // Print (80 mm) loads the full-page slip of this order.
  const slipPage = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/receipt/1');
  await slip.getByRole('button', { name: 'Print (80 mm)' }).click();
  await slipPage;

  // The form is ready for the next customer.
  assert.equal(await page.getByRole('combobox', { name: 'Item' }).inputValue(), '');
  assert.deepEqual(browser.problems, []);
});

test('a refused sale shows the engine\u2019s own message beside the form and keeps everything typed', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  const before = await engine.state();
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.getByLabel('Quantity').fill('40');
  await page.getByRole('combobox', { name: 'Phone' }).fill('0712 345 678');
  await page.getByRole('combobox', { name: 'Name' }).fill('Mary Wanjiku');
  await page.getByLabel('Estate / address').fill('Kilimani, Block C');
  await page.getByText('Only 19 full unit(s) on hand.').waitFor();
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByRole('button', { name: 'Record sale' }).click();

  const error = page.locator('.summary-card [role=alert]');
  await error.getByText('Insufficient FULL stock for K-Gas 13kg: only 19 full unit(s) on hand.', { exact: true }).waitFor();
  await snap(page, 'sale-refused');
  assert.equal(await page.getByLabel('Quantity').inputValue(), '40');
  assert.equal(await page.getByRole('combobox', { name: 'Item' }).inputValue(), K13.brand_name);
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Mary Wanjiku');
  assert.equal(await page.getByLabel('Estate / address').inputValue(), 'Kilimani, Block C');
  assert.equal((await engine.state()).deliveries.length, before.deliveries.length);
  // The unrecorded sale stays as a draft until the clerk clears it.
  await page.getByRole('button', { name: 'Clear this sale' }).click();
  assert.equal(await page.getByLabel('Quantity').inputValue(), '1');
  assert.equal(browser.refusals.length, 1);
  browser.refusals.length = 0;
  assert.deepEqual(browser.problems, []);
});

test('an earlier customer is recalled from a few digits of the phone and a short exchange books the owed shell', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.getByLabel('Quantity').fill('2');
  await page.getByLabel('Empties returned').fill('1');
  await page.getByRole('combobox', { name: 'Phone' }).fill('0712 345 678');
  await page.getByRole('combobox', { name: 'Name' }).fill('Mary Wanjiku');
  await page.getByLabel('Estate / address').fill('Kilimani, Block C');
  const summary = page.locator('.summary-card');
  await summary.getByText('A deposit of KES 2,500.00 is recorded on the customer\u2019s empties ledger.').waitFor();
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/Sale recorded · GW-\d{4}-002/).waitFor();
  assert.match(await page.locator('.slip-panel .success-banner').innerText(), /KES 2,500\.00 · Counter Sale · 1 empty owed/);

  // Next sale: three digits of the phone bring back name, phone and estate.
  await page.getByRole('combobox', { name: 'Phone' }).fill('345');
  await page.getByRole('option', { name: /Mary Wanjiku/ }).click();
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Mary Wanjiku');
  assert.equal(await page.getByLabel('Estate / address').inputValue(), 'Kilimani, Block C');
  await page.locator('.customer-note').getByText('Owes 1 × K-Gas 13kg (deposit KES 2,500.00 held)').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('Enter in the phone box takes the highlighted regular customer, never a walk-in with the digits typed so far', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('button', { name: 'Clear this sale' }).click(); // the draft the test before left
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Alt+C');
  const before = (await engine.state()).deliveries.length;
  const phone = page.getByRole('combobox', { name: 'Phone' });
  await phone.pressSequentially('0712');
  await page.getByRole('option', { name: /Mary Wanjiku/, selected: true }).waitFor();
  await page.keyboard.press('Enter');
  assert.equal(await phone.inputValue(), '0712 345 678');
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Mary Wanjiku');
  assert.equal(await page.getByLabel('Estate / address').evaluate((el) => el === document.activeElement), true);
  assert.equal((await engine.state()).deliveries.length, before);
  // Enter again records the sale for her.
  await page.keyboard.press('Enter');
  await page.locator('.slip-panel').getByText(/Sale recorded/).waitFor();
  const sale = (await engine.state()).deliveries[0];
  assert.deepEqual([sale.customer_name, sale.customer_phone], ['Mary Wanjiku', '0712 345 678']);

  // A number no customer has is recorded as typed.
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Alt+C');
  await phone.pressSequentially('0799 111 222');
  await page.keyboard.press('Enter');
  await page.locator('.slip-panel').getByText(/Sale recorded · GW-\d{4}-004/).waitFor();
  assert.deepEqual([(await engine.state()).deliveries[0].customer_name, (await engine.state()).deliveries[0].customer_phone], ['Walk-In Customer', '0799 111 222']);
  assert.deepEqual(browser.problems, []);
});

test('empties brought beyond the refills settle the shell the customer owes, or the sale says why they are not counted', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('button', { name: 'Clear this sale' }).click();
  const before = await engine.state();
  const owed = before.empties_ledger.find((l) => l.customer_name === 'Mary Wanjiku' && l.empties_owed > 0);
  assert.equal(owed.empties_owed, 1, 'the earlier tests leave Mary owing one shell');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.getByLabel('Empties returned').fill('2');
  const note = page.locator('.summary-card .settle-note');
  const offer = note.getByRole('checkbox');
  // A walk-in owes nothing: the extra empty is named, not silently dropped.
  await note.getByText('1 extra K-Gas 13kg empty not counted: a refill takes one empty each, and this walk-in customer owes no K-Gas 13kg shells.', { exact: false }).waitFor();
  assert.equal(await offer.isVisible(), false);

  await page.getByRole('combobox', { name: 'Phone' }).pressSequentially('0712');
  await page.getByRole('option', { name: /Mary Wanjiku/, selected: true }).waitFor();
  await page.keyboard.press('Enter');
  await note.getByText('Return the extra empties to the ledger: 1 × K-Gas 13kg of the 1 Mary Wanjiku owes').waitFor();
  assert.equal(await offer.isChecked(), true);
  await page.getByLabel('Empties returned').fill('3');
  await note.getByText('1 more K-Gas 13kg empty not counted: Mary Wanjiku owes only 1.').waitFor();
  await page.getByLabel('Empties returned').fill('2');
  await note.locator('.settle-why').waitFor({ state: 'hidden' });

  await page.keyboard.press('Alt+C');
  const returned = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/empty-return');
  await page.getByRole('button', { name: 'Record sale' }).click();
  const body = (await returned).postDataJSON();
  assert.deepEqual([body.ledger_id, body.qty_returned, body.workstation], [owed.id, 1, 'Till 1']);
  const banner = page.locator('.slip-panel .success-banner');
  await banner.getByText('1 owed K-Gas 13kg returned to Mary Wanjiku’s ledger · deposit released KES 2,500.00').waitFor();
  assert.doesNotMatch(await banner.innerText(), /empty owed/);

  const after = await engine.state();
  const [was, now] = [before, after].map((s) => s.cylinders.find((c) => c.id === owed.cylinder_id));
  assert.equal(now.empty_stock, was.empty_stock + 2, 'both empties are in the depot');
  assert.equal(now.customer_held_empties, was.customer_held_empties - 1);
  assert.equal(after.empties_ledger.find((l) => l.id === owed.id).empties_owed, 0);
  assert.equal(after.deliveries[0].empties_returned, 1, 'the sale itself counts one empty for one refill');
  assert.match(after.empties_ledger.find((l) => l.id === owed.id).notes, new RegExp(`Brought with ${after.deliveries[0].order_no}`));
  assert.deepEqual(browser.problems, []);
});
