// A phone that loses the depot's Wi-Fi, or an engine that has stopped: the
// screen says so, and a sale is never left in doubt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const fx = depotFixture(async (engine) => {
  await addItem(engine);
});

test('when the engine stops answering, the light and banner say so unprompted and a sale keeps its details with a warning', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially('kgas');
  await page.keyboard.press('Enter');
  await page.getByRole('combobox', { name: 'Name' }).fill('Mary Wanjiku');
  await page.getByRole('radio', { name: 'Cash' }).check();
  await engine.stop();
  // The light goes out on its own while the screen sits idle.
  await page.locator('.connection').getByText('Engine not reachable').waitFor({ timeout: 15000 });
  await page.locator('.banner').getByText('No answer from the depot engine.', { exact: false }).waitFor();

  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.summary-card [role=alert]').getByText(
    'No answer from the depot engine. Check that it is running and that this device is on the depot network. ' +
    'Look in Orders before recording this sale again, in case it went through.', { exact: true }).waitFor();
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Mary Wanjiku');

  await page.getByRole('button', { name: 'Reload figures' }).click();
  await page.locator('.banner').getByText('No answer from the depot engine.', { exact: false }).waitFor();
  await page.locator('.connection').getByText('Engine not reachable').waitFor();
  // Only the refused connections themselves reach the console.
  assert.ok(browser.problems.every((p) => p.includes('net::ERR_CONNECTION_REFUSED')), browser.problems.join('\n'));
});
