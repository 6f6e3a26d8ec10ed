// The engine's door: a web page from anywhere else that the clerk happens to
// open cannot record sales through the clerk's browser, a request naming a
// foreign host is refused, and the interface itself works on the addresses
// the engine is opened by (this computer, and the depot network for phones).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import os from 'node:os';
import { depotFixture } from './support/fixture.mjs';
import { addItem } from './support/depot.mjs';

const fx = depotFixture(async (engine, f) => {
  f.item = await addItem(engine);
});

// The sale a hostile page tries to slip in, as the JSON the engine reads.
const saleFor = (item) => ({ cylinder_id: item, qty: 1, payment_method: 'Cash', customer_name: 'Not a customer' });

// A text/plain form sends "name=value": a name ending in an open string and
// a value closing it makes the whole body one JSON object.
function formPage(target, sale) {
  const json = JSON.stringify({ ...sale, pad: '' });
  const name = json.slice(0, -2);
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/'/g, '&#39;');
  return `<!DOCTYPE html><form method="POST" action="${target}" enctype="text/plain">` +
    `<input type="hidden" name='${esc(name)}' value='"}'></form><script>document.forms[0].submit()</script>`;
}

function fetchPage(target, sale) {
  return `<!DOCTYPE html><script>window.sent = fetch(${JSON.stringify(target)}, {method: 'POST', mode: 'no-cors', ` +
    `headers: {'Content-Type': 'text/plain'}, body: ${JSON.stringify(JSON.stringify(sale))}}).then(() => 'answered', (e) => String(e));</script>`;
}

// Another web site on this computer: a tiny server on another port.
const site = { server: null, url: '', pages: {} };
before(async () => {
  site.server = http.createServer((req, res) => {
    // Anything else (the browser's favicon request) gets an empty answer,
    // not an error that would show in the console.
    const body = site.pages[req.url];
    res.writeHead(body ? 200 : 204, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(body || '');
  });
  await new Promise((r) => site.server.listen(0, '127.0.0.1', r));
  site.url = `http://127.0.0.1:${site.server.address().port}`;
});
after(() => new Promise((r) => site.server.close(r)));

// One request with a chosen Host header, straight to the engine's socket.
function rawRequest(engineUrl, { method, path, host, body }) {
  const { hostname, port } = new URL(engineUrl);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, method, path, headers: { Host: host, 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body || undefined);
  });
}

async function deliveryCount(engine) {
  return (await engine.state()).deliveries.length;
}

test('a page from another site cannot record a sale through the browser, though the same body from a client is stored', async () => {
  const { engine, browser, item } = fx;
  const target = `${engine.url}api/delivery`;
  const sale = saleFor(item);
  site.pages['/form'] = formPage(target, sale);
  site.pages['/fetch'] = fetchPage(target, sale);
  const page = await browser.newPage();
  const before = await deliveryCount(engine);

  for (const attack of ['/form', '/fetch']) {
    const answer = page.waitForResponse((r) => r.url() === target);
    await page.goto(`${site.url}${attack}`);
    assert.equal((await answer).status(), 403, `${attack} was not refused`);
    if (attack === '/fetch') assert.equal(await page.evaluate(() => window.sent), 'answered');
  }
  assert.equal(await deliveryCount(engine), before, 'a sale from another site was stored');

  // The body itself is a valid sale: sent by a client that is no web page
  // (no Origin), exactly as the form's browser would, it is recorded.
  const plain = await fetch(target, { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: `${JSON.stringify({ ...sale, pad: '=' })}\r\n` });
  assert.equal(plain.status, 200, await plain.text());
  assert.equal(await deliveryCount(engine), before + 1);
});

test('the Host header decides: a foreign name is refused, this machine\'s names are served', async () => {
  const { engine, item } = fx;
  const port = new URL(engine.url).port;
  const sale = JSON.stringify(saleFor(item));
  for (const [host, method, path, status] of [
    [`evil.example:${port}`, 'GET', '/api/state', 403],
    [`evil.example:${port}`, 'POST', '/api/delivery', 403],
    [`localhost:${port}`, 'GET', '/api/state', 200],
    [`${os.hostname()}:${port}`, 'GET', '/api/state', 200],
  ]) {
    const before = await deliveryCount(engine);
    const res = await rawRequest(engine.url, { method, path, host, body: method === 'POST' ? sale : '' });
    assert.equal(res.status, status, `${method} ${path} as ${host}: ${res.text}`);
    if (status === 403) {
      const json = JSON.parse(res.text);
      assert.equal(json.ok, false);
      assert.ok(json.error, 'the refusal says why');
      assert.equal(await deliveryCount(engine), before);
    }
  }
});

// The machine's own network address, as a phone on the depot Wi-Fi uses it.
function ownNetworkAddress() {
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list || []) if (a.family === 'IPv4' && !a.internal) return a.address;
  }
  return null;
}

for (const [where, base] of [
  ['this computer (127.0.0.1)', () => fx.engine.url],
  ['the machine\'s network address', () => {
    const address = ownNetworkAddress();
    return address ? `http://${address}:${new URL(fx.engine.url).port}/` : null;
  }],
]) {
  test(`the interface records a sale when opened on ${where}`, async (t) => {
    const { engine, browser } = fx;
    const url = base();
    if (!url) {
      t.skip('this machine has no network address besides loopback');
      return;
    }
    const page = await browser.newPage();
    const before = await deliveryCount(engine);
    await page.goto(`${url}#/sale`);
    await page.locator('.connection', { hasText: 'Connected to depot engine' }).waitFor();
    await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
    await page.keyboard.press('Enter');
    await page.getByRole('combobox', { name: 'Name' }).fill(`Counter sale on ${new URL(url).hostname}`);
    await page.getByRole('radio', { name: 'Cash' }).check();
    await page.getByRole('button', { name: 'Record sale' }).click();
    await page.locator('.slip-panel').getByText(/Sale recorded/).waitFor();
    const deliveries = (await engine.state()).deliveries;
    assert.equal(deliveries.length, before + 1);
    assert.equal(deliveries[0].customer_name, `Counter sale on ${new URL(url).hostname}`);
    // The alert list loads there too.
    assert.equal((await page.evaluate(() => fetch('/api/tovani/info').then((r) => r.status))), 200);
    assert.deepEqual(browser.problems.filter((p) => !p.includes('status of 403')), []);
  });
}
