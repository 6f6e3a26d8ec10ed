// Staff Access in the browser: the owner switches it on with their own PIN
// and adds staff; each role then meets only its own screens and actions, at
// the counter and on a phone; the workstation locks itself when left alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, textContrast, DESK, PHONE } from './support/browser.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';

const OWNER_PIN = '4826';
const CASHIER = { name: 'Jane Wanjiru', username: 'jane', role: 'Cashier / Front Desk', pin: '2468' };
const VIEWER = { name: 'Peter Otieno', username: 'peter', role: 'Read-Only Viewer', pin: '1357' };

const fx = depotFixture(async (engine) => {
  const gas = await addItem(engine);
  const rider = await addRider(engine);
  await sell(engine, { cylinder_id: gas, qty: 2, empties_returned: 1, customer_name: 'Mary Wanjiku', customer_phone: '0712345678', estate_address: 'Kilimani', rider_id: rider, payment_method: 'Cash' });
});

const lockScreen = (page) => page.getByRole('dialog', { name: 'Staff sign-in' });

async function token(page) {
  return page.evaluate(() => sessionStorage.getItem('tovani.session') || '');
}

async function screenLinks(page) {
  const names = await page.getByRole('navigation', { name: 'Screens', exact: true }).getByRole('link').allInnerTexts();
  return names.map((n) => n.replace(/[^\x20-\x7e]/g, '').trim());
}

// Signs in through the lock screen: by the keypad (as on a phone) or by typing.
async function signIn(page, person, pin, { keypad = false } = {}) {
  const lock = lockScreen(page);
  // With one active account the lock goes straight to its PIN.
  const pinBox = lock.getByLabel(`PIN for ${person.name}`);
  const pick = lock.getByRole('button', { name: new RegExp(person.name) });
  await pick.or(pinBox).first().waitFor();
  if (!(await pinBox.isVisible())) await pick.click();
  if (keypad) {
    for (const digit of pin) await lock.getByRole('group', { name: 'PIN keypad' }).getByRole('button', { name: digit, exact: true }).click();
    await lock.getByRole('button', { name: 'Sign in' }).click();
  } else {
    await pinBox.pressSequentially(pin);
    await page.keyboard.press('Enter');
  }
}

async function addStaff(page, person) {
  await page.getByRole('button', { name: 'Add staff' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add staff' });
  await dialog.getByLabel('Name', { exact: true }).fill(person.name);
  await dialog.getByLabel('User name').fill(person.username);
  await dialog.getByLabel('Role', { exact: true }).selectOption({ label: person.role });
  await dialog.getByLabel('PIN', { exact: true }).fill(person.pin);
  await dialog.getByLabel('Repeat the PIN').fill(person.pin);
  await dialog.getByRole('button', { name: 'Add staff' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.staff .data-table').getByText(person.name).waitFor();
}

test('the owner turns Staff Access on by setting their own PIN first, then adds a cashier and a viewer', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'staff');
  await page.getByRole('heading', { name: 'Staff Access is off' }).waitFor();
  // Off, the interface is as it always was: no lock, no account in the bar.
  assert.equal(await page.locator('.user-chip').count(), 0);
  await snap(page, 'staff-access-off');

  await page.getByRole('button', { name: 'Turn on Staff Access' }).click();
  const wizard = page.getByRole('dialog', { name: 'Turn on Staff Access' });
  await wizard.getByRole('button', { name: 'Turn on Staff Access' }).click();
  await wizard.getByText('Set your owner PIN first. Use 4 to 8 digits for a PIN.').waitFor();
  await wizard.getByLabel('Owner PIN').fill(OWNER_PIN);
  await wizard.getByLabel('Repeat the PIN').fill(OWNER_PIN);
  await wizard.getByLabel('Lock the screen').selectOption({ label: 'After 5 minutes without use' });
  await snap(page, 'staff-access-turn-on');
  await wizard.getByRole('button', { name: 'Turn on Staff Access' }).click();
  await wizard.waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: /Staff Access is on/ }).waitFor();
  await page.getByRole('button', { name: 'Signed in as Admin / Owner, Owner / Administrator' }).waitFor();
  assert.match(await token(page), /^TVNSESS-[0-9A-F]{24}$/);

  const doc = (await engine.get('/api/tovani/rbac/config')).json;
  assert.deepEqual([doc.enabled, doc.requireLoginOnStart, doc.autoLockMinutes], [true, true, 5]);
  assert.equal(doc.users[0].hasPin, true);
  assert.equal(JSON.stringify(doc).includes(OWNER_PIN), false, 'the PIN never comes back');

  await addStaff(page, CASHIER);
  await addStaff(page, VIEWER);
  // The PIN box is write-only: an account with a PIN says so, and the box is empty.
  await page.getByRole('button', { name: `Edit ${CASHIER.name}` }).click();
  const edit = page.getByRole('dialog', { name: `Edit ${CASHIER.name}` });
  await edit.getByText('PIN set').waitFor();
  assert.equal(await edit.getByLabel('New PIN').inputValue(), '');
  await snap(page, 'staff-edit-user');
  await edit.getByRole('button', { name: 'Cancel' }).click();

  // The last active owner cannot be suspended: the engine's refusal shows.
  await page.getByRole('button', { name: 'Suspend Admin / Owner' }).click();
  await page.locator('.staff [role=alert]').getByText('At least one active Owner / Administrator account must remain enabled.').waitFor();
  const owner = (await engine.get('/api/tovani/rbac/config')).json.users.find((u) => u.id === 'usr-admin');
  assert.equal(owner.active, true);
  await snap(page, 'staff-access-on');
  // The roles' permission chips, held or not, read at 4.5:1 at least.
  for (const chip of [page.locator('.flag-chip.flag-on').first(), page.locator('.flag-chip:not(.flag-on)').first()]) {
    const ratio = await textContrast(chip);
    assert.ok(ratio >= 4.5, `${await chip.getAttribute('title')} at ${ratio.toFixed(2)}:1`);
  }
  await page.setViewportSize(PHONE);
  await snap(page, 'staff-access-on');
  assert.equal(await horizontalOverflow(page), 0, 'the staff screen scrolls sideways on a phone');

  // The audit log names who did what, newest first, and filters by actor.
  await openScreen(page, engine, 'audit');
  const log = page.locator('.audit .data-table');
  await log.getByText(`Added staff account ${CASHIER.name} (${CASHIER.role})`).waitFor();
  await log.getByText('Turned on Staff Access').waitFor();
  await snap(page, 'audit-log');
  await page.setViewportSize(DESK);
  await snap(page, 'audit-log');
  await page.getByLabel('Show entries by').selectOption('Admin / Owner');
  const actors = await page.locator('.audit td[data-label=Actor]').allInnerTexts();
  assert.ok(actors.length >= 2 && actors.every((a) => a === 'Admin / Owner'), actors.join());
  await page.setViewportSize(PHONE);
  assert.equal(await horizontalOverflow(page), 0, 'the audit log scrolls sideways on a phone');
  assert.deepEqual(browser.problems, []);
});

test('a cashier signs in on a phone, records a sale, and cannot open settings or exports', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await page.goto(engine.url);
  const lock = lockScreen(page);
  await lock.getByRole('heading', { name: 'Who is signing in?' }).waitFor();
  await lock.getByRole('button', { name: new RegExp(`${CASHIER.name}.*${CASHIER.role}`) }).waitFor();
  await snap(page, 'lock-staff-list');
  assert.equal(await horizontalOverflow(page), 0);

  await signIn(page, CASHIER, '1111', { keypad: true });
  await lock.getByText('Incorrect PIN. Please try again.').waitFor();
  await snap(page, 'lock-wrong-pin');
  for (const digit of CASHIER.pin) await lock.getByRole('button', { name: digit, exact: true }).click();
  await lock.getByRole('button', { name: 'Sign in' }).click();
  await lock.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: `Signed in as ${CASHIER.name}, ${CASHIER.role}` }).waitFor();

  // The counter's screens only, and no money totals on the dashboard.
  await page.locator('#view[data-screen=dashboard] .kpis').waitFor();
  // Shift is the counter's too: a cashier opens and closes their own.
  assert.deepEqual(await screenLinks(page), ['Dashboard', 'New sale', 'Shift', 'Orders', 'Empties ledger', 'Customers']);
  assert.equal(await page.locator('[data-kpi="Total sales"]').count(), 0);
  assert.equal(await page.locator('[data-kpi="Rider cash"]').count(), 0);
  await page.locator('[data-kpi="Orders today"]').waitFor();
  await snap(page, 'cashier-dashboard');
  assert.equal(await horizontalOverflow(page), 0);

  await page.getByRole('navigation', { name: 'Quick screens' }).getByRole('link', { name: 'New sale' }).click();
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/^Sale recorded · GW-\d{4}-002$/).waitFor();
  assert.equal(await horizontalOverflow(page), 0);

  // Settings and reports are not open to a cashier, and the engine refuses her exports.
  await page.evaluate(() => { location.hash = '#/settings'; });
  await page.getByText('Settings is not open to your account.').waitFor();
  await page.locator('#view[data-screen=dashboard]').waitFor();
  const tok = await token(page);
  for (const path of ['/api/export/csv?type=sales', '/api/export-reports?type=sales']) {
    const res = await engine.get(`${path}&_tvn_tok=${tok}`);
    assert.equal(res.status, 403, path);
    assert.equal(res.json.error, 'Your account does not have permission to export or download data.');
  }
  const settings = await engine.post(`/api/settings?_tvn_tok=${tok}`, { depot_name: 'Cashier Was Here' });
  assert.equal(settings.status, 403);
  assert.deepEqual(browser.problems, []);
});

test('Customers opened straight at sign-in offers "Add customer" to a cashier, and keeps it', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await page.goto(`${engine.url}#/customers`);
  await signIn(page, CASHIER, CASHIER.pin);
  await lockScreen(page).waitFor({ state: 'detached' });
  await page.locator('#view[data-screen=customers]').waitFor();
  await page.getByRole('button', { name: 'Add customer' }).waitFor();
  await page.getByRole('button', { name: 'Add customer' }).click();
  await page.getByRole('dialog', { name: 'Add a customer' }).getByLabel('Name').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('a viewer sees the dashboard only and cannot record anything', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await page.goto(engine.url);
  await signIn(page, VIEWER, VIEWER.pin);
  await lockScreen(page).waitFor({ state: 'detached' });
  await page.locator('#view[data-screen=dashboard] .kpis').waitFor();
  assert.deepEqual(await screenLinks(page), ['Dashboard']);
  assert.equal(await page.locator('.topbar-sale').isVisible(), false);
  await page.keyboard.press('F2');
  await page.getByText('New sale is not open to your account.').waitFor();
  assert.equal(await page.locator('#view').getAttribute('data-screen'), 'dashboard');
  await snap(page, 'viewer-dashboard');

  const res = await engine.post(`/api/delivery?_tvn_tok=${await token(page)}`, { cylinder_id: 1, qty: 1 });
  assert.equal(res.status, 403);
  assert.equal(res.json.error, 'Your account has read-only access and cannot create or modify records.');
  assert.deepEqual(browser.problems, []);
});

test('the lock screen shows the engine\u2019s word in place: five wrong PINs lock the account, a suspended one cannot sign in', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await page.goto(engine.url);
  const lock = lockScreen(page);
  await lock.getByRole('button', { name: new RegExp(VIEWER.name) }).click();
  const pin = lock.getByLabel(`PIN for ${VIEWER.name}`);
  for (let i = 0; i < 5; i += 1) {
    await pin.pressSequentially('0000');
    await page.keyboard.press('Enter');
    await lock.getByText('Incorrect PIN. Please try again.').waitFor();
  }
  // Locked now: even the right PIN is turned away, and the screen says for how long.
  await pin.pressSequentially(VIEWER.pin);
  await page.keyboard.press('Enter');
  await lock.getByText('Too many wrong PINs. Try again in 15 minutes.').waitFor();
  await snap(page, 'lock-too-many');

  // The owner suspends the account meanwhile; the list follows.
  const owner = (await engine.post('/api/tovani/rbac/login', { username: 'admin', pin: OWNER_PIN })).json;
  const users = owner.config.users.map((u) => (u.username === VIEWER.username ? { ...u, active: false } : u));
  assert.equal((await engine.post('/api/tovani/rbac/save', { token: owner.token, users })).status, 200);
  await pin.pressSequentially(VIEWER.pin);
  await page.keyboard.press('Enter');
  await lock.getByText('This staff account is currently suspended. Contact your administrator.').waitFor();
  await lock.getByRole('button', { name: 'Not you?' }).click();
  await lock.getByRole('button', { name: new RegExp(CASHIER.name) }).waitFor();
  assert.equal(await lock.getByRole('button', { name: new RegExp(VIEWER.name) }).count(), 0);
  assert.equal(await horizontalOverflow(page), 0);
  assert.deepEqual(browser.problems, []);
});

test('a refusal on a stale screen shows the engine\u2019s message, offers sign-in, and keeps what was typed', async () => {
  const { engine, browser } = fx;
  await engine.signInAs('admin', OWNER_PIN);  // reads the state at the end
  const page = await browser.newPage(DESK);
  await page.goto(`${engine.url}#/sale`);
  await signIn(page, CASHIER, CASHIER.pin);
  await lockScreen(page).waitFor({ state: 'detached' });
  await page.locator('#view[data-screen=sale]').waitFor();
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await page.getByRole('combobox', { name: 'Name' }).fill('Grace Akinyi');
  await page.getByRole('radio', { name: 'Cash' }).check();

  // The session ends behind the screen's back.
  await engine.post('/api/tovani/rbac/logout', { token: await token(page) });
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.summary-card [role=alert]').getByText('Please sign in with your staff account to perform this action.').waitFor();
  const lock = lockScreen(page);
  await lock.getByText('Your session has ended.', { exact: false }).waitFor();
  await snap(page, 'lock-session-ended');
  await lock.getByLabel(`PIN for ${CASHIER.name}`).pressSequentially(CASHIER.pin);
  await page.keyboard.press('Enter');
  await lock.waitFor({ state: 'detached' });

  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Grace Akinyi');
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/^Sale recorded/).waitFor();
  assert.equal((await engine.state()).deliveries[0].customer_name, 'Grace Akinyi');
  assert.deepEqual(browser.problems, []);
});

test('a staff change whose session has ended is approved with an Admin PIN', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await page.goto(`${engine.url}#/staff`);
  await signIn(page, { name: 'Admin / Owner' }, OWNER_PIN);
  await lockScreen(page).waitFor({ state: 'detached' });
  await page.locator('#view[data-screen=staff]').getByText(CASHIER.name).waitFor();
  await engine.post('/api/tovani/rbac/logout', { token: await token(page) });

  await page.getByRole('button', { name: `Suspend ${CASHIER.name}` }).click();
  const approval = page.getByRole('dialog', { name: 'Approval needed' });
  await approval.getByText('Administrator permission or Admin PIN is required to update users and roles.').waitFor();
  await approval.getByLabel('Admin PIN').fill(OWNER_PIN);
  await approval.getByRole('button', { name: 'Approve and save' }).click();
  await page.getByText(`${CASHIER.name} is suspended.`).waitFor();
  const jane = (await engine.get('/api/tovani/rbac/config')).json.users.find((u) => u.username === CASHIER.username);
  assert.equal(jane.active, false);
  assert.deepEqual(browser.problems, []);
});

test('the workstation locks itself after the configured idle minutes, and the screen beneath is kept', async () => {
  const { engine, browser } = fx;
  await engine.signInAs('admin', OWNER_PIN);  // reads the audit log, which is for those who manage staff
  const page = await browser.newPage(DESK);
  await page.clock.install();
  await page.goto(`${engine.url}#/sale`);
  await signIn(page, { name: 'Admin / Owner' }, OWNER_PIN);
  await lockScreen(page).waitFor({ state: 'detached' });
  await page.getByRole('combobox', { name: 'Name' }).fill('Half-typed Customer');

  await page.clock.fastForward('04:30');
  assert.equal(await lockScreen(page).count(), 0, 'locked before the five minutes were up');
  await page.clock.fastForward('00:40');
  await lockScreen(page).getByText('Locked after 5 minutes without use.').waitFor();
  // Straight back to the same account's PIN; the session itself is over.
  await lockScreen(page).getByLabel('PIN for Admin / Owner').waitFor();
  assert.equal(await token(page), '');
  assert.equal((await engine.get('/api/tovani/rbac/config')).json.auditLog[0].event, 'Signed out / locked workstation');
  await snap(page, 'lock-auto');

  await lockScreen(page).getByLabel('PIN for Admin / Owner').pressSequentially(OWNER_PIN);
  await page.keyboard.press('Enter');
  await lockScreen(page).waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Half-typed Customer');

  // The audit screen shows the newest hundred, and on request the whole
  // history the depot keeps, the earliest sign-in of this run included.
  await page.goto(`${engine.url}#/audit`);
  await page.getByText(/the newest 100$/).waitFor();
  await page.getByRole('button', { name: 'Show older entries' }).click();
  const count = await page.getByText(/the whole history$/).innerText();
  const kept = (await engine.get('/api/tovani/rbac/audit?limit=500')).json.entries.length;
  assert.match(count, new RegExp(`of ${kept} entries`));
  assert.equal(await page.getByRole('button', { name: 'Show older entries' }).isVisible(), false);
  assert.deepEqual(browser.problems, []);
});
