// A rush at the counter: the checks that stop a wrong sale, the summary that
// follows every keystroke, and a half-typed sale that outlives a look elsewhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { depotFixture } from './support/fixture.mjs';
import { snap } from './support/browser.mjs';
import { addItem, openScreen } from './support/depot.mjs';

const FREEBIE = { sku: 'SEAL-1', brand_name: 'Valve seal', category: 'Accessory', refill_price: 0, outright_price: 0, deposit_value: 0, full_stock: 50, empty_stock: 0 };

const fx = depotFixture(async (engine) => {
  await addItem(engine);
  await addItem(engine, FREEBIE);
});

async function pickItem(page, text) {
  await page.getByRole('combobox', { name: 'Item' }).pressSequentially(text);
  await page.keyboard.press('Enter');
}

const alert = (page) => page.locator('.summary-card [role=alert]');

test('an M-Pesa sale needs a code of 10 letters and digits, or "code to follow"; a code already used asks first', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await pickItem(page, 'kgas');
  // Nothing is preselected: Enter alone records nothing.
  assert.equal(await page.getByRole('radio', { checked: true, name: /M-Pesa|Cash|Bank|Credit/ }).count(), 0);
  await page.keyboard.press('Enter');
  await alert(page).getByText('Choose how the customer pays', { exact: false }).waitFor();

  await page.keyboard.press('Alt+M');
  assert.equal(await page.getByRole('radio', { name: 'M-Pesa' }).isChecked(), true);
  const code = page.getByLabel('M-Pesa code');
  // The shortcut goes on to what the method needs: the code.
  assert.equal(await code.evaluate((el) => el === document.activeElement), true);
  for (const [typed, message] of [
    ['', 'Enter the M-Pesa code from the customer\u2019s message, or tick \u201cCode to follow\u201d.'],
    ['paid', 'An M-Pesa code is 10 letters and digits, e.g. SJK801001A.'],
    ['SJK-801-00', 'An M-Pesa code is 10 letters and digits, e.g. SJK801001A.'],
  ]) {
    await code.fill(typed);
    await page.getByRole('button', { name: 'Record sale' }).click();
    await alert(page).getByText(message, { exact: true }).waitFor();
  }
  assert.equal((await engine.state()).deliveries.length, 0);

  // A pasted confirmation message gives its code.
  await code.fill('sjk801001a Confirmed. Ksh1,250.00 paid to TOVANI GAS');
  assert.equal(await code.inputValue(), 'SJK801001A');
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/Sale recorded · GW-\d{4}-001/).waitFor();
  assert.equal((await engine.state()).deliveries[0].mpesa_ref, 'SJK801001A');

  // The same code again: warned beside the field and asked before recording.
  await pickItem(page, 'kgas');
  await page.keyboard.press('Alt+M');
  await code.fill('SJK801001A');
  await page.getByText(/Already used on GW-\d{4}-001 \(Walk-In Customer\)\./).waitFor();
  await page.getByRole('button', { name: 'Record sale' }).click();
  const dialog = page.getByRole('dialog', { name: 'M-Pesa code already used' });
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal((await engine.state()).deliveries.length, 1);

  // The code will follow: recorded without one.
  await page.getByRole('checkbox', { name: 'Code to follow' }).check();
  assert.equal(await code.isDisabled(), true);
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel').getByText(/Sale recorded · GW-\d{4}-002/).waitFor();
  const second = (await engine.state()).deliveries[0];
  assert.deepEqual([second.payment_method, second.mpesa_ref], ['M-Pesa', '']);
  assert.deepEqual(browser.problems, []);
});

test('prices are placeholders that typing replaces, and a zero total is only recorded when confirmed', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await pickItem(page, 'kgas');
  const price = page.getByLabel('Unit price');
  assert.deepEqual([await price.inputValue(), await price.getAttribute('placeholder')], ['', '1250.00']);
  await price.click();
  await price.pressSequentially('1200');
  const total = page.locator('.sum-total span').last();
  assert.equal(await total.innerText(), 'KES 1,200.00');

  // A catalogue item priced at nothing.
  await page.getByRole('button', { name: 'Clear this sale' }).click();
  await pickItem(page, 'valve');
  await page.getByText('Accessories sell at their catalogue refill price, KES 0.00; leave empty to use it').waitFor();
  await page.getByText('The total is zero: check the price.').waitFor();
  await page.keyboard.press('Alt+C');
  await page.getByRole('button', { name: 'Record sale' }).click();
  const dialog = page.getByRole('dialog', { name: 'Record a sale of KES 0.00?' });
  await snap(page, 'sale-zero-total');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal((await engine.state()).deliveries.filter((d) => d.cylinder_name === 'Valve seal').length, 0);
  await page.getByRole('button', { name: 'Record sale' }).click();
  await dialog.getByRole('button', { name: 'Record at KES 0.00' }).click();
  await page.locator('.slip-panel').getByText(/Sale recorded/).waitFor();
  assert.equal((await engine.state()).deliveries[0].total_amount, 0);
  assert.deepEqual(browser.problems, []);
});

test('a two-digit exchange shows its own figures at every keystroke, and cash tendered shows the change', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await pickItem(page, 'kgas');
  await page.getByLabel('Quantity').pressSequentially('12');
  const figure = async (label) => page.locator('.sum-line', { hasText: label }).locator('span').last().innerText();
  assert.equal(await figure('Empties returned'), '12');
  assert.equal(await figure('Empties owed by this order'), '0');
  await page.getByLabel('Empties returned').fill('10');
  assert.equal(await figure('Empties owed by this order'), '2');
  assert.equal(await figure('Total payable'), 'KES 15,000.00');

  // Fields that do not apply are disabled in place, so Tab keeps its path.
  assert.equal(await page.getByLabel('Delivery fee').isDisabled(), true);
  assert.equal(await page.getByLabel('Cash tendered').isDisabled(), true);
  await page.keyboard.press('Alt+C');
  await page.getByLabel('Cash tendered').fill('14000');
  await page.getByText('Short by KES 1,000.00').first().waitFor();
  await page.getByLabel('Cash tendered').fill('20000');
  assert.equal(await figure('Change'), 'KES 5,000.00');
  // The phone field keeps phone characters only.
  await page.getByRole('combobox', { name: 'Phone' }).pressSequentially('07a12 b345-678');
  assert.equal(await page.getByRole('combobox', { name: 'Phone' }).inputValue(), '0712 345-678');
  await page.getByRole('button', { name: 'Record sale' }).click();
  await page.locator('.slip-panel .change-due').getByText('Change to give: KES 5,000.00').waitFor();
  const d = (await engine.state()).deliveries[0];
  assert.deepEqual([d.qty, d.empties_returned, d.payment_method, d.customer_phone], [12, 10, 'Cash', '0712 345-678']);
  assert.deepEqual(browser.problems, []);
});

test('a half-typed sale survives a look at Orders and a reload, until it is cleared', async () => {
  const { engine, browser } = fx;
  const page = await browser.newPage();
  await openScreen(page, engine, 'sale');
  await pickItem(page, 'kgas');
  await page.getByLabel('Quantity').fill('3');
  await page.keyboard.press('Alt+M');
  await page.getByLabel('M-Pesa code').fill('QWE1234567');
  await page.getByRole('combobox', { name: 'Name' }).fill('Ali Hassan');

  const kept = async () => {
    await page.locator('.summary-card').getByText('KES 3,750.00').first().waitFor();
    assert.equal(await page.getByRole('combobox', { name: 'Item' }).inputValue(), 'K-Gas 13kg');
    assert.equal(await page.getByLabel('Quantity').inputValue(), '3');
    assert.equal(await page.getByRole('radio', { name: 'M-Pesa' }).isChecked(), true);
    assert.equal(await page.getByLabel('M-Pesa code').inputValue(), 'QWE1234567');
    assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), 'Ali Hassan');
  };
  await page.getByRole('link', { name: 'Orders' }).first().click();
  await page.locator('#view[data-screen=orders]').waitFor();
  await page.getByRole('link', { name: 'New sale' }).first().click();
  await kept();
  await page.reload();
  await page.locator('#view[data-screen=sale]').waitFor();
  await kept();

  await page.getByRole('button', { name: 'Clear this sale' }).click();
  await page.reload();
  await page.locator('.summary-card').getByText('Choose an item to see the price and total.').waitFor();
  assert.equal(await page.getByRole('combobox', { name: 'Name' }).inputValue(), '');
  assert.equal(await page.getByRole('radio', { name: 'M-Pesa' }).isChecked(), false);
  assert.deepEqual(browser.problems, []);
});
