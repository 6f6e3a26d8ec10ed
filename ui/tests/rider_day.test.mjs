// A rider's day: today's money per rider from today's orders (delivered apart
// from still out), the printable day summary, and the rider's own phone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, PHONE, horizontalOverflow } from './support/browser.mjs';
import { addItem, addRider, sell, openScreen } from './support/depot.mjs';

const orders = {};
const fx = depotFixture(async (engine) => {
  const gas = await addItem(engine);
  const john = await addRider(engine);
  const peter = await addRider(engine, { full_name: 'Peter Otieno', phone: '0722000222', bike_plate: 'KMEB 456Y', route_zone: 'Westlands' });
  const delivered = async (fields) => {
    const o = await sell(engine, fields);
    assert.equal((await engine.post('/api/delivery-status', { delivery_id: o.id, status: 'Delivered' })).status, 200);
    return o;
  };
  // Each rider delivery is 1,250 a unit plus the default fee of 100.
  orders.johnCash = await delivered({ cylinder_id: gas, qty: 1, rider_id: john, payment_method: 'Cash', customer_name: 'Mary Wanjiku', estate_address: 'Kilimani' });
  orders.johnMpesaOut = await sell(engine, { cylinder_id: gas, qty: 1, rider_id: john, payment_method: 'M-Pesa', mpesa_ref: 'SJK801001A', customer_name: 'Ali Hassan', customer_phone: '0733 111 222', estate_address: 'Lavington Green, House 4' });
  orders.johnCashOut = await sell(engine, { cylinder_id: gas, qty: 2, rider_id: john, payment_method: 'Cash', customer_name: 'Grace Akinyi', customer_phone: '0744555666', estate_address: 'Kileleshwa, Block B' });
  orders.peterMpesa = await delivered({ cylinder_id: gas, qty: 1, rider_id: peter, payment_method: 'M-Pesa', mpesa_ref: 'QWE1234567', customer_name: 'Tom Mboya', estate_address: 'Westlands' });
  await sell(engine, { cylinder_id: gas, qty: 1, payment_method: 'Cash', customer_name: 'Walk-In' });
  await sell(engine, { cylinder_id: gas, qty: 1, payment_method: 'Bank', customer_name: 'Walk-In' });
});

test('the riders screen shows today\u2019s delivered and still-out money per rider apart from the running totals', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'riders');
  const john = page.locator('[data-rider="John Kamau"]');
  const peter = page.locator('[data-rider="Peter Otieno"]');
  const fig = (card, name) => card.locator(`[data-figure="${name}"]`);
  await fig(john, 'today-out').getByText('2 \u00b7 KES 3,950.00').waitFor();
  for (const [card, name, value] of [
    [john, 'today-delivered', '1'],
    [john, 'today-cash', 'KES 1,350.00'],
    [john, 'today-mpesa', 'KES 0.00'],
    [peter, 'today-delivered', '1'],
    [peter, 'today-cash', 'KES 0.00'],
    [peter, 'today-mpesa', 'KES 1,350.00'],
    [peter, 'today-out', '0'],
    // The engine's running totals count the orders still out too.
    [john, 'cash', 'KES 3,950.00'],
    [john, 'mpesa', 'KES 1,350.00'],
  ]) assert.equal(await fig(card, name).innerText(), value, `${name}`);
  await john.getByText('Running totals since the rider was added').waitFor();
  const kpi = async (name) => page.locator(`[data-kpi="${name}"] .kpi-value`).innerText();
  assert.equal(await kpi('today-cash'), 'KES 1,350.00');
  assert.equal(await kpi('today-mpesa'), 'KES 1,350.00');
  assert.equal(await kpi('today-drops'), '2 \u00b7 2');
  assert.equal(await kpi('running-cash'), 'KES 3,950.00');
  await snap(page, 'riders-today');

  // The printable day summary of the same orders.
  await page.getByRole('link', { name: 'Day summary' }).click();
  const paper = page.locator('.day-paper');
  const row = async (name) => paper.locator(`tr[data-row="${name}"] td`).allInnerTexts();
  await paper.getByText('Sales by payment method').waitFor();
  assert.deepEqual(await row('Cash'), ['Cash', '3', 'KES 5,200.00']);
  assert.deepEqual(await row('M-Pesa'), ['M-Pesa', '2', 'KES 2,700.00']);
  assert.deepEqual(await row('Bank'), ['Bank', '1', 'KES 1,250.00']);
  assert.deepEqual(await row('Credit'), ['Credit', '0', 'KES 0.00']);
  assert.deepEqual(await row('Counter'), ['Counter', '2', 'KES 1,250.00', 'KES 0.00', 'KES 1,250.00', 'KES 2,500.00']);
  assert.deepEqual(await row('Delivery'), ['Delivery', '4', 'KES 3,950.00', 'KES 2,700.00', 'KES 0.00', 'KES 6,650.00']);
  assert.deepEqual(await row('John Kamau'), ['John Kamau', '1', 'KES 1,350.00', 'KES 0.00', '2', 'KES 3,950.00']);
  assert.deepEqual(await row('Peter Otieno'), ['Peter Otieno', '1', 'KES 0.00', 'KES 1,350.00', '0', 'KES 0.00']);
  assert.deepEqual(await paper.locator('tfoot td').allInnerTexts(), ['All sales', '6', 'KES 9,150.00']);
  assert.equal(await page.getByRole('button', { name: 'Print day summary' }).isEnabled(), true);
  await snap(page, 'day-summary');

  // The riders report of one day prints that day's figures, not the running
  // totals; a longer period prints the running totals saying what they are.
  await openScreen(page, engine, 'reports');
  await page.getByRole('radio', { name: 'Riders' }).check();
  const report = page.locator('.report-paper .day-paper');
  await report.getByText(/^Riders · \d{4}-\d{2}-\d{2}$/).waitFor();
  const printed = async () => {
    await page.getByRole('button', { name: 'Print' }).click();
    const frame = page.frameLocator('iframe.print-frame').last();
    await frame.locator('body > *').first().waitFor({ state: 'attached' });
    return frame.locator('body').innerText();
  };
  const dayRows = {
    'John Kamau': ['John Kamau', '1', 'KES 1,350.00', 'KES 0.00', '2', 'KES 3,950.00'],
    'Peter Otieno': ['Peter Otieno', '1', 'KES 0.00', 'KES 1,350.00', '0', 'KES 0.00'],
  };
  for (const [name, cells] of Object.entries(dayRows)) assert.deepEqual(await report.locator(`tr[data-row="${name}"] td`).allInnerTexts(), cells);
  assert.deepEqual(await report.locator('tfoot td').allInnerTexts(), ['All riders', '2', 'KES 1,350.00', 'KES 1,350.00', '2', 'KES 3,950.00']);
  const dayPaper = await printed();
  assert.match(dayPaper, /Cash to hand over counts delivered cash orders only/);
  assert.match(dayPaper, /John Kamau\s+1\s+KES 1,350\.00\s+KES 0\.00\s+2\s+KES 3,950\.00/);

  await page.getByRole('button', { name: 'Last 7 days' }).click();
  const caveat = page.locator('.report-paper .gw-caveat');
  await caveat.waitFor();
  assert.match(await caveat.innerText(), /running totals since each rider was added, whatever the period above, and include cash on orders still out/);
  assert.match(await printed(), /running totals since each rider was added[\s\S]*KES 3,950\.00/);
  assert.deepEqual(browser.problems, []);
});

test('on a phone the rider picks his name once and works his open drops as large cards', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'orders');
  await page.getByRole('link', { name: 'My drops' }).click();
  await page.getByLabel('Your name').selectOption({ label: 'John Kamau' });
  await page.getByRole('heading', { name: 'John Kamau\u2019s drops' }).waitFor();
  const cards = page.locator('.drop-card');
  await cards.first().waitFor();
  assert.deepEqual(await cards.evaluateAll((els) => els.map((e) => e.dataset.order)), [orders.johnCashOut.order_no, orders.johnMpesaOut.order_no]);
  const grace = page.locator(`.drop-card[data-order="${orders.johnCashOut.order_no}"]`);
  await grace.getByText('Kileleshwa, Block B').waitFor();
  await grace.getByText('Collect KES 2,600.00 cash').waitFor();
  assert.equal(await grace.getByRole('link', { name: 'Call 0744555666' }).getAttribute('href'), 'tel:0744555666');
  await page.locator(`.drop-card[data-order="${orders.johnMpesaOut.order_no}"]`).getByText('KES 1,350.00 paid by M-Pesa (SJK801001A)').waitFor();
  // Every control on the screen is a thumb's size.
  const small = await page.locator('#view button:visible, #view a.btn:visible, #view select:visible').evaluateAll((els) =>
    els.map((e) => [e.textContent.trim(), e.getBoundingClientRect().height]).filter(([, height]) => height < 44));
  assert.deepEqual(small, []);
  assert.equal(await horizontalOverflow(page), 0);
  await snap(page, 'my-drops');

  // Delivered by mistake: undone from the notice, then delivered for real.
  await grace.getByRole('button', { name: 'Mark delivered' }).click();
  await page.getByText(`${orders.johnCashOut.order_no} is now Delivered.`).waitFor();
  await grace.waitFor({ state: 'detached' });
  await page.locator('.toast').getByRole('button', { name: 'Undo' }).click();
  await page.getByText(`${orders.johnCashOut.order_no} is back to Dispatched.`).waitFor();
  await grace.waitFor();
  const status = async () => (await engine.state()).deliveries.find((d) => d.id === orders.johnCashOut.id).status;
  assert.equal(await status(), 'Dispatched');
  await grace.getByRole('button', { name: 'Mark delivered' }).click();
  await grace.waitFor({ state: 'detached' });
  assert.equal(await status(), 'Delivered');
  await page.locator('[data-figure="drops-today"]').getByText('1 to deliver \u00b7 2 delivered today \u00b7 KES 3,950.00 cash to hand over').waitFor();

  // The phone remembers who rides it.
  await page.reload();
  await page.getByRole('heading', { name: 'John Kamau\u2019s drops' }).waitFor();
  assert.deepEqual(browser.problems, []);
});

test('a status change that alters what an order means is confirmed first', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'orders');
  const card = page.locator(`.order-card[data-order="${orders.peterMpesa.order_no}"]`);
  await card.getByLabel(`Status of ${orders.peterMpesa.order_no}`).selectOption('Counter Sale');
  const dialog = page.getByRole('dialog', { name: `Change ${orders.peterMpesa.order_no} to Counter Sale?` });
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await card.getByLabel(`Status of ${orders.peterMpesa.order_no}`).inputValue(), 'Delivered');
  assert.equal((await engine.state()).deliveries.find((d) => d.id === orders.peterMpesa.id).status, 'Delivered');

  // Any order's slip by its number.
  await page.getByLabel('Order number to reprint').fill(orders.johnCash.order_no.toLowerCase());
  await page.getByRole('button', { name: 'Reprint' }).click();
  const slip = page.getByRole('dialog', { name: `Slip ${orders.johnCash.order_no}` });
  await slip.locator('.gw-slip').waitFor();
  // It can go to the receipt printer from here too; this machine has none,
  // so the engine's answer is what the clerk sees.
  await slip.getByRole('button', { name: 'Print receipt' }).click();
  await page.locator('.toast', { hasText: /Sent print job|printer is connected/ }).waitFor();
  assert.deepEqual(browser.problems, []);
});
