// Shells coming back and units being refilled.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, cylinder, openScreen, sell } from './support/depot.mjs';

let itemId;
const fx = depotFixture(async (engine) => {
  itemId = await addItem(engine, { full_stock: 20, empty_stock: 12 });
  // Two shells taken on credit: 2 owed, 5,000.00 deposit held.
  await sell(engine, { cylinder_id: itemId, qty: 2, sale_type: 'Credit Empty', customer_name: 'Ali Hassan', customer_phone: '0733111222', estate_address: 'Lavington Green', payment_method: 'Cash' });
});

test('an empties return shows the deposit it releases and what is still owed', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'empties');
  const row = page.locator('.data-table tbody tr', { hasText: 'Ali Hassan' });
  await row.getByText('2 owed').waitFor();
  await row.getByRole('button', { name: 'Take return from Ali Hassan' }).click();
  const dialog = page.getByRole('dialog', { name: 'Take an empties return' });
  await dialog.getByLabel('Shells returned now').fill('1');
  await dialog.getByText('Deposit to release: KES 2,500.00 · still owed after: 1').waitFor();
  await dialog.getByRole('button', { name: 'Take return' }).click();
  await dialog.locator('[data-figure=released]').getByText('KES 2,500.00', { exact: true }).waitFor();
  await dialog.getByText('Still owed: 1 · deposit held KES 2,500.00').waitFor();
  await snap(page, 'empties-return');
  await dialog.getByRole('button', { name: 'Done' }).click();

  const state = await engine.state();
  assert.deepEqual([state.empties_ledger[0].empties_owed, state.empties_ledger[0].deposit_held], [1, 2500]);
  const item = await cylinder(engine, itemId);
  assert.deepEqual([item.empty_stock, item.customer_held_empties], [13, 1]);
  await row.getByText('1 owed').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('returning more shells than owed is refused with the engine\u2019s message', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'empties');
  await page.getByRole('button', { name: 'Take return from Ali Hassan' }).click();
  const dialog = page.getByRole('dialog', { name: 'Take an empties return' });
  await dialog.getByLabel('Shells returned now').fill('3');
  await dialog.getByRole('button', { name: 'Take return' }).click();
  await dialog.getByRole('alert').getByText('Cannot return 3 empties when only 1 owed.', { exact: true }).waitFor();
  assert.equal(await dialog.getByLabel('Shells returned now').inputValue(), '3');
  assert.equal(browser.refusals.length, 1);
  browser.refusals.length = 0;
  assert.deepEqual(browser.problems, []);
});

test('a refill batch from depot empties turns empties into full units and is listed', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'refills');
  const before = await cylinder(engine, itemId); // 18 full, 13 empty
  await page.getByLabel('Quantity filled').fill('20');
  await page.getByLabel('Unit cost').fill('950');
  await page.getByRole('radio', { name: 'Refilled from depot empties' }).check();
  await page.getByLabel('Supplier').fill('Total Kenya');
  await page.getByText('Only 13 empties at the depot: the other 7 count as new units.').waitFor();
  await page.getByRole('button', { name: 'Record batch' }).click();
  const result = page.locator('.refill-form .success-banner');
  await result.getByText('Batch recorded: 20 × K-Gas 13kg').waitFor();
  await result.getByText('Total cost KES 19,000.00 · 13 empties converted').waitFor();
  await result.getByText(`Now ${before.full_stock + 20} full · 0 empty at the depot`).waitFor();
  await page.locator('.data-table tbody tr', { hasText: 'Total Kenya' }).getByText('KES 19,000.00').waitFor();
  await snap(page, 'refills');

  const after = await cylinder(engine, itemId);
  assert.deepEqual([after.full_stock, after.empty_stock], [before.full_stock + 20, 0]);

  // A new purchase leaves the empties alone.
  await page.getByLabel('Quantity filled').fill('5');
  await page.getByRole('radio', { name: 'New full units bought' }).check();
  await page.getByRole('button', { name: 'Record batch' }).click();
  await result.getByText('Total cost KES 4,750.00 · 0 empties converted').waitFor();
  assert.equal((await engine.state()).refill_batches.length, 2);
  assert.deepEqual(browser.problems, []);
});
