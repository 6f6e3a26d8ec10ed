// A rider's phone as a staff account linked to him: the owner links the
// account on Staff & roles; on a 360 px phone the rider's PIN opens his own
// drops straight away, with no other rider to pick, his trip's money shown
// though his role may not see money, and "Sign out" handing the phone on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, DESK, PHONE } from './support/browser.mjs';
import { addItem, addRider, sell } from './support/depot.mjs';

const OWNER_PIN = '4826';
const PHONE_PIN = '7391';
const ids = {};

const fx = depotFixture(async (engine) => {
  ids.item = await addItem(engine);
  ids.john = await addRider(engine);
  ids.amina = await addRider(engine, { full_name: 'Amina Odhiambo', phone: '0711000222' });
  const trip = await engine.post('/api/trip/open', { rider_id: ids.john, load: [{ cylinder_id: ids.item, qty: 2 }] });
  assert.equal(trip.status, 200, trip.text);
  for (const [rider, customer] of [[ids.john, 'Grace Akinyi'], [ids.amina, 'Peter Mwangi']]) {
    await sell(engine, { rider_id: rider, cylinder_id: ids.item, payment_method: 'Cash', delivery_fee: 0, customer_name: customer, estate_address: 'Kilimani' });
  }
  const owner = { id: 'usr-admin', name: 'Admin / Owner', username: 'admin', roleId: 'admin', active: true, pin: OWNER_PIN };
  const on = await engine.post('/api/tovani/rbac/save', { enabled: true, users: [owner] });
  assert.equal(on.status, 200, on.text);
});

const lockScreen = (page) => page.getByRole('dialog', { name: 'Staff sign-in' });

async function signInWithKeypad(page, name, pin) {
  const lock = lockScreen(page);
  const pinBox = lock.getByLabel(`PIN for ${name}`);
  const pick = lock.getByRole('button', { name: new RegExp(name) });
  await pick.or(pinBox).first().waitFor();
  if (!(await pinBox.isVisible())) await pick.click();
  for (const digit of pin) await lock.getByRole('group', { name: 'PIN keypad' }).getByRole('button', { name: digit, exact: true }).click();
  await lock.getByRole('button', { name: 'Sign in' }).click();
  await lock.waitFor({ state: 'detached' });
}

test('a staff account linked to a rider opens his own drops on the phone, with his own money and no other rider', async () => {
  const { engine, browser } = fx;
  const desk = await browser.newPage(DESK);
  await desk.goto(`${engine.url}#/staff`);
  await signInWithKeypad(desk, 'Admin / Owner', OWNER_PIN);
  await desk.locator('.connection', { hasText: 'Connected to depot engine' }).waitFor();
  await desk.getByRole('button', { name: 'Add staff' }).click();
  const add = desk.getByRole('dialog', { name: 'Add staff' });
  await add.getByLabel('Name', { exact: true }).fill('John\u2019s phone');
  await add.getByLabel('User name').fill('john');
  await add.getByLabel('Role', { exact: true }).selectOption({ label: 'Cashier / Front Desk' });
  await add.getByLabel('Rider', { exact: true }).selectOption({ label: 'John Kamau' });
  await add.getByLabel('PIN', { exact: true }).fill(PHONE_PIN);
  await add.getByLabel('Repeat the PIN').fill(PHONE_PIN);
  await add.getByRole('button', { name: 'Add staff' }).click();
  await add.waitFor({ state: 'detached' });
  await desk.locator('.staff .data-table').getByText('Rider: John Kamau').waitFor();
  const owner = (await engine.post('/api/tovani/rbac/login', { username: 'admin', pin: OWNER_PIN })).json;
  const linked = owner.config.users.find((u) => u.username === 'john');
  assert.equal(linked.riderId, ids.john);
  assert.equal('riderId' in owner.config.users.find((u) => u.username === 'admin'), false);

  // On the phone the PIN lands on his drops: nothing to find, nobody to pick.
  const phone = await browser.newPage(PHONE);
  await phone.goto(engine.url);
  await signInWithKeypad(phone, 'John\u2019s phone', PHONE_PIN);
  await phone.getByRole('heading', { name: 'John Kamau\u2019s drops' }).waitFor();
  assert.equal(new URL(phone.url()).hash, '#/orders/mine');
  assert.equal(await phone.getByLabel('Your name').count(), 0);
  assert.equal(await phone.getByRole('button', { name: 'Not you?' }).count(), 0);
  assert.deepEqual(await phone.locator('.drop-card .drop-who').allInnerTexts(), ['Grace Akinyi \u00b7 1 \u00d7 K-Gas 13kg']);

  // His own money, though a cashier's role hides money everywhere else.
  const trip = phone.getByRole('region', { name: 'My trip' });
  await trip.getByRole('heading', { name: 'My trip 1' }).waitFor();
  await phone.locator('.drop-card').getByRole('button', { name: 'Mark delivered' }).click();
  await trip.locator('[data-figure=trip-cash]', { hasText: 'KES 1,250.00' }).waitFor();
  assert.equal(await trip.locator('[data-figure=trip-hand-over]').innerText(), 'Hand over KES 1,250.00 cash');
  assert.match(await phone.locator('[data-figure=drops-today]').innerText(), /KES 1,250\.00 cash to hand over$/);
  await phone.getByText('No drops to deliver').waitFor();
  assert.equal(await horizontalOverflow(phone), 0);
  await snap(phone, 'rider-phone-drops');

  // The engine holds him to his own rider whatever the page sends.
  await engine.signInAs('admin', OWNER_PIN);
  const aminaOrder = (await engine.state()).deliveries.find((d) => d.customer_name === 'Peter Mwangi');
  const refused = await phone.evaluate(async (id) => {
    const res = await fetch('/api/delivery-status', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tovani-Session': sessionStorage.getItem('tovani.session') },
      body: JSON.stringify({ delivery_id: id, status: 'Delivered' }),
    });
    return [res.status, (await res.json()).error];
  }, aminaOrder.id);
  assert.deepEqual(refused, [403, "Your staff account is linked to a rider, so it can act only on that rider's own drops, trips and ledger."]);

  // A shared phone changes hands by signing out.
  await phone.getByRole('button', { name: 'Sign out' }).click();
  await lockScreen(phone).getByRole('heading', { name: 'Who is signing in?' }).waitFor();
  assert.deepEqual(browser.problems, []);
});
