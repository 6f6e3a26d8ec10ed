// Confirmations and forms at the desk: a reflex Enter on a question that can
// lose money or data takes the safe choice, and typed work stays until it is
// saved or discarded on purpose.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { DESK } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const FREEBIE = { sku: 'SEAL-1', brand_name: 'Valve seal', category: 'Accessory', refill_price: 0, outright_price: 0, deposit_value: 0, full_stock: 50, empty_stock: 0 };

const fx = depotFixture(async (engine) => {
  await addItem(engine);
  await addItem(engine, FREEBIE);
  const res = await engine.post('/api/tovani/customers', { name: 'Mary Wanjiku', phone: '0712345678' });
  assert.equal(res.status, 200, res.text);
});

const focused = (locator) => locator.evaluate((el) => el === document.activeElement);
const customerNames = async (engine) => (await engine.get('/api/tovani/customers')).text;

// Each question: how it is reached, its safe answer, and what must still hold after Enter.
const QUESTIONS = [
  {
    what: 'deleting a customer',
    async ask(page, engine) {
      await openScreen(page, engine, 'customers');
      await page.getByRole('button', { name: 'Delete Mary Wanjiku' }).click();
      return page.getByRole('dialog', { name: 'Delete customer' });
    },
    safe: 'Cancel',
    async kept(page, engine) {
      assert.match(await customerNames(engine), /Mary Wanjiku/);
    },
  },
  {
    what: 'recording a sale of nothing',
    async ask(page, engine) {
      await openScreen(page, engine, 'sale');
      await page.getByRole('combobox', { name: 'Item' }).pressSequentially('seal');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Alt+C');
      await page.keyboard.press('Enter');
      return page.getByRole('dialog', { name: 'Record a sale of KES 0.00?' });
    },
    safe: 'Cancel',
    async kept(page, engine) {
      assert.equal((await engine.state()).deliveries.length, 0);
    },
  },
  {
    what: 'discarding a half-typed item',
    async ask(page, engine) {
      await openScreen(page, engine, 'catalogue');
      await page.getByRole('button', { name: 'Add item' }).click();
      await page.getByRole('dialog', { name: 'Add an item' }).getByLabel('Item name').fill('Pro Gas 6kg');
      await page.keyboard.press('Escape');
      return page.getByRole('dialog', { name: 'Discard what you typed?' });
    },
    safe: 'Keep editing',
    async kept(page) {
      assert.equal(await page.getByRole('dialog', { name: 'Add an item' }).getByLabel('Item name').inputValue(), 'Pro Gas 6kg');
    },
  },
];

test('a reflex Enter on a question that can lose money or data takes the safe answer', async () => {
  const { engine, browser } = fx;
  for (const q of QUESTIONS) {
    const page = await browser.newPage(DESK);
    const dialog = await q.ask(page, engine);
    await dialog.waitFor();
    assert.equal(await focused(dialog.getByRole('button', { name: q.safe, exact: true })), true, `${q.what}: ${q.safe} has the focus`);
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await q.kept(page, engine);
    await page.close();
  }
  assert.deepEqual(browser.problems, []);
});

test('the Add item dialog keeps what was typed through Escape or a click beside it, and asks before dropping it', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  await openScreen(page, engine, 'catalogue');
  // Untouched, it closes at once.
  await page.getByRole('button', { name: 'Add item' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add an item' });
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'Add item' }).click();
  await dialog.getByLabel('SKU code').fill('PRO-6');
  await dialog.getByLabel('Item name').fill('Pro Gas 6kg');
  const ask = page.getByRole('dialog', { name: 'Discard what you typed?' });
  for (const leave of [
    () => page.keyboard.press('Escape'),
    () => page.mouse.click(8, DESK.height - 8), // beside the dialog
    () => dialog.getByRole('button', { name: 'Close' }).click(),
    () => dialog.getByRole('button', { name: 'Cancel' }).click(),
  ]) {
    await leave();
    await ask.getByRole('button', { name: 'Keep editing' }).click();
    await ask.waitFor({ state: 'detached' });
    assert.deepEqual([await dialog.getByLabel('SKU code').inputValue(), await dialog.getByLabel('Item name').inputValue()], ['PRO-6', 'Pro Gas 6kg']);
  }
  // Discarded on purpose: gone, and the next one starts empty.
  await page.keyboard.press('Escape');
  await ask.getByRole('button', { name: 'Discard' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Add item' }).click();
  assert.equal(await dialog.getByLabel('Item name').inputValue(), '');
  assert.equal((await engine.state()).cylinders.length, 2);
  assert.deepEqual(browser.problems, []);
});

test('a settings field typed and not saved is still there after another screen or a reload, until saved or discarded', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage(DESK);
  const branch = page.getByLabel('Branch', { exact: true });
  const saved = (await engine.state()).settings.branch_name;
  await openScreen(page, engine, 'settings');
  await branch.fill('Westlands');
  for (const away of [() => openScreen(page, engine, 'dashboard'), () => page.reload()]) {
    await away();
    await openScreen(page, engine, 'settings');
    assert.equal(await branch.inputValue(), 'Westlands');
    await page.getByText('Changes typed earlier and not saved yet are back in the form.').waitFor();
  }

  // Discard asks first, with the safe answer focused.
  await page.getByRole('button', { name: 'Discard changes' }).click();
  const ask = page.getByRole('dialog', { name: 'Discard changes' });
  assert.equal(await focused(ask.getByRole('button', { name: 'Cancel' })), true);
  await ask.getByRole('button', { name: 'Discard changes' }).click();
  assert.equal(await branch.inputValue(), saved);

  // Saved: the engine has it, and nothing is kept apart any more.
  await branch.fill('Kilimani');
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.locator('.toast', { hasText: 'Settings saved.' }).waitFor();
  assert.equal((await engine.state()).settings.branch_name, 'Kilimani');
  await page.reload();
  await openScreen(page, engine, 'settings');
  assert.equal(await branch.inputValue(), 'Kilimani');
  assert.equal(await page.getByRole('button', { name: 'Discard changes' }).isVisible(), false);
  assert.deepEqual(browser.problems, []);
});
