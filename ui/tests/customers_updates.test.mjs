// The customers directory at the counter, and the update banner when the
// vendor service offers a newer, verified version.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import crypto from 'node:crypto';
import { startEngine } from './support/engine.mjs';
import { openBrowser, snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

// The test's own release signing key: the engine is given its public half.
const releaseKey = crypto.generateKeyPairSync('ed25519');
const releaseKeyHex = releaseKey.publicKey.export({ format: 'der', type: 'spki' }).subarray(-32).toString('hex');

// A fake vendor service on loopback offering version 1.3.0, signed.
function fakeVendor() {
  const program = Buffer.from('#!/bin/sh\necho new engine\n');
  const sha256 = crypto.createHash('sha256').update(program).digest('hex');
  const signed = `TOVANI-UPDATE-1\ntovani-gas-water\n1.3.0\nlinux64\n${sha256}\n`;
  const signature = crypto.sign(null, Buffer.from(signed), releaseKey.privateKey).toString('base64');
  const server = http.createServer((req, res) => {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    const base = `http://127.0.0.1:${server.address().port}`;
    if (pathname === '/api/suite/tovani-gas-water/update-manifest') {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ latest_version: '1.3.0', release_notes: 'Faster slips', binary_update_url: `${base}/engine.bin`,
        binary_sha256: sha256, binary_signature: signature }));
    } else if (pathname === '/engine.bin') {
      res.end(program);
    } else {
      res.statusCode = 404;
      res.end('{}');
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let vendor;
let engine;
let browser;
before(async () => {
  vendor = await fakeVendor();
  engine = await startEngine({ env: { TOVANI_API_BASE: `http://127.0.0.1:${vendor.address().port}`, TOVANI_UPDATE_KEY: releaseKeyHex } });
  browser = await openBrowser();
  await addItem(engine);
});
after(async () => {
  await browser?.close();
  await engine?.stop();
  vendor?.close();
});

test('a customer saved at the counter is found by phone in the next sale and listed under Customers', async () => {
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  const form = page.locator('#sale-form');
  await form.getByLabel('Phone').fill('0733 445566');
  await form.getByLabel('Name').fill('Mama Wanjiku');
  await form.getByLabel('Estate / address').fill('Roysambu');
  const save = form.locator('[data-action=save-customer]');
  await save.click();
  await page.getByText('Mama Wanjiku saved to customers.').waitFor();
  await save.waitFor({ state: 'hidden' });
  const saved = (await engine.get('/api/tovani/customers')).json.customers;
  assert.deepEqual(saved.map((c) => [c.name, c.phone, c.address]), [['Mama Wanjiku', '0733 445566', 'Roysambu']]);

  // The next sale, on a fresh page: no order was recorded, so only the
  // directory knows her. The half-typed sale is kept as a draft, so clear it.
  await page.reload();
  await openScreen(page, engine, 'sale');
  await page.getByRole('button', { name: 'Clear this sale' }).click();
  assert.equal(await form.getByLabel('Phone').inputValue(), '');
  await form.getByLabel('Phone').pressSequentially('445566');
  await page.getByRole('option', { name: /Mama Wanjiku/ }).click();
  assert.equal(await form.getByLabel('Name').inputValue(), 'Mama Wanjiku');
  assert.equal(await form.getByLabel('Estate / address').inputValue(), 'Roysambu');
  await snap(page, 'sale-directory-recall');

  await openScreen(page, engine, 'customers');
  await page.locator('.customer-list').getByText('Mama Wanjiku').waitFor();
  await page.getByLabel('Search customers').fill('0700');
  await page.getByText('No customer matches').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('an update offered by the vendor shows the restart banner', async () => {
  // The first background check runs 1.2 s after start; wait for its download.
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline && !(await engine.get('/api/tovani/info')).json.update.readyToRestart) {
    await new Promise((r) => setTimeout(r, 200));
  }
  const page = await browser.newPage();
  await openScreen(page, engine, 'dashboard');
  const banner = page.locator('[data-banner=update]');
  await banner.getByRole('button', { name: 'Restart to update to v1.3.0' }).waitFor();
  await snap(page, 'update-banner');
});
