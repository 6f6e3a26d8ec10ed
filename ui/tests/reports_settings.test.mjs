// The owner's evening: reports and downloads, then changing the settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';
import { encodePng } from '../build/png.mjs';

let order;
const fx = depotFixture(async (engine) => {
  const item = await addItem(engine);
  const rider = await addRider(engine);
  order = await sell(engine, { cylinder_id: item, qty: 1, customer_name: 'Grace, Njeri', rider_id: rider, payment_method: 'M-Pesa' });
});

test('the sales report previews the order and downloads as CSV', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'reports');
  const paper = page.locator('.report-paper');
  await paper.getByText('LPG & WATER REFILL SALES SUMMARY REPORT').waitFor();
  await paper.getByText(order.order_no).waitFor();
  await paper.locator('.gw-stat-v').getByText('KES 1,350.00').waitFor();
  await snap(page, 'reports');

  // The riders of one day come from that day's orders; all time, from the engine's running totals.
  await page.getByRole('radio', { name: 'Riders' }).check();
  await paper.locator('.day-paper tr[data-row="John Kamau"]').waitFor();
  await page.getByRole('button', { name: 'All time' }).click();
  await paper.getByText('DELIVERY RIDERS CASH VS M-PESA RECONCILIATION').waitFor();
  await paper.getByText('John Kamau').waitFor();
  await page.getByRole('radio', { name: 'Sales' }).check();
  await paper.getByText('LPG & WATER REFILL SALES SUMMARY REPORT').waitFor();

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'CSV', exact: true }).click()]);
  assert.equal(download.suggestedFilename(), 'tovani_gas_water_sales.csv');
  const csv = fs.readFileSync(await download.path(), 'utf8').split('\r\n');
  assert.equal(csv[0], 'Order No,Date,Customer Name,Customer Phone,Estate Address,Cylinder / Water SKU,Sale Type,Qty,Empties Returned,Unit Price,Delivery Fee,Total Amount,Payment Method,M-Pesa Ref,Rider,Status');
  assert.match(csv[1], new RegExp(`^${order.order_no},.*,"Grace, Njeri",.*,1250\\.00,100\\.00,1350\\.00,M-Pesa,,John Kamau,Dispatched$`));

  const [sheet] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Spreadsheet', exact: true }).click()]);
  assert.equal(sheet.suggestedFilename(), 'tovani_gas_water_sales.xls');

  // A range that ends before the order leaves the sales report empty.
  await page.getByLabel('From').fill('2001-01-01');
  await page.getByLabel('To').fill('2001-01-31');
  await page.getByRole('button', { name: 'Preview' }).click();
  await paper.getByText('No sales recorded for the selected date range.').waitFor();
  await paper.getByText('Period: 2001-01-01 to 2001-01-31').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('settings saved on the settings screen appear on the next slip and colour the interface', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'settings');
  await page.getByLabel('Depot name').fill('Baraka Gas Point');
  await page.getByLabel('Phone').fill('0722 555 010');
  await page.getByLabel('Slip footer').fill('Asante! Return shells clean.');
  await page.getByLabel('Brand colour', { exact: true }).fill('#7c3aed');
  const logo = new Uint8Array(64 * 32 * 4).fill(200);
  await page.locator('input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: encodePng(64, 32, logo) });
  await page.getByText(/^Logo ready \(\d+ KB\)\. Save settings to keep it\.$/).waitFor();
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByText('Settings saved. New slips use them at once.').waitFor();
  await page.locator('.brand-name').getByText('Baraka Gas Point').waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--brand')), '#7c3aed');
  const saved = (await engine.state()).settings;
  assert.equal(saved.receipt_footer, 'Asante! Return shells clean.');
  assert.match(saved.logo_data_uri, /^data:image\/png;base64,/);
  await snap(page, 'settings');

  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Alt+C');
  await page.keyboard.press('Enter');
  const slip = page.locator('.slip-panel');
  await slip.locator('.gw-slip-title').getByText('Baraka Gas Point').waitFor();
  await slip.locator('.gw-slip-foot').getByText('Asante! Return shells clean.').waitFor();
  assert.equal(await slip.locator('.gw-slip-logo img').getAttribute('alt'), 'Depot Logo');
  assert.match(await slip.locator('pre.escpos').textContent(), /BARAKA GAS POINT[\s\S]*Tel: 0722 555 010/);
  assert.deepEqual(browser.problems, []);
});

test('a preset is applied only after the owner has seen what it replaces', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'settings');
  const water = page.locator('.preset', { hasText: 'Water refill shop (Kenya)' });
  await water.getByRole('button', { name: 'Apply preset' }).click();
  const dialog = page.getByRole('dialog', { name: 'Apply preset' });
  const feeRow = dialog.locator('tr', { hasText: 'Default delivery fee' });
  assert.deepEqual(await feeRow.locator('td').allInnerTexts(), ['KES 100.00', 'KES 50.00']);
  await dialog.locator('tr', { hasText: 'Depot name' }).getByText('Baraka Gas Point').waitFor();
  await dialog.getByText('Your logo, items, orders, riders and the empties ledger are not changed.').waitFor();
  await snap(page, 'settings-preset-confirm');

  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal((await engine.state()).settings.depot_name, 'Baraka Gas Point');

  await water.getByRole('button', { name: 'Apply preset' }).click();
  await page.getByRole('dialog', { name: 'Apply preset' }).getByRole('button', { name: 'Apply preset' }).click();
  await page.getByText('Preset \u201cWater refill shop (Kenya)\u201d applied.').waitFor();
  const s = (await engine.state()).settings;
  assert.deepEqual([s.preset_type, s.depot_name, s.default_delivery_fee, s.low_full_alert], ['water_refill_shop_ke', 'Tovani Pure Springs Water & LPG Hub', 50, 15]);
  assert.match(s.logo_data_uri, /^data:image\/png/);
  assert.equal(await page.getByLabel('Depot name').inputValue(), 'Tovani Pure Springs Water & LPG Hub');
  assert.deepEqual(browser.problems, []);
});
