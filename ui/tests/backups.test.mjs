// Backups in the browser: the dashboard warns until a backup succeeds; a
// backup made from the screen appears in the list and downloads; a sale
// recorded after it is gone once the backup is restored; Remote Cloud
// copies against a small fake of the vendor service.
import http from 'node:http';
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { horizontalOverflow, snap, DESK, PHONE } from './support/browser.mjs';
import { addItem, openScreen, sell } from './support/depot.mjs';

const PASSWORD = 'depot-vault-2026';

// The vendor's remote backup service: keeps what is uploaded; refuses to
// delete the copy "held".
const remoteCopies = new Map();
const cloud = http.createServer((req, res) => {
  let text = '';
  req.on('data', (chunk) => { text += chunk; });
  req.on('end', () => {
    const body = text ? JSON.parse(text) : {};
    const send = (status, doc) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(doc));
    const [, op, id] = /\/cloud-backup\/(\w+)\/?(.*)$/.exec(req.url) || [];
    if (op === 'upload') {
      const copy = { id: `copy-${remoteCopies.size + 1}`, filename: body.filename, created_at: '2026-01-05 09:30:00', size_bytes: 2048 };
      remoteCopies.set(copy.id, { ...copy, data: body.backup_base64 });
      return send(200, { ok: true });
    }
    if (op === 'status') return send(200, { ok: true, backups: [...remoteCopies.values()].map(({ data, ...copy }) => copy) });
    if (op === 'download') return send(200, { ok: true, backup_base64: remoteCopies.get(id).data });
    if (op === 'delete' && id === 'copy-1') return send(403, { ok: false, error: 'This copy is on hold.' });
    if (op === 'delete') return send(200, { ok: remoteCopies.delete(id) });
    return send(404, { ok: false });
  });
});
await new Promise((resolve) => cloud.listen(0, '127.0.0.1', resolve));
process.env.TOVANI_CLOUD_BACKUP_BASE = `http://127.0.0.1:${cloud.address().port}`;
after(() => cloud.close());
const fx = depotFixture(async (engine, f) => {
  f.item = await addItem(engine);
  await sell(engine, { cylinder_id: f.item, qty: 1, customer_name: 'Before Backup', payment_method: 'Cash' });
});

const customers = async (engine) => (await engine.state()).deliveries.map((d) => d.customer_name).sort();

test('back up, change a sale, restore: the change is gone and the dashboard warning with it', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'dashboard');
  const warning = page.locator('.backup-warning');
  await warning.getByText('No backup in the last 7 days').waitFor();
  await snap(page, 'dashboard-backup-warning');
  await warning.getByRole('link', { name: 'Open Backups' }).click();
  await page.locator('#view[data-screen=backups]').waitFor();

  // Without a password the engine refuses, and says so beside the button.
  const runCard = page.locator('section', { has: page.getByRole('heading', { name: 'Make a backup' }) });
  await runCard.getByRole('button', { name: 'Back up now' }).click();
  await runCard.getByText('Enter a backup password of at least 4 characters.').waitFor();

  // A new password is typed twice; two that differ are refused before sending.
  const repeat = page.getByLabel('Repeat the backup password');
  assert.equal(await repeat.isVisible(), false);
  await page.getByLabel('Backup password', { exact: true }).fill(PASSWORD);
  await repeat.fill('depot-vault-2062');
  await page.getByRole('button', { name: 'Save backup settings' }).click();
  await page.getByText('The two backup passwords are not the same. Type the new password again in both boxes.').waitFor();
  assert.equal((await engine.get('/api/tovani/backup/status')).json.config.passphraseConfigured, false);
  await repeat.fill(PASSWORD);
  await page.getByRole('button', { name: 'Save backup settings' }).click();
  await page.getByText('Saved (never shown)').waitFor();
  assert.equal(await repeat.isVisible(), false);
  assert.equal(await page.getByLabel('Backup password', { exact: true }).inputValue(), '');
  assert.ok(!(await engine.get('/api/tovani/backup/status')).text.includes(PASSWORD));

  await runCard.getByRole('button', { name: 'Back up now' }).click();
  await runCard.getByText(/Backup saved safely on this device \(.+\.tvnbkp\)\./).waitFor();
  assert.deepEqual(await runCard.locator('.run-step').evaluateAll((els) => els.map((e) => e.className)),
    Array(4).fill('run-step run-ok'));
  const row = page.locator('.data-table tbody tr', { hasText: 'On This Device' });
  await row.waitFor();
  assert.equal(await row.count(), 1);
  const fileName = (await row.locator('td').first().innerText()).trim();
  assert.match(fileName, /^tovani-gas[\w-]*_\d{8}_\d{6}\.tvnbkp$/);

  const [download] = await Promise.all([page.waitForEvent('download'), row.getByRole('button', { name: 'Download' }).click()]);
  assert.equal(download.suggestedFilename(), fileName);

  await sell(engine, { cylinder_id: fx.item, qty: 2, customer_name: 'After Backup', payment_method: 'Cash' });
  assert.deepEqual(await customers(engine), ['After Backup', 'Before Backup']);
  const lost = (await engine.state()).deliveries.find((d) => d.customer_name === 'After Backup');

  await row.getByRole('button', { name: 'Restore' }).click();
  const dialog = page.getByRole('dialog', { name: 'Restore a backup' });
  await dialog.getByText('Every record on this workstation will be replaced').waitFor();
  // The question says what the restore takes away before anyone confirms.
  await dialog.locator('.restore-loss', { hasText: /^1 order worth .+ was recorded after this copy was taken\. The restore removes it/ }).waitFor();
  const go = dialog.getByRole('button', { name: 'Restore this backup' });
  assert.equal(await go.isDisabled(), true);
  // A reflex Enter restores nothing: the focus is in the password box, and
  // nothing happens until RESTORE is typed.
  assert.equal(await dialog.getByLabel('Backup password').evaluate((el) => el === document.activeElement), true);
  await page.keyboard.press('Enter');
  assert.equal(await dialog.isVisible(), true);
  await dialog.getByLabel('Type RESTORE to confirm').fill('RESTORE');
  await dialog.getByLabel('Backup password').fill('not-the-password');
  await go.click();
  await dialog.getByText('Incorrect backup password.').waitFor();
  assert.deepEqual(await customers(engine), ['After Backup', 'Before Backup']);

  await dialog.getByLabel('Backup password').fill(PASSWORD);
  await go.click();
  await page.locator('.toast', { hasText: /restored safely!.* 1 order recorded after the backup was removed: listed in .*removed_orders_\d{8}_\d{6}\.csv/ }).waitFor();
  assert.deepEqual(await customers(engine), ['Before Backup']);
  // The removed order's number is not given again.
  const again = await sell(engine, { cylinder_id: fx.item, qty: 1, customer_name: 'Recorded Again', payment_method: 'Cash' });
  assert.ok(again.order_no && lost.order_no);
  assert.notEqual(again.order_no, lost.order_no);

  await openScreen(page, engine, 'dashboard');
  await page.locator('#latest-title').waitFor();
  await page.getByText('Before Backup').first().waitFor();
  assert.equal(await page.getByText('After Backup').count(), 0);
  assert.equal(await warning.isHidden(), true);
  assert.deepEqual(browser.problems, []);
});

test('the backups screen and its restore question fit a phone', async () => {
  const { engine, browser } = fx;
  assert.equal((await engine.post('/api/tovani/backup/run-now', { passphrase: PASSWORD })).status, 200);
  const page = await browser.newPage(PHONE);
  await openScreen(page, engine, 'backups');
  await page.getByRole('heading', { name: 'Backup settings' }).waitFor();
  await page.locator('.data-table tbody tr').first().waitFor();
  await snap(page, 'screen-backups');
  assert.equal(await horizontalOverflow(page), 0);
  await page.locator('.data-table tbody tr').first().getByRole('button', { name: 'Restore' }).click();
  await page.getByRole('dialog', { name: 'Restore a backup' }).waitFor();
  assert.equal(await horizontalOverflow(page), 0);
  assert.deepEqual(browser.problems, []);
});

test('Remote Cloud copies: a run sends one, the list shows it, a refused delete says why, a restore brings it back', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'backups');
  await page.getByLabel('Also send every backup to Remote Cloud').check();
  await page.getByRole('button', { name: 'Save backup settings' }).click();
  await page.locator('.toast', { hasText: 'Backup settings saved.' }).waitFor();
  for (const n of [1, 2]) {
    await page.getByRole('button', { name: 'Back up now' }).click();
    await page.locator('.run-step[data-phase=remote].run-ok').waitFor();
    await page.locator('.run-message', { hasText: 'Backup saved safely to Device & Remote Cloud' }).waitFor();
    assert.equal(remoteCopies.size, n);
    await page.waitForTimeout(1000); // backups are named to the second
  }
  await sell(engine, { cylinder_id: fx.item, qty: 1, customer_name: 'After Remote Copy', payment_method: 'Cash' });

  const remote = page.locator('section', { has: page.getByRole('heading', { name: 'Remote Cloud copies' }) });
  await remote.getByRole('button', { name: 'Show remote copies' }).click();
  const rows = remote.locator('tbody tr');
  await rows.nth(1).waitFor();
  await rows.first().getByRole('button', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete copy' }).click();
  await remote.getByText('This copy is on hold.').waitFor();
  await rows.nth(1).getByRole('button', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete copy' }).click();
  await rows.nth(1).waitFor({ state: 'detached' });
  assert.deepEqual([...remoteCopies.keys()], ['copy-1']);

  await rows.first().getByRole('button', { name: 'Restore' }).click();
  const dialog = page.getByRole('dialog', { name: 'Restore a backup' });
  await dialog.getByLabel('Type RESTORE to confirm').fill('RESTORE');
  await dialog.getByRole('button', { name: 'Restore this backup' }).click();
  await page.locator('.toast', { hasText: 'restored safely' }).waitFor();
  assert.ok(!(await customers(engine)).includes('After Remote Copy'));
  assert.deepEqual(browser.problems, []);
});
