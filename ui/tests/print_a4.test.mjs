// Reports printed on A4: each report's print page, rendered by Chromium to
// PDF and read back with pdftotext, has its last column's header and its
// totals on every page, and the depot's name and the page number; the day
// summary also on an 80 mm roll.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { depotFixture } from './support/fixture.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';

const DEPOT = 'Baraka Gas Point';
const ROWS = 70;  // enough for every report to run over several pages

const fx = depotFixture(async (engine) => {
  assert.equal((await engine.post('/api/settings', { depot_name: DEPOT })).status, 200);
  const items = [];
  const riders = [];
  for (let i = 0; i < ROWS; i += 1) {
    items.push(await addItem(engine, { sku: `KGAS-${100 + i}`, brand_name: `K-Gas ${i} kg refill line`, full_stock: 500 }));
    riders.push(await addRider(engine, { full_name: `Rider Number ${i} Otieno`, phone: `0711${String(100000 + i)}` }));
  }
  for (let i = 0; i < ROWS; i += 1) {
    await sell(engine, { cylinder_id: items[i], qty: 2, empties_returned: 0, sale_type: 'Refill Exchange',
      customer_name: `Customer ${i} Njoroge Kamau`, customer_phone: `0722${String(100000 + i)}`,
      estate_address: `Kilimani Block ${i}`, rider_id: riders[i], payment_method: i % 2 ? 'M-Pesa' : 'Cash',
      mpesa_ref: i % 2 ? `SJK${800000 + i}` : '' });
  }
});

function money(v) {
  return `KES ${Number(v).toFixed(2).replace(/\B(?=(\d{3})+(?!\d))/g, ',')}`;
}
function count(v) {
  return String(v).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// The pages of the PDF Chromium prints `html` to (at A4 unless `paper`
// says otherwise), as text.
async function printedPages(browser, html, paper = { format: 'A4' }) {
  const page = await browser.newPage();
  await page.setContent(html);
  const pdf = await page.pdf({ ...paper, preferCSSPageSize: true });
  await page.close();
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tovani-print-')), 'report.pdf');
  fs.writeFileSync(file, pdf);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return text.split('\f').filter((p) => p.trim());
}

const CASES = [
  { kind: 'sales', radio: 'Sales', heading: 'LPG & WATER REFILL SALES SUMMARY REPORT', last: 'TOTAL',
    totals: (s) => [money(s.sales_revenue)] },
  { kind: 'cylinder_audit', radio: 'Cylinder audit', heading: 'FULL VS EMPTY CYLINDER', last: 'TOTAL SHELLS',
    totals: (s) => [count(s.fleet_total), count(s.full_stock_total)] },
  { kind: 'empties_owed', radio: 'Empties owed', heading: 'CUSTOMER EMPTIES OWED', last: 'LAST UPDATED',
    totals: (s) => [count(s.empties_owed_total), money(s.deposit_held_total)] },
  { kind: 'riders', radio: 'Riders', heading: 'DELIVERY RIDERS CASH VS M-PESA', last: 'TOTAL',
    totals: (s) => [money(s.total_collected), money(s.cash_collected)] },
];

test('every report prints on A4 with its last column and totals on every page', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'reports');
  const paper = page.locator('.report-paper');
  await page.getByRole('button', { name: 'All time' }).click();
  for (const c of CASES) {
    await page.getByRole('radio', { name: c.radio }).check();
    await paper.getByText(c.heading).waitFor();
    const report = (await engine.get(`/api/report-preview?type=${c.kind}`)).json;
    const frames = page.locator('iframe.print-frame');
    const before = await frames.count();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await frames.nth(before).waitFor({ state: 'attached' });
    const pages = await printedPages(browser, await frames.nth(before).getAttribute('srcdoc'));
    assert.ok(pages.length >= 2, `${c.kind}: ${pages.length} page(s) do not show a header repeated`);
    const totals = c.totals(report.summary);
    pages.forEach((text, i) => {
      const where = `${c.kind}, page ${i + 1} of ${pages.length}`;
      assert.ok(text.includes(c.last), `${where}: no ${c.last} header`);
      for (const t of totals) assert.ok(text.includes(t), `${where}: no total ${t}`);
      assert.ok(text.includes(DEPOT), `${where}: no depot name`);
      assert.ok(text.includes('All recorded periods'), `${where}: no period`);
      assert.ok(text.includes(`Page ${i + 1} of ${pages.length}`), `${where}: no page number`);
    });
  }
  assert.deepEqual(browser.problems, []);
});

test('the downloads for spreadsheet programs sit beside the CSV and open', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'reports');
  await page.getByRole('radio', { name: 'Riders' }).check();
  const [book] = await Promise.all([page.waitForEvent('download'),
    page.getByRole('link', { name: 'Excel workbook (.xlsx)' }).click()]);
  assert.equal(book.suggestedFilename(), 'tovani_gas_water_riders.xlsx');
  assert.equal(fs.readFileSync(await book.path()).subarray(0, 2).toString(), 'PK');
  const [csv] = await Promise.all([page.waitForEvent('download'),
    page.getByRole('link', { name: 'CSV for spreadsheet programs' }).click()]);
  assert.equal(csv.suggestedFilename(), 'tovani_gas_water_riders.csv');
  const bytes = fs.readFileSync(await csv.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.match(bytes.toString('utf8'), /^\uFEFFRider Name,Phone,/);
  assert.deepEqual(browser.problems, []);
});

test('the day summary prints on A4 with every page headed, and on an 80 mm roll one row a block', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'riders');
  await page.getByRole('link', { name: 'Day summary' }).click();
  await page.locator('.day-paper tr[data-row="Rider Number 69 Otieno"]').waitFor();
  await page.getByRole('button', { name: 'Print day summary' }).click();
  const frame = page.locator('iframe.print-frame').last();
  await frame.waitFor({ state: 'attached' });
  const html = await frame.getAttribute('srcdoc');

  const a4 = await printedPages(browser, html);
  assert.ok(a4.length >= 2, `${a4.length} page(s)`);
  a4.forEach((text, i) => {
    assert.ok(text.includes(DEPOT), `A4 page ${i + 1}: no depot name`);
    assert.ok(text.includes(`Page ${i + 1} of ${a4.length}`), `A4 page ${i + 1}: no page number`);
    if (text.includes('Rider Number')) assert.ok(text.includes('STILL TO COLLECT'), `A4 page ${i + 1}: no last column`);
  });

  // On the roll every rider's last figure is printed beside its name.
  const roll = (await printedPages(browser, html, { width: '80mm', height: '297mm' })).join('\n');
  for (let i = 0; i < ROWS; i += 1) assert.ok(roll.includes(`Rider Number ${i} Otieno`), `roll: no rider ${i}`);
  assert.equal(roll.match(/Still to collect +KES [\d,]+\.\d\d/g).length, ROWS);
  assert.deepEqual(browser.problems, []);
});
