// The owner's M-Pesa reconciliation in the browser: the till's statement
// imported from a file, a "code to follow" settled from the offered match,
// the payment nobody recorded explained; the engine's lists then agree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const fx = depotFixture(async (engine, f) => { f.item = await addItem(engine); });

async function sale(engine, body) {
  const res = await engine.post('/api/sale', { workstation: 'Till 1', payment_method: 'M-Pesa', ...body });
  assert.equal(res.status, 200, res.text);
  return res.json;
}

// A stamp a few seconds after `stamp` ("yyyy-mm-dd hh:nn:ss"), in the same local form.
function later(stamp, seconds) {
  const [d, t] = stamp.split(' ');
  const at = new Date(`${d}T${t}`);
  at.setSeconds(at.getSeconds() + seconds);
  const p = (n) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${p(at.getMonth() + 1)}-${p(at.getDate())} ${p(at.getHours())}:${p(at.getMinutes())}:${p(at.getSeconds())}`;
}

test('the owner imports the statement, settles a code to follow from its match and explains the payment nobody recorded', async () => {
  const { engine, browser } = fx;
  const coded = await sale(engine, { mpesa_ref: 'RKA0000001', lines: [{ cylinder_id: fx.item, qty: 1 }] });
  const toFollow = await sale(engine, { mpesa_to_follow: true, lines: [{ cylinder_id: fx.item, qty: 2 }] });
  const day = coded.created_at.slice(0, 10);
  const csv = [
    'M-PESA STATEMENT',
    'Organization Name:,TOVANI GAS DEPOT',
    '',
    'Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn,Balance,Other Party Info',
    `RKA0000001,${later(coded.created_at, 20)},"Pay Bill Online from 2547******101, Acc. 1",Completed,"1,250.00",,"1,250.00",2547******101 - Ann`,
    `RKA0000002,${later(toFollow.created_at, 90)},"Pay Bill Online from 2547******102, Acc. 2",Completed,"2,500.00",,"3,750.00",2547******102 - Ben`,
    `RKA0000003,${later(coded.created_at, 600)},"Pay Bill Online from 2547******103",Completed,300.00,,"4,050.00",2547******103 - Cy`,
    `RKW0000001,${later(coded.created_at, 700)},Business Payment to Bank,Completed,,"4,000.00",50.00,`,
    '', '',
  ].join('\r\n');

  const page = await browser.newPage();
  await openScreen(page, engine, 'mpesa');
  await page.getByLabel('From', { exact: true }).fill(day);
  await page.getByLabel('To', { exact: true }).fill(day);
  await page.getByLabel('Statement file').setInputFiles({ name: 'statement.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.getByRole('button', { name: 'Import statement' }).click();
  await page.getByText('Imported 3 payment(s); 0 already imported; 1 line(s) not a payment in.').waitFor();

  // The code to follow is offered the payment of its amount, not applied.
  const offers = page.getByRole('region', { name: 'Suggested matches' });
  const offer = offers.locator('tr.suggested-row');
  await offer.waitFor();
  assert.match(await offer.innerText(), new RegExp(`${toFollow.sale_ref}[\\s\\S]*to follow[\\s\\S]*RKA0000002`));
  assert.equal((await engine.get(`/api/sale?ref=${toFollow.sale_ref}`)).json.mpesa_status, 'to_follow');
  await snap(page, 'mpesa-offers');
  await offer.getByRole('button', { name: 'Settle' }).click();
  await offers.getByText('Nothing to offer.').waitFor();

  const unrecorded = page.getByRole('region', { name: 'Paid but not recorded' });
  await unrecorded.locator('tr.unrecorded-row', { hasText: 'RKA0000003' }).getByRole('button', { name: 'Explain' }).click();
  await unrecorded.getByLabel('Reason').fill('Deposit for tomorrow\u2019s delivery');
  await unrecorded.getByRole('button', { name: 'Save reason' }).click();
  await unrecorded.getByText('Every payment on the statement is in a sale.').waitFor();
  await page.getByRole('region', { name: 'Explained' }).getByText('Deposit for tomorrow\u2019s delivery').waitFor();

  const lists = (await engine.get(`/api/mpesa/reconciliation?from=${day}&to=${day}`)).json;
  assert.deepEqual(lists.matched.map((i) => i.receipt).sort(), ['RKA0000001', 'RKA0000002']);
  assert.equal(lists.unrecorded.length + lists.missing.length + lists.suggested.length, 0);
  assert.equal(lists.explained[0].receipt, 'RKA0000003');
  const settled = (await engine.get(`/api/sale?ref=${toFollow.sale_ref}`)).json;
  assert.equal(settled.mpesa_status, 'settled');
  assert.equal(settled.mpesa_ref, 'RKA0000002');
  await snap(page, 'mpesa-done');
});
