// Refill reminders and the cylinder register in the browser: the owner sets
// reminders up and sees who is due; a clerk scans a cylinder's serial into
// a refill (as a barcode scanner types: fast, then Enter) and the receipt
// shows it with the seal and the depot's licence.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { depotFixture } from './support/fixture.mjs';
import { addItem, openScreen } from './support/depot.mjs';
import { snap } from './support/browser.mjs';

function sqlite(engine, sql) {
  const file = path.join(engine.folder, 'data', 'gas_water.sqlite3');
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', file, sql]).toString().trim();
}

const fx = depotFixture(async (engine, f) => {
  f.item = await addItem(engine, { brand: 'K-Gas' });
  // Amina refills every 35 days, the last 33 days ago: due in two days.
  for (let i = 0; i < 3; i += 1) {
    const res = await engine.post('/api/sale', { customer_name: 'Amina Hassan', customer_phone: '0712345678', payment_method: 'Cash',
      lines: [{ cylinder_id: f.item, qty: 1 }] });
    assert.equal(res.status, 200, res.text);
  }
  sqlite(engine, "UPDATE deliveries SET created_at = datetime('now', 'localtime', '-' || (33 + 35 * (3 - id)) || ' days');");
});

test('the owner sets reminders up and sees who is due', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'care');
  const panel = page.getByRole('region', { name: 'Refill reminders' });
  await panel.getByLabel('Send refill reminders').check();
  await panel.getByLabel('Channel').selectOption('whatsapp');
  await panel.getByLabel('Days ahead').fill('5');
  await panel.getByLabel('Message').fill('Hi {name}, time to refill your {item}. Call {phone}.');
  await panel.getByRole('button', { name: 'Save reminders' }).click();
  await page.getByText('Reminder settings saved.').waitFor();

  const saved = (await engine.get('/api/reminders/settings')).json;
  assert.deepEqual([saved.enabled, saved.channel, saved.days_ahead, saved.template],
    [true, 'whatsapp', 5, 'Hi {name}, time to refill your {item}. Call {phone}.']);

  const row = panel.locator('.due-row');
  await row.first().waitFor();
  assert.equal(await row.count(), 1);
  const dueOn = sqlite(engine, "SELECT date('now', 'localtime', '+2 days');");
  const text = await row.innerText();
  for (const part of ['Amina Hassan', '0712345678', 'K-Gas 13kg', '35 days', dueOn]) assert.ok(text.includes(part), `${part} in ${text}`);
  await snap(page, 'refill-reminders');

  // A customer who asks to stop is marked at once and listed.
  await row.getByRole('button', { name: 'Stop' }).click();
  await row.getByText('stopped').waitFor();
  await panel.locator('.stop-row', { hasText: '254712345678' }).waitFor();
  assert.deepEqual(browser.problems, []);
});

test('a clerk scans a serial into a refill sale and the receipt shows it', async () => {
  const { engine, browser } = fx;
  const res = await engine.post('/api/cylinder-register/settings',
    { licence_no: 'EPRA/LPG/0042', authorised_brands: ['K-Gas'], require_serial_seal: true });
  assert.equal(res.status, 200, res.text);
  const before = (await engine.state()).deliveries.length;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');

  const line = page.getByRole('list', { name: 'Lines of this sale' }).getByRole('listitem');
  // The scanner: every character at once, then Enter.
  await page.getByLabel('Cylinder serial or QR').focus();
  await page.keyboard.type('KG-000123', { delay: 0 });
  await page.keyboard.press('Enter');
  assert.equal(await page.getByLabel('Seal number').evaluate((el) => el === document.activeElement), true,
    'Enter after the serial goes on to the seal');
  assert.equal(await line.count(), 0, 'the line is not put in yet');
  assert.equal(await page.locator('.slip-panel').isHidden(), true, 'nothing was recorded');
  assert.equal((await engine.state()).deliveries.length, before);

  await page.keyboard.type('s-77', { delay: 0 });
  await page.keyboard.press('Enter');
  await line.getByText('serial KG-000123, seal s-77', { exact: false }).waitFor();
  await page.keyboard.press('Alt+C');
  await page.keyboard.type('2000');
  await page.keyboard.press('Enter');

  const slip = page.locator('.slip-panel');
  await slip.getByText(/^Sale recorded · GW-\d{4}-\d{3}$/).waitFor();
  const html = await slip.locator('.gw-slip').innerText();
  for (const part of ['Licence No: EPRA/LPG/0042', 'K-Gas', 'KG-000123', 'S-77']) assert.ok(html.includes(part), `${part} in ${html}`);
  assert.match(await slip.locator('pre.escpos').textContent(), /Cylinder Serial:\s+KG-000123/);
  await snap(page, 'refill-serial-receipt');
  assert.deepEqual(browser.problems, []);
});
