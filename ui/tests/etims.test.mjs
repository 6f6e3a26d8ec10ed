// KRA eTIMS from the owner's screen: the settings saved in the settings
// screen; a sale's slip says "eTIMS pending" while KRA's control unit (a
// fake on loopback) is unreachable, and its reprint carries KRA's receipt
// number once the queue has gone through; the queue panel shows it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startEngine } from './support/engine.mjs';
import { openBrowser, DESK } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

// The fake control unit: offline (502) until told to answer.
let online = false;
let kept = 0;
const fake = http.createServer((req, res) => {
  let body = '';
  req.on('data', (c) => { body += c; });
  req.on('end', () => {
    if (!online) { res.writeHead(502); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    const answer = (data) => res.end(JSON.stringify({ resultCd: '000', resultMsg: 'It is succeeded', data }));
    if (req.url.endsWith('/selectInitOsdcInfo')) return answer({ info: { cmcKey: 'UITESTKEY' } });
    if (req.url.endsWith('/saveItem')) return answer(null);
    kept += 1;
    return answer({ rcptNo: 700 + kept, totRcptNo: 700 + kept, intrlData: 'INTRLUITEST', rcptSign: 'SIGNUITEST000001',
      sdcId: 'KRACU0100000001', mrcNo: 'WIS00000001', vsdcRcptPbctDate: '20250307140509' });
  });
});

const fx = {};
before(async () => {
  await new Promise((r) => fake.listen(0, '127.0.0.1', r));
  fx.engine = await startEngine({ env: { TOVANI_ETIMS_URL: `http://127.0.0.1:${fake.address().port}/etims-api` } });
  fx.browser = await openBrowser();
});
after(async () => {
  await fx.browser?.close();
  await fx.engine?.stop();
  fake.close();
});

test('eTIMS settings are saved, a sale prints "eTIMS pending" and its reprint KRA\'s number once accepted', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'settings');
  const panel = page.getByRole('region', { name: 'KRA eTIMS' });
  await panel.getByLabel('Taxpayer PIN').fill('P051234567X');
  await panel.getByLabel('Branch id').fill('00');
  await panel.getByLabel('Device serial').fill('DVC-UI');
  await panel.getByLabel('Tax type of items (default)').selectOption('B');
  await panel.getByLabel('Tax type of the delivery fee').selectOption('B');
  await panel.getByLabel('Send every sale and credit note to KRA eTIMS').check();
  await panel.getByRole('button', { name: 'Save eTIMS settings' }).click();
  await page.getByText('eTIMS settings saved.').waitFor();
  const saved = await engine.get('/api/etims/settings');
  assert.equal(saved.json.enabled, true);
  assert.equal(saved.json.tin, 'P051234567X');

  const gas = await addItem(engine);
  const sale = await engine.post('/api/sale', { customer_name: 'Amina', payment_method: 'Cash',
    lines: [{ cylinder_id: gas, qty: 1 }] });
  assert.equal(sale.status, 200, sale.text);
  assert.match(sale.json.escpos, /eTIMS pending/);

  online = true;
  let queue;
  for (let i = 0; i < 200; i += 1) {
    queue = (await engine.get('/api/etims/queue')).json;
    if (queue.accepted === 1) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(queue.accepted, 1, JSON.stringify(queue));
  const reprint = await engine.get(`/api/sale?ref=${sale.json.sale_ref}`);
  assert.match(reprint.json.escpos, /KRA receipt no\.:\s+701\/701/);
  assert.doesNotMatch(reprint.json.escpos, /eTIMS pending/);

  await panel.getByRole('button', { name: 'Refresh' }).click();
  await panel.locator('.etims-row.etims-accepted', { hasText: sale.json.sale_ref }).waitFor();
  await page.close();
});
