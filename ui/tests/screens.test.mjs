// Every screen at the counter's size and a rider's phone: screenshots as
// artefacts, no sideways scrolling on the phone, no errors in the console.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, contrast, cutChoices, DESK, PHONE } from './support/browser.mjs';
import { addItem, addRider, openScreen, sell } from './support/depot.mjs';

const SCREENS = ['dashboard', 'sale', 'shift', 'orders', 'catalogue', 'riders', 'empties', 'refills', 'reports', 'mpesa', 'settings', 'integrations'];

const fx = depotFixture(async (engine) => {
  // A depot in use, with long names that a narrow screen has to wrap.
  const gas = await addItem(engine);
  const water = await addItem(engine, { sku: 'AQ-20', brand_name: 'Aqua Pure Mineral Water 20L Refillable Bottle', category: 'Water 20L', refill_price: 250, outright_price: 900, deposit_value: 500, full_stock: 6, empty_stock: 10 });
  await addItem(engine, { sku: 'REG-1', brand_name: 'Gas Regulator', category: 'Accessory', refill_price: 850, outright_price: 850, deposit_value: 0, full_stock: 4, empty_stock: 0 });
  const rider = await addRider(engine);
  await addRider(engine, { full_name: 'Peter Otieno Onyango Wekesa', phone: '0722000222', bike_plate: '', route_zone: 'Lavington, Kileleshwa & Upper Hill' });
  await sell(engine, { cylinder_id: gas, qty: 2, empties_returned: 1, customer_name: 'Mary Wanjiku', customer_phone: '0712345678', estate_address: 'Kilimani, Argwings Kodhek Road, Block C, House 14', rider_id: rider, payment_method: 'Cash' });
  await sell(engine, { cylinder_id: water, qty: 3, sale_type: 'Credit Empty', customer_name: 'Ali Hassan', customer_phone: '0733111222', estate_address: 'Lavington Green', rider_id: rider, payment_method: 'M-Pesa', mpesa_ref: 'SJK801001A' });
  await sell(engine, { cylinder_id: gas, qty: 1, payment_method: 'Cash' });
  await engine.post('/api/refill-batch', { cylinder_id: gas, qty_refilled: 6, unit_cost: 950, supplier_name: 'Total Kenya Bottling Plant, Nairobi South' });
});

for (const [size, viewport] of [['counter', DESK], ['phone', PHONE]]) {
  test(`every screen on the ${size} (${viewport.width}x${viewport.height}) fits the width and logs no errors`, async () => {
    const { engine, browser } = fx;
    const page = await browser.newPage(viewport);
    for (const screen of SCREENS) {
      await openScreen(page, engine, screen);
      if (screen === 'reports') await page.locator('.report-paper .gw-paper').waitFor();
      await snap(page, `screen-${screen}`);
      assert.equal(await horizontalOverflow(page), 0, `${screen} scrolls sideways at ${viewport.width} px`);
      // An item name of 45 letters cannot fit a phone's box: it is written in full beneath it.
      const tooLong = viewport === PHONE && screen === 'refills' ? ['cylinder_id: Aqua Pure Mineral Water 20L Refillable Bottle'] : [];
      assert.deepEqual(await cutChoices(page), tooLong, `${screen} cuts a drop-down's text at ${viewport.width} px`);
    }
    assert.deepEqual(browser.problems, []);
  });
}

test('on the phone the menu reaches every screen and the new-sale form fits after a sale', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'dashboard');
  await page.getByRole('button', { name: 'More' }).click();
  await page.getByRole('navigation', { name: 'Screens' }).getByRole('link', { name: 'Empties ledger' }).click();
  await page.locator('#view[data-screen=empties]').waitFor();
  await page.getByRole('heading', { name: 'Empties ledger' }).waitFor();

  await page.getByRole('navigation', { name: 'Quick screens' }).getByRole('link', { name: 'New sale' }).click();
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('regul');
  await page.keyboard.press('Enter');
  // Accessories cannot take another sale type.
  assert.equal(await page.getByRole('radio', { name: 'Refill Exchange' }).isDisabled(), true);
  await page.getByText('Sold as \u201cAccessory\u201d', { exact: false }).waitFor();
  await page.getByRole('radio', { name: 'Cash' }).check();
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/Sale recorded/).waitFor();
  await snap(page, 'sale-recorded-phone');
  assert.equal(await horizontalOverflow(page), 0);
  assert.equal((await engine.state()).deliveries[0].sale_type, 'Accessory');
  assert.deepEqual(browser.problems, []);
});

// Whether the engine light is wholly inside the window and not covered.
async function lightInSight(page) {
  return page.locator('.connection', { hasText: 'Connected to depot engine' }).evaluate((el) => {
    const box = el.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.top >= 0 && box.bottom <= window.innerHeight && el.contains(top);
  });
}

test('the engine light stays in sight beside every screen link: the desk sidebar, and the menu at 200 % zoom', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'sale');
  assert.equal(await lightInSight(page), true, 'the sidebar clips the engine light at 1380 x 860');
  // Every screen's link is there without scrolling on the desk.
  const last = await page.getByRole('navigation', { name: 'Screens' }).getByRole('link').last().boundingBox();
  assert.ok(last.y + last.height <= DESK.height, `the last screen link ends at ${last.y + last.height} px`);
  // 200 % zoom of the desk window: the menu opens as a drawer that scrolls its links.
  await page.setViewportSize({ width: DESK.width / 2, height: DESK.height / 2 });
  await page.getByRole('button', { name: 'Open menu' }).click();
  await page.waitForFunction(() => document.querySelector('.sidebar').getBoundingClientRect().left === 0); // slid in
  assert.equal(await lightInSight(page), true, 'the menu hides the engine light at 200 % zoom');
  await page.getByRole('navigation', { name: 'Screens' }).getByRole('link', { name: 'About this workstation' }).click();
  await page.locator('#view[data-screen=about]').waitFor();
  assert.deepEqual(browser.problems, []);
});

test('F2 opens a new sale from any screen', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'catalogue');
  await page.keyboard.press('F2');
  await page.locator('#view[data-screen=sale]').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('name')), 'item');
});

test('primary buttons, hints and chart labels stay legible whatever the brand colour', async () => {
  const { engine, browser } = fx;
  for (const brand of ['#0891b2', '#facc15', '#1e3a8a']) {
    assert.equal((await engine.post('/api/settings', { brand_color: brand })).status, 200);
    for (const viewport of [DESK, PHONE]) {
      const page = await browser.newPage(viewport);
      await openScreen(page, engine, 'dashboard');
      await page.locator('.chart-label').first().waitFor();
      const look = await page.evaluate(() => {
        const style = (el) => getComputedStyle(el);
        const button = document.querySelector('.btn-primary:not([hidden])');
        const hint = Object.assign(document.createElement('p'), { className: 'hint', textContent: 'hint' });
        document.querySelector('#view').appendChild(hint);
        const labels = [...document.querySelectorAll('.chart-label, .chart-sub')].map((t) => parseFloat(style(t).fontSize) * t.getScreenCTM().a);
        return {
          text: style(button).color, background: style(button).backgroundColor,
          hint: style(hint).color, page: style(document.body).backgroundColor, smallest: Math.min(...labels),
        };
      });
      const where = `${brand} at ${viewport.width} px`;
      assert.ok(contrast(look.text, look.background) >= 4.5, `primary button ${look.text} on ${look.background}, ${where}`);
      assert.ok(contrast(look.hint, look.page) >= 4.5, `hint ${look.hint} on ${look.page}, ${where}`);
      assert.ok(look.smallest >= 11, `chart label of ${look.smallest.toFixed(1)} px, ${where}`);
    }
  }
  assert.deepEqual(browser.problems, []);
});
