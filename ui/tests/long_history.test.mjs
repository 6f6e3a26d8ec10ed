// A depot with a long history: the Reports screen asks before previewing
// every order and shows long tables a page at a time; the dashboard's polls
// cost nothing when nothing changed and stop while the tab is hidden.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { depotFixture } from './support/fixture.mjs';
import { addItem, openScreen, sell } from './support/depot.mjs';

// Above the number of orders beyond which an all-time preview is asked for.
const ORDERS = 5001;

// Years of orders in seconds: one real sale, then copies of it written
// straight into the depot's file (the engine notices another writer).
function copyOrder(engine, copies) {
  const file = path.join(engine.folder, 'data', 'gas_water.sqlite3');
  const columns = JSON.parse(execFileSync('sqlite3', ['-json', file, 'PRAGMA table_info(deliveries);']))
    .map((c) => c.name).filter((name) => name !== 'id' && name !== 'order_no');
  const list = columns.join(', ');
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', file,
    `WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ${copies}) ` +
    `INSERT INTO deliveries (order_no, ${list}) SELECT order_no || '-' || n, ${list} FROM deliveries, k;`]);
}

const fx = depotFixture(async (engine) => {
  const item = await addItem(engine);
  await sell(engine, { cylinder_id: item, qty: 1, customer_name: 'Wanjiru', payment_method: 'Cash' });
  copyOrder(engine, ORDERS - 1);
});

test('an all-time preview of a long history is asked for, and its rows come a page at a time', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'reports');
  const paper = page.locator('.report-paper');
  const rows = paper.locator('tbody tr');
  // Opens on today, which holds every order of this test.
  await paper.getByText('LPG & WATER REFILL SALES SUMMARY REPORT').waitFor();
  await page.getByRole('button', { name: /Show 200 more rows \(4,801 not shown\)/ }).waitFor();
  assert.equal(await rows.count(), 200);

  // All time: a question first; declining keeps the paper as it was.
  const dialog = page.getByRole('dialog');
  await page.getByRole('button', { name: 'All time' }).click();
  await dialog.getByText('This depot has 5,001 orders.').waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await paper.getByText(/^Period: \d{4}-\d{2}-\d{2} to \d{4}-\d{2}-\d{2}$/).waitFor();

  await page.getByRole('button', { name: 'All time' }).click();
  await dialog.getByRole('button', { name: 'Preview all' }).click();
  await paper.getByText(/^All Recorded Periods/).waitFor();
  await page.getByRole('button', { name: /Show 200 more rows/ }).click();
  await page.getByRole('button', { name: /Show 200 more rows \(4,601 not shown\)/ }).waitFor();
  assert.equal(await rows.count(), 400);
  assert.deepEqual(browser.problems, []);
});

test('the dashboard polls with its tag, and not at all while hidden', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await page.clock.install();
  const polls = [];
  page.on('response', (res) => {
    if (new URL(res.url()).pathname === '/api/dashboard') polls.push(res.status());
  });
  await openScreen(page, engine, 'dashboard');
  await page.waitForTimeout(300);
  polls.length = 0;

  await page.clock.runFor(20000);
  await page.waitForTimeout(300);
  assert.deepEqual(polls, [304], 'an unchanged state is answered without a document');

  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.clock.runFor(120000);
  await page.waitForTimeout(300);
  assert.deepEqual(polls, [304], 'a hidden tab does not poll');

  await sell(engine, { cylinder_id: (await engine.state()).cylinders[0].id, qty: 1, payment_method: 'Cash' });
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(300);
  assert.deepEqual(polls, [304, 200], 'a tab shown again catches up at once');
  assert.deepEqual(browser.problems, []);
});
