// The alert centre: the bell counts notices the clerk has not opened yet,
// remembers what was opened across visits, and the panel lists every notice
// with its kind and sends a test notice through the engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap, horizontalOverflow, DESK, PHONE } from './support/browser.mjs';
import { openScreen } from './support/depot.mjs';

const fx = depotFixture();

async function raise(engine, notice) {
  const res = await engine.post('/api/tovani/notify', notice);
  assert.equal(res.status, 200, res.text);
}

const bell = (page) => page.getByRole('button', { name: /^Alerts/ });
const panel = (page) => page.getByRole('dialog', { name: 'Alerts' });

// The figures reload pulls the alert list with them.
async function reloadFigures(page) {
  const info = page.waitForResponse((r) => r.url().endsWith('/api/tovani/info'));
  await page.getByRole('button', { name: 'Reload figures' }).click();
  await info;
}

test('the bell counts new notices until the panel is opened, and remembers that after a reload', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'dashboard');
  await page.locator('.bell-btn[data-notices="0"]').waitFor();
  assert.equal(await page.locator('.bell-count').isVisible(), false);

  await raise(engine, { title: 'Backup finished', body: 'All records saved to the backups folder.', kind: 'backup' });
  await raise(engine, { title: 'Restore failed', body: 'The backup file could not be read.', kind: 'error' });
  await reloadFigures(page);
  await page.getByRole('button', { name: 'Alerts, 2 unread' }).waitFor();
  assert.equal(await page.locator('.bell-count').textContent(), '2');

  await bell(page).click();
  await panel(page).waitFor();
  assert.equal(await page.locator('.bell-count').isVisible(), false);
  // Newest first, each kind with its own look, both marked new this time.
  const items = panel(page).locator('.notice');
  assert.deepEqual(await items.locator('.notice-title').allTextContents(), ['Restore failed', 'Backup finished']);
  assert.deepEqual(await items.evaluateAll((els) => els.map((e) => [e.dataset.kind, e.querySelector('.notice-icon').className])),
    [['error', 'notice-icon tone-danger'], ['backup', 'notice-icon tone-ok']]);
  assert.equal(await panel(page).locator('.notice-new').count(), 2);
  await snap(page, 'alerts-panel');

  await page.keyboard.press('Escape');
  assert.equal(await panel(page).isVisible(), false);
  await page.reload();
  await page.locator('.bell-btn[data-notices="2"]').waitFor();
  assert.equal(await page.locator('.bell-count').isVisible(), false, 'opened notices count again after a reload');

  // Notices raised right after (often in the same second as) the one last
  // opened still count.
  await raise(engine, { title: 'Update ready', body: 'Restart to install version 1.3.0.', kind: 'update' });
  await raise(engine, { title: 'Printer offline', body: 'Check the receipt printer cable.', kind: 'no-such-kind' });
  await reloadFigures(page);
  await page.getByRole('button', { name: 'Alerts, 2 unread' }).waitFor();
  await bell(page).click();
  assert.equal(await panel(page).locator('.notice-new').count(), 2);
  // A kind nobody planned for still gets an icon.
  assert.equal(await panel(page).locator('.notice[data-kind="no-such-kind"] .notice-icon').getAttribute('class'), 'notice-icon tone-neutral');
  assert.deepEqual(browser.problems, []);
});

test('the test button sends a notice through the engine, shows its answer and lists it', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'orders');
  await bell(page).click();
  await panel(page).getByRole('button', { name: 'Send test notification' }).click();
  await panel(page).locator('.notice-result span').waitFor();
  assert.match(await panel(page).locator('.notice-result span').textContent(),
    /^Notification logged (in app alert center|and dispatched to OS notification center)\.$/);
  await panel(page).locator('.notice').first().getByText('Test notification').waitFor();
  const stored = (await engine.get('/api/tovani/info')).json.notifications[0];
  assert.equal(stored.title, 'Test notification');
  assert.equal(stored.kind, 'info');
  // Seen while the panel was open: closing it leaves no count behind.
  await panel(page).getByRole('button', { name: 'Close alerts' }).click();
  assert.equal(await page.locator('.bell-count').isVisible(), false);
  assert.deepEqual(browser.problems, []);
});

test('on the phone the panel fits the screen above the tab bar and opening a screen closes it', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'dashboard');
  await raise(engine, { title: 'Backup to the cloud drive folder failed because the folder could not be reached', body: 'C:\\Users\\Owner\\OneDrive\\Tovani backups was not found; the copy in the backups folder is fine.', kind: 'error' });
  await reloadFigures(page);
  await bell(page).click();
  await panel(page).getByText('Backup to the cloud drive folder failed', { exact: false }).waitFor();
  const box = await panel(page).boundingBox();
  const tabs = await page.getByRole('navigation', { name: 'Quick screens' }).boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= PHONE.width, `panel spans ${box.x}..${box.x + box.width}`);
  assert.ok(box.y + box.height <= tabs.y, 'the panel covers the tab bar');
  assert.equal(await horizontalOverflow(page), 0);
  await snap(page, 'alerts-panel');

  await page.getByRole('navigation', { name: 'Quick screens' }).getByRole('link', { name: 'Orders' }).click();
  await page.locator('#view[data-screen=orders]').waitFor();
  assert.equal(await panel(page).isVisible(), false);
  assert.deepEqual(browser.problems, []);
});
