// Integrations from the clerk's side: mSpace set up on the Integrations
// screen sends a sale's slip text and logs it, and an M-Pesa prompt paid on
// the customer's phone fills the sale's payment before it is recorded. The
// outside services are one small fake on 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startEngine } from './support/engine.mjs';
import { openBrowser, PHONE, horizontalOverflow, snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

// The fake answers by path; every request is kept for the test to check.
function fakeProviders() {
  const calls = [];
  let verifies = 0;
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      calls.push({ method: req.method, path: req.url, headers: req.headers, body });
      const reply = (obj) => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(obj));
      };
      if (req.url === '/mspace') return reply({ message: [{ recipient: '254712345678', status: 111 }] });
      if (req.url === '/api.paystack.co/charge') return reply({ status: true, data: { status: 'send_otp' } });
      if (req.url.startsWith('/api.paystack.co/transaction/verify/')) {
        // Pending on the first two polls, paid from the third.
        verifies += 1;
        const paid = verifies > 2;
        return reply({ status: true, data: { status: paid ? 'success' : 'pending', amount: 125000, gateway_response: paid ? 'Approved' : 'Pending' } });
      }
      res.writeHead(404);
      res.end();
    });
  });
  return {
    calls,
    get verifies() { return verifies; },
    start: () => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`))),
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

const fake = fakeProviders();
const fx = {};
before(async () => {
  const base = await fake.start();
  fx.engine = await startEngine({ env: { TOVANI_PROVIDER_BASE: base, TOVANI_MSPACE_URL: `${base}/mspace` } });
  fx.browser = await openBrowser();
  await addItem(fx.engine);
});
after(async () => {
  await fx.browser?.close();
  await fx.engine?.stop();
  await fake.stop();
});

async function startSale(page, phone) {
  await openScreen(page, fx.engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('13kg');
  await page.keyboard.press('Enter');
  await page.getByLabel('Phone', { exact: true }).fill(phone);
}

test('mSpace set up on the Integrations screen texts a sale\u2019s slip and its dispatch notice to the customer, and the sends are in the SMS log', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'integrations');
  const sms = page.locator('#int-sms');
  await sms.getByLabel('mSpace username').fill('depotuser');
  await sms.getByLabel('mSpace secret key', { exact: true }).fill('mspace-secret-123456');
  await sms.getByLabel('Sender ID').fill('TOVANI');
  await sms.getByRole('button', { name: 'Save SMS settings' }).click();
  // Saved, and never shown back: only its mask.
  await sms.getByText('Saved', { exact: true }).waitFor();
  assert.equal(await sms.getByLabel('mSpace secret key', { exact: true }).inputValue(), '');
  assert.ok(!(await page.content()).includes('mspace-secret-123456'));

  await startSale(page, '0712345678');
  await page.keyboard.press('Alt+C');
  await page.getByRole('button', { name: 'Record sale' }).click();
  const slip = page.locator('.slip-panel');
  const orderNo = (await slip.locator('.success-banner strong').innerText()).replace('Sale recorded \u00b7 ', '');
  await slip.getByRole('button', { name: 'Send SMS' }).click();
  await page.locator('.toast', { hasText: 'MSpace Bulk SMS v2 dispatched: 1/1' }).waitFor();

  const sent = fake.calls.find((c) => c.path === '/mspace');
  assert.equal(sent.headers.apikey, 'mspace-secret-123456');
  const body = JSON.parse(sent.body);
  assert.deepEqual([body.username, body.senderId, body.recipient], ['depotuser', 'TOVANI', '0712345678']);
  assert.match(body.message, new RegExp(`${orderNo} 1 x K-Gas 13kg, KES 1,250\\.00`));

  // Sending the order out with a rider offers the customer a notice.
  await openScreen(page, engine, 'orders');
  await page.getByLabel(`Status of ${orderNo}`).selectOption('Dispatched');
  // A counter sale sent out changes meaning, so the screen asks first.
  await page.getByRole('button', { name: 'Change to Dispatched' }).click();
  const notice = page.getByRole('dialog', { name: 'Delivery notice' });
  await notice.getByRole('button', { name: 'Send SMS' }).click();
  await notice.waitFor({ state: 'detached' });
  const dispatched = JSON.parse(fake.calls.filter((c) => c.path === '/mspace')[1].body);
  assert.match(dispatched.message, new RegExp(`your order ${orderNo} \\(1 x K-Gas 13kg\\) is on its way`));

  await openScreen(page, engine, 'integrations');
  const log = page.locator('#int-sms-log tbody tr');
  await log.first().waitFor();
  assert.equal(await log.count(), 2);
  assert.match(await log.last().innerText(), /MSpace Bulk SMS v2[\s\S]*1[\s\S]*Sent \(111\)[\s\S]*1\/1 message\(s\) accepted/);

  // A provider the depot uses but the engine lacks is asked for as a ticket.
  await page.locator('#int-sms').getByRole('button', { name: 'My provider is not listed' }).click();
  const ask = page.getByRole('dialog', { name: 'Request another SMS provider' });
  await ask.getByLabel('Provider name').fill('Celcom Africa');
  await ask.getByLabel('Country').fill('Kenya');
  await ask.getByRole('button', { name: 'Send request' }).click();
  await ask.waitFor({ state: 'detached' });
  const ticket = (await engine.get('/api/tovani/info')).json.tickets[0];
  assert.equal(ticket.subject, '[PROVIDER REQUEST] SMS: Celcom Africa (Kenya)');

  // Clearing the key removes it from the engine.
  await page.locator('#int-sms').getByRole('button', { name: 'Clear the saved mspace secret key' }).click();
  await page.locator('#int-sms').getByText('Not set', { exact: true }).waitFor();
  assert.equal((await engine.get('/api/tovani/info')).json.integrations.mspaceApiKeyConfigured, false);

  await page.setViewportSize(PHONE);
  assert.ok(await horizontalOverflow(page) <= 0, 'the Integrations screen scrolls sideways at phone width');
  await snap(page, 'integrations');
  assert.deepEqual(browser.problems, []);
});

test('a requested M-Pesa payment, confirmed on the third poll, is recorded with its reference', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'integrations');
  const payments = page.locator('#int-payments');
  await payments.getByLabel('Paystack secret key').fill('sk_test_0123456789abcdef');
  await payments.getByRole('button', { name: 'Save payment keys' }).click();
  await payments.getByText('Saved', { exact: true }).waitFor();

  await startSale(page, '0712 345 678');
  await page.getByRole('button', { name: 'Request M-Pesa payment' }).click();
  const dialog = page.getByRole('dialog', { name: 'M-Pesa payment' });
  await dialog.getByText(/^\d:\d\d left$/).waitFor();
  await dialog.waitFor({ state: 'detached', timeout: 20000 });
  assert.equal(fake.verifies, 3);

  const charge = JSON.parse(fake.calls.find((c) => c.path === '/api.paystack.co/charge').body);
  assert.equal(charge.amount, 125000);
  assert.equal(charge.mobile_money.phone, '+254712345678');
  // The gateway's reference in the depot's form: letters and digits only.
  assert.equal(await page.getByLabel('M-Pesa code').inputValue(), charge.reference.replace(/_/g, '').toUpperCase());

  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel .success-banner').waitFor();
  const sale = (await engine.state()).deliveries[0];
  assert.equal(sale.payment_method, 'M-Pesa');
  assert.equal(sale.mpesa_ref, charge.reference.replace(/_/g, ''));
  assert.deepEqual(browser.problems, []);
});

// What the scan finds depends on the machine, so its answer is set here.
test('a scan that finds no printer says so plainly and how to add one', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  const answers = [
    { printers: [], modems: [], toast: 'Found no printers and no modems.', note: true },
    { printers: [{ name: 'EPSON_TM_T20', port: 'usb://EPSON/TM-T20', isDefault: true, status: 'Ready' }], modems: [],
      toast: 'Found 1 printer and no modems.', note: false },
  ];
  let answer = answers[0];
  await page.route('**/api/tovani/hardware/scan', (route) => route.fulfill({
    json: { ok: true, scannedAt: '2026-12-14 09:00:00', printers: answer.printers, modems: answer.modems } }));
  try {
    await openScreen(page, engine, 'integrations');
    const card = page.locator('#int-hardware');
    const note = card.getByText('No printer is attached to this workstation.');
    for (const a of answers) {
      answer = a;
      await card.getByRole('button', { name: 'Scan connected hardware' }).click();
      await page.locator('.toast', { hasText: a.toast }).waitFor();
      assert.equal(await note.isVisible(), a.note, a.toast);
      if (a.note) {
        await card.getByText('add it to the computer\u2019s printers (the system', { exact: false }).waitFor();
        // A test print or the drawer with nothing attached: said at once, and it stays.
        const sent = [];
        page.on('request', (r) => { if (r.url().includes('/api/tovani/hardware/print')) sent.push(r.url()); });
        for (const button of ['Test print', 'Open cash drawer']) {
          await card.getByRole('button', { name: button }).click();
          await card.getByText('No printer is attached to this workstation, so nothing was sent.').waitFor();
        }
        assert.deepEqual(sent, []);
        await snap(page, 'hardware-no-printer');
      }
    }
  } finally {
    await page.unroute('**/api/tovani/hardware/scan');
  }
  assert.deepEqual(browser.problems, []);
});
