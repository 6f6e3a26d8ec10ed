// A rider delivery: priced with the rider's fee, raising the rider's figures,
// then followed up from the orders list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, PHONE } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const fx = depotFixture(async (engine) => {
  await addItem(engine);
});

test('a rider added on the riders screen delivers an outright sale and his drops and cash go up', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'riders');
  await page.getByText('No riders yet').waitFor();
  await page.getByRole('button', { name: 'Add your first rider' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add a rider' });
  await dialog.getByLabel('Full name').fill('John Kamau');
  await dialog.getByLabel('Phone').fill('0711000111');
  await dialog.getByLabel('Bike plate').fill('kmda 123x');
  await dialog.getByLabel('Route zone').fill('Kilimani');
  await dialog.getByRole('button', { name: 'Add rider' }).click();
  await dialog.waitFor({ state: 'detached' });
  const card = page.locator('[data-rider="John Kamau"]');
  await card.getByText('KMDA 123X · Kilimani').waitFor();

  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('K-Gas');
  await page.keyboard.press('Enter');
  await page.getByRole('radio', { name: 'Outright + Cylinder' }).check();
  await page.getByLabel('Quantity').fill('2');
  // The box names the rider; his plate and route are written beneath it.
  await page.getByLabel('Counter or rider').selectOption({ label: 'John Kamau' });
  await page.locator('.field', { has: page.getByLabel('Counter or rider') }).getByText('KMDA 123X · Kilimani').waitFor();
  // The settings' fee shows as the placeholder: an empty box charges it.
  assert.equal(await page.getByLabel('Delivery fee').getAttribute('placeholder'), '100.00');
  assert.equal(await page.getByLabel('Delivery fee').inputValue(), '');
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByRole('combobox', { name: 'Name' }).fill('Ali Hassan');
  await page.getByRole('combobox', { name: 'Phone' }).fill('0733111222');
  await page.getByLabel('Estate / address').fill('Lavington Green');
  // The total on screen before recording: 2 x 4,500 + the rider's fee 100.
  const total = page.locator('.sum-total');
  assert.deepEqual(await total.locator('span').allInnerTexts(), ['Total payable', 'KES 9,100.00']);
  await snap(page, 'sale-rider-delivery');
  await page.getByRole('button', { name: 'Record sale' }).click();
  const banner = page.locator('.slip-panel .success-banner');
  await banner.getByText(/Sale recorded/).waitFor();
  assert.match(await banner.innerText(), /KES 9,100\.00 · Dispatched/);
  assert.equal(await page.locator('.slip-panel .gw-slip-tot span').last().innerText(), 'KES 9,100.00');

  await openScreen(page, engine, 'riders');
  assert.equal(await card.locator('[data-figure=drops]').innerText(), '1');
  assert.equal(await card.locator('[data-figure=cash]').innerText(), 'KES 9,100.00');
  assert.equal(await card.locator('[data-figure=mpesa]').innerText(), 'KES 0.00');
  await snap(page, 'riders');
  assert.deepEqual(browser.problems, []);
});

test('on a phone the rider finds his drop, marks it delivered and reprints the slip', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'orders');
  await page.getByLabel('Rider').selectOption({ label: 'John Kamau' });
  const order = page.locator('.order-card').first();
  await order.getByText('Dispatched', { exact: true }).first().waitFor();
  await order.getByRole('button', { name: 'Mark delivered' }).click();
  await page.getByText(/GW-\d{4}-001 is now Delivered\./).waitFor();
  const state = await engine.state();
  assert.equal(state.deliveries[0].status, 'Delivered');
  await order.getByRole('button', { name: 'Mark delivered' }).waitFor({ state: 'detached' });

  await order.getByRole('button', { name: 'Slip' }).click();
  const dialog = page.getByRole('dialog', { name: /^Slip / });
  await dialog.locator('.gw-slip').getByText('Delivered', { exact: true }).first().waitFor();
  await dialog.getByRole('button', { name: 'Print (80 mm)' }).waitFor();
  await snap(page, 'orders-slip');
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth), 0);
  assert.deepEqual(browser.problems, []);
});
