// A depot with 100,000 ledger lines: the empties screen pages and searches
// on the engine, the sale screen finds what a customer owes there, and the
// dashboard refreshes after a sale without ever downloading the ledger.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { depotFixture } from './support/fixture.mjs';
import { addItem, openScreen, sell } from './support/depot.mjs';

const LINES = 100000;
const NJOROGE = 'Njoroge Kamau \u00d1g\u0169g\u0129';

// Customer n owes n % 3 shells (2,500.00 deposit each), all older than the
// one real sale; written straight into the depot's file in one statement.
function seedLedger(engine, item) {
  const file = path.join(engine.folder, 'data', 'gas_water.sqlite3');
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', file,
    `WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ${LINES}) ` +
    'INSERT INTO empties_ledger (customer_name, customer_phone, estate_address, cylinder_id, cylinder_name, ' +
    "empties_owed, deposit_held, last_updated) SELECT 'Customer ' || n, '0799' || printf('%06d', n), 'Roysambu', " +
    `${item}, 'K-Gas 13kg', n % 3, (n % 3) * 2500, '2025-01-01 08:00:00' FROM k;`]);
}

const fx = depotFixture(async (engine) => {
  const item = await addItem(engine, { full_stock: 50 });
  await sell(engine, { cylinder_id: item, qty: 2, sale_type: 'Credit Empty', customer_name: NJOROGE, payment_method: 'Cash' });
  seedLedger(engine, item);
});

// What the page asks the engine: each path with its search text, if any.
function askedOf(page) {
  const asked = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith('/api/')) asked.push({ path: url.pathname, q: url.searchParams.get('q') });
  });
  return asked;
}

test('the ledger screen pages through 100,000 lines, sorts and searches on the engine', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  const asked = askedOf(page);
  await openScreen(page, engine, 'empties');
  const where = page.locator('[data-figure=ledger-page]');
  const rows = page.locator('.data-table tbody tr');
  await where.getByText('Page 1 of 2,001 \u00b7 100,001 line(s)').waitFor();
  assert.equal(await rows.count(), 50);
  // The whole ledger's figures, not the page's.
  assert.equal(await page.locator('[data-figure=open-accounts]').innerText(), '66,668');
  assert.equal(await page.locator('[data-figure=shells-owed]').innerText(), '100,002');
  assert.equal(await page.locator('[data-figure=deposits-held]').innerText(), 'KES 250,005,000.00');
  // Most owed first, the latest change first among equals.
  assert.match(await rows.first().innerText(), new RegExp(NJOROGE));
  assert.match(await rows.nth(1).innerText(), /Customer 99998\b/);

  await page.getByRole('button', { name: 'Next' }).click();
  await where.getByText('Page 2 of 2,001').waitFor();
  assert.match(await rows.first().innerText(), /Customer 99851\b/);
  await page.getByRole('button', { name: 'Previous' }).click();
  await where.getByText('Page 1 of 2,001').waitFor();

  await page.getByLabel('Sort the ledger').selectOption('name');
  await rows.first().getByText('Customer 1', { exact: true }).waitFor();
  assert.match(await rows.nth(1).innerText(), /Customer 10\b/);

  // Typed a letter at a time, the search asks the engine once the typing stops.
  const search = page.getByLabel('Search the ledger');
  const before = asked.length;
  await search.pressSequentially('\u00d1g\u0169g\u0129', { delay: 20 });
  await where.getByText('Page 1 of 1 \u00b7 1 line(s)').waitFor();
  assert.match(await rows.first().innerText(), new RegExp(NJOROGE));
  const searches = asked.slice(before).filter((a) => a.path === '/api/ledger').map((a) => a.q);
  assert.ok(searches.length >= 1 && searches.length < 5, searches.join(' | '));
  assert.equal(searches.at(-1), '\u00d1g\u0169g\u0129');

  // A phone as a clerk types it, spaces and all.
  await search.fill('0799 012 345');
  await where.getByText('Page 1 of 1 \u00b7 1 line(s)').waitFor();
  await rows.first().getByText('Customer 12345', { exact: true }).waitFor();
  assert.equal(await page.locator('[data-figure=shells-owed]').innerText(), '100,002');

  await search.fill('nobody at all');
  await page.getByText('No matching accounts').waitFor();

  assert.deepEqual(asked.filter((a) => a.path === '/api/state'), []);
  assert.deepEqual(browser.problems, []);
});

test('the dashboard refreshes from its own document after a sale, and the sale screen finds the debt on the engine', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  const asked = askedOf(page);
  const answers = [];
  page.on('response', async (res) => {
    const url = new URL(res.url());
    if (url.pathname === '/api/dashboard' && res.status() === 200) answers.push((await res.body()).length);
  });
  await openScreen(page, engine, 'dashboard');
  const salesToday = page.locator('[data-kpi="Sales today"] .kpi-value');
  const ordersBefore = (await engine.state()).kpis.deliveries_today;
  await page.locator('[data-kpi="Sales today"] .kpi-sub').getByText(`${ordersBefore} order(s) today`).waitFor();
  const amountBefore = await salesToday.innerText();

  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await page.getByRole('combobox', { name: 'Name' }).fill(NJOROGE);
  // Not among the latest orders' customers alone: the engine's ledger says so.
  await page.locator('.customer-note').getByText('Owes 2 \u00d7 K-Gas 13kg (deposit KES 5,000.00 held)').waitFor();
  await page.keyboard.press('Alt+C');
  await page.keyboard.type('2000');
  await page.keyboard.press('Enter');
  await page.locator('.slip-panel').getByText(/^Sale recorded · GW-\d{4}-\d{3}$/).waitFor();

  await openScreen(page, engine, 'dashboard');
  await page.locator('[data-kpi="Sales today"] .kpi-sub').getByText(`${ordersBefore + 1} order(s) today`).waitFor();
  assert.notEqual(await salesToday.innerText(), amountBefore);
  assert.ok(answers.length >= 2, 'the sale reloaded the dashboard document');
  // Each a few kilobytes beside a ledger of 100,000 lines.
  assert.ok(Math.max(...answers) < 64 * 1024, answers.join(', '));
  assert.deepEqual(asked.filter((a) => a.path === '/api/state'), []);
  assert.ok(asked.some((a) => a.path === '/api/ledger' && a.q === NJOROGE), JSON.stringify(asked));
  assert.deepEqual(browser.problems, []);
});
