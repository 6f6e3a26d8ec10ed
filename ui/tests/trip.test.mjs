// A rider's trip in the browser: the dispatcher sends him out with a load
// and a float, he marks one drop delivered and one he could not deliver on
// a 360 px phone under "My trip", the hand-over shows a shortage and a
// missing cylinder before it is saved, and his ledger carries the debt
// until he pays it; the day's trips list him.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, PHONE, horizontalOverflow } from './support/browser.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';

const ids = {};
const fx = depotFixture(async (engine) => {
  ids.item = await addItem(engine);
  ids.rider = await addRider(engine);
});

test('sent out with a load, drops on the phone, a short hand-over and the debt paid from the ledger', async () => {
  const { engine, browser } = fx;
  const desk = await browser.newPage();
  await openScreen(desk, engine, 'riders');
  const card = desk.locator('[data-rider="John Kamau"]');
  await card.getByText('At the depot').waitFor();
  await card.getByRole('button', { name: 'Send out' }).click();
  const out = desk.getByRole('dialog', { name: 'Send John Kamau out' });
  await out.getByLabel('Load K-Gas 13kg').fill('3');
  await out.getByLabel('Change float').fill('500');
  await out.getByRole('button', { name: 'Send out' }).click();
  await out.waitFor({ state: 'detached' });
  await card.getByText(/^Out on trip 1 · 0 still out/).waitFor();

  // Three drops given to him at the counter while he is out.
  for (let i = 0; i < 3; i++) {
    await sell(engine, { rider_id: ids.rider, cylinder_id: ids.item, payment_method: 'Cash', delivery_fee: 0, customer_name: `Customer ${i + 1}` });
  }

  const phone = await browser.newPage(PHONE);
  await phone.goto(`${engine.url}#/orders/mine`);
  await phone.getByLabel('Your name').selectOption({ label: 'John Kamau' });
  const trip = phone.getByRole('region', { name: 'My trip' });
  await trip.getByRole('heading', { name: 'My trip 1' }).waitFor();
  assert.equal(await trip.locator('[data-figure=trip-left]').innerText(), '3');
  await phone.locator('.drop-card').first().getByRole('button', { name: 'Mark delivered' }).click();
  await trip.locator('[data-figure=trip-cash]', { hasText: 'KES 1,250.00' }).waitFor();
  assert.equal(await trip.locator('[data-figure=trip-left]').innerText(), '2');
  // Nobody home at the next: it comes back with him, asked first.
  await phone.locator('.drop-card').first().getByRole('button', { name: 'Could not deliver' }).click();
  await phone.getByRole('dialog', { name: /^Change GW-\d{4}-\d{3} to Failed\?$/ }).getByRole('button', { name: 'Change to Failed' }).click();
  await trip.locator('[data-figure=trip-left]', { hasText: /^1$/ }).waitFor();
  await phone.locator('.drop-card').nth(1).waitFor({ state: 'detached' });
  assert.equal(await trip.locator('[data-figure=trip-hand-over]').innerText(), 'Hand over KES 1,750.00 cash');
  assert.equal(await horizontalOverflow(phone), 0);
  await snap(phone, 'my-trip');

  // Back at the depot: one full back, 1,650 counted of the 1,750 due.
  await openScreen(desk, engine, 'riders');
  await card.getByRole('button', { name: 'Hand over' }).click();
  const hand = desk.getByRole('dialog', { name: 'Hand-over of trip 1' });
  // The drop marked on the phone counts, though this screen drew the trip before it.
  assert.match(await hand.locator('[data-figure=trip-load]').innerText(), /1 delivered, 1 brought back, 1 still out\.$/);
  await hand.getByLabel('Full K-Gas 13kg back').fill('1');
  await hand.getByLabel('Empty K-Gas 13kg back').fill('1');
  await hand.getByLabel('Cash counted').fill('1650');
  await hand.getByLabel('M-Pesa counted').fill('0');
  await hand.locator('[data-figure=cash-difference]', { hasText: 'short KES 100.00' }).waitFor();
  assert.equal(await hand.locator('[data-figure=expected-cash]').innerText(), 'KES 1,750.00');
  assert.equal(await hand.locator('[data-figure=missing]').innerText(), 'Missing: 1 × K-Gas 13kg');
  await snap(desk, 'trip-hand-over');
  await hand.getByRole('button', { name: 'Save hand-over' }).click();
  await hand.waitFor({ state: 'detached' });
  await desk.getByText('Trip 1 settled: KES 100.00 short, charged to John Kamau.').waitFor();
  await card.getByText('At the depot').waitFor();

  await card.getByRole('button', { name: 'Ledger' }).click();
  const ledger = desk.getByRole('dialog', { name: 'John Kamau\u2019s ledger' });
  assert.equal(await ledger.locator('[data-figure=balance]').innerText(), 'Owes KES 100.00');
  await ledger.getByLabel('Amount').fill('100');
  await ledger.getByRole('button', { name: 'Record' }).click();
  await ledger.locator('[data-figure=balance]', { hasText: 'Owes KES 0.00' }).waitFor();
  assert.deepEqual((await ledger.locator('tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.kind))), ['debt', 'payment']);

  await ledger.getByRole('button', { name: 'Close', exact: true }).last().click();
  await ledger.waitFor({ state: 'detached' });

  // The day's trips, per rider.
  await desk.getByRole('button', { name: 'Trips of the day' }).click();
  const row = desk.getByRole('dialog', { name: /^Trips of / }).locator('tr[data-rider="John Kamau"]');
  await row.waitFor();
  const figures = Object.fromEntries(await row.locator('td[data-col]').evaluateAll((tds) => tds.map((td) => [td.dataset.col, td.innerText])));
  assert.deepEqual(figures, { out: '3', delivered: '1', back: '1', missing: '1', expected: 'KES 1,750.00', counted: 'KES 1,650.00',
    difference: 'short KES 100.00', mpesa: 'KES 0.00 of KES 0.00' });
  await snap(desk, 'trips-of-the-day');

  const stored = (await engine.get('/api/trip?trip_id=1')).json;
  assert.equal(stored.status, 'settled');
  assert.equal(stored.cash_difference, -100);
  assert.deepEqual(stored.missing, [{ cylinder_id: ids.item, qty: 1 }]);
  assert.deepEqual(browser.problems, []);
});
