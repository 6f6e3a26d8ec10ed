// About this workstation: the engine's identity, and the address a rider's
// phone opens, as a link and as a QR code that a scanner reads back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, DESK, PHONE } from './support/browser.mjs';
import { openScreen } from './support/depot.mjs';

const fx = depotFixture();
const NO_NETWORK_NOTE = 'No Wi-Fi or network address found.';

// What a phone's camera would read from the code on screen.
async function scanQr(page) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tovani-qr-')), 'qr.png');
  try {
    await page.locator('.qr-frame').screenshot({ path: file });
    return execFileSync('zbarimg', ['--raw', '-q', file], { encoding: 'utf8' }).trim();
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

function isLoopback(url) {
  return new URL(url).hostname.startsWith('127.');
}

test('the screen shows the machine id, and the phone address as a link and a QR code that scans back to it', async () => {
  const { engine, browser } = fx;
  const info = (await engine.get('/api/tovani/info')).json;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'about');
  await page.locator('.machine-id', { hasText: info.machineId }).waitFor();
  assert.match(info.machineId, /^TVM-[0-9A-F]{12}$/);
  await page.getByText(`Version ${info.version}`, { exact: false }).waitFor();

  const link = page.locator('.phone-url a');
  assert.equal(await link.getAttribute('href'), info.lanPhoneURL);
  assert.equal(await link.textContent(), info.lanPhoneURL);
  const qr = await page.locator('svg.qr').boundingBox();
  assert.ok(qr.width >= 150 && qr.height >= 150, `QR drawn at ${qr.width}x${qr.height}`);
  assert.equal(await scanQr(page), info.lanPhoneURL);
  assert.equal(await page.getByText(NO_NETWORK_NOTE).isVisible(), isLoopback(info.lanPhoneURL));
  await snap(page, 'about');
  assert.deepEqual(browser.problems, []);
});

// The engine's own answer depends on this machine's network, so both
// situations are shown by changing that one member of its real answer.
for (const [situation, url, noted] of [
  ['no network address was found', 'http://127.0.0.1:19028/', true],
  ['the workstation is on the depot Wi-Fi', 'http://192.168.1.20:19028/', false],
]) {
  test(`when ${situation}, the note says whether phones can reach the address`, async () => {
    const { engine, browser } = fx;
    const page = await browser.newPage(DESK);
    await page.route('**/api/tovani/info', async (route) => {
      const res = await route.fetch();
      const json = await res.json();
      await route.fulfill({ response: res, json: { ...json, lanPhoneURL: url } });
    });
    try {
      await openScreen(page, engine, 'about');
      await page.locator('.phone-url a', { hasText: url }).waitFor();
      assert.equal(await page.getByText(NO_NETWORK_NOTE).isVisible(), noted);
      assert.equal(await scanQr(page), url);
      if (noted) await snap(page, 'about-no-network');
    } finally {
      await page.unroute('**/api/tovani/info');
    await page.unroute('**/api/tovani/lan-address');
    }
    assert.deepEqual(browser.problems, []);
  });
}

test('on the phone the drawer leads to the screen, which fits the width', async () => {
  const { engine, browser } = fx;
  const info = (await engine.get('/api/tovani/info')).json;
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'dashboard');
  await page.getByRole('button', { name: 'More' }).click();
  await page.getByRole('navigation', { name: 'Screens' }).getByRole('link', { name: 'About this workstation' }).click();
  await page.locator('#view[data-screen=about] .machine-id', { hasText: info.machineId }).waitFor();
  assert.equal(await horizontalOverflow(page), 0);
  const qr = await page.locator('svg.qr').boundingBox();
  assert.ok(qr.x >= 0 && qr.x + qr.width <= PHONE.width, 'the QR code runs off the screen');
  await snap(page, 'about');
  assert.deepEqual(browser.problems, []);
});

// A workstation with two addresses: the engine's real one, and one it
// does not have, shown first as if it were the best. The owner picks the
// real one and the link and the code follow; a pick the engine does not
// know is refused and the choice stays as it was.
test('with several addresses the owner picks the one phones use', async (t) => {
  const { engine, browser } = fx;
  const real = ((await engine.get('/api/tovani/lan-address')).json.lanAddresses || [])[0];
  if (!real) return t.skip('this machine has no network address');
  const port = new URL((await engine.get('/api/tovani/info')).json.lanPhoneURL).port;
  const other = { address: '10.99.0.7', interface: 'wlan9', defaultRoute: true };
  const realUrl = `http://${real.address}:${port}/`;
  const page = await browser.newPage(DESK);
  const chosen = async () => (await engine.get('/api/tovani/lan-address')).json.lanAddressChosen === real.address;
  await page.route('**/api/tovani/info', async (route) => {
    const res = await route.fetch();
    const json = await res.json();
    await route.fulfill({ response: res, json: {
      ...json, lanPhoneURL: await chosen() ? json.lanPhoneURL : `http://${other.address}:${port}/`,
    } });
  });
  await page.route('**/api/tovani/lan-address', async (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    const res = await route.fetch();
    const json = await res.json();
    return route.fulfill({ response: res, json: { ...json, lanAddresses: [other, real] } });
  });
  try {
    await openScreen(page, engine, 'about');
    const pick = page.getByLabel('Address phones use');
    await page.locator('.phone-url a', { hasText: other.address }).waitFor();
    assert.equal(await pick.inputValue(), other.address);
    assert.deepEqual(await pick.locator('option').allTextContents(),
      [`${other.address} (wlan9, default route)`, `${real.address} (${real.interface}${real.defaultRoute ? ', default route' : ''})`]);

    await pick.selectOption(real.address);
    await page.locator('.toast', { hasText: `Phones now open ${realUrl}` }).waitFor();
    await page.locator('.phone-url a', { hasText: realUrl }).waitFor();
    assert.equal(await scanQr(page), realUrl);
    assert.equal((await engine.get('/api/tovani/sync/ping')).json.lanPhoneURL, realUrl);
    await snap(page, 'about-address-picked');

    // The engine has no such address: refused, and the pick goes back.
    await pick.selectOption(other.address);
    await page.getByText("That address is not one of this workstation's network addresses.").waitFor();
    assert.equal(await pick.inputValue(), real.address);
    assert.equal((await engine.get('/api/tovani/sync/ping')).json.lanPhoneURL, realUrl);
  } finally {
    await page.unroute('**/api/tovani/info');
    await engine.post('/api/tovani/lan-address', { address: '' });
  }
  assert.deepEqual(browser.problems, []);
});
