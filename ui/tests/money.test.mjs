// The money the interface shows before a sale is recorded must be the money
// the engine charges: its rounding, its format, its pricing rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatMoney, roundMoney } from '../src/format.js';
import { quote } from '../src/pricing.js';
import { basketQuote } from '../src/basket.js';

test('amounts are rounded to the cent with ties to the even cent, as the engine stores them', () => {
  for (const [amount, cents] of [[0.125, 0.12], [0.375, 0.38], [2.675, 2.68], [12.345, 12.34], [1234567.891, 1234567.89]]) {
    assert.equal(roundMoney(amount), cents, `roundMoney(${amount})`);
  }
});

test('amounts are shown as the currency code, a blank and #,##0.00', () => {
  for (const [amount, code, text] of [
    [1250, 'KES', 'KES 1,250.00'],
    [-1234.5, 'KES', '-KES 1,234.50'],
    [-0.003, 'KES', 'KES 0.00'],
    [0, 'KES', 'KES 0.00'],
    [1234567.5, ' usd ', 'usd 1,234,567.50'],
    [12, '', 'KES 12.00'],
  ]) {
    assert.equal(formatMoney(amount, code), text);
  }
});

const GAS = { category: 'LPG 13kg', refill_price: 1250, outright_price: 4500, deposit_value: 2500 };
const REGULATOR = { category: 'Accessory', refill_price: 850, outright_price: 900, deposit_value: 0 };
const SETTINGS = { default_delivery_fee: 100 };
const order = (o) => ({ saleType: 'Refill Exchange', qty: 1, returned: 1, unitPrice: null, riderId: 0, fee: null, ...o });

test('the quote follows the engine: catalogue prices, rider fee, forced accessory type, empties owed', () => {
  const cases = [
    ['counter refill exchange', order({}), GAS, { saleType: 'Refill Exchange', unitPrice: 1250, fee: 0, total: 1250, owed: 0, deposit: 0 }],
    ['short exchange owes shells and deposit', order({ qty: 3, returned: 1 }), GAS, { returned: 1, owed: 2, deposit: 5000, total: 3750 }],
    ['more empties than bought owe nothing', order({ qty: 2, returned: 5 }), GAS, { returned: 2, owed: 0 }],
    ['outright at the outright price with the rider fee', order({ saleType: 'Outright + Cylinder', qty: 2, riderId: 3 }), GAS, { unitPrice: 4500, fee: 100, total: 9100, owed: 0 }],
    ['rider fee typed for this order', order({ riderId: 3, fee: 0 }), GAS, { fee: 0, total: 1250 }],
    ['credit empty owes every unit', order({ saleType: 'Credit Empty', qty: 2, returned: 2 }), GAS, { returned: 0, owed: 2, deposit: 5000 }],
    ['accessories are sold as Accessory at the refill price', order({ saleType: 'Outright + Cylinder' }), REGULATOR, { saleType: 'Accessory', unitPrice: 850, owed: 0 }],
    ['a typed price is rounded', order({ unitPrice: 1199.996 }), GAS, { unitPrice: 1200, total: 1200 }],
    ['a price of 0.001 or less means the catalogue price', order({ unitPrice: 0.001 }), GAS, { unitPrice: 1250 }],
  ];
  for (const [name, input, item, expected] of cases) {
    const q = quote(input, item, SETTINGS);
    for (const [key, value] of Object.entries(expected)) assert.equal(q[key], value, `${name}: ${key}`);
  }
});

test('a basket prices each line by the same rules and charges the delivery fee once', () => {
  const WATER = { category: 'Water 20L', refill_price: 275, outright_price: 900, deposit_value: 500 };
  const line = (l) => ({ saleType: 'Refill Exchange', qty: 1, returned: 1, unitPrice: null, ...l });
  const entries = [
    { line: line({}), item: GAS },
    { line: line({ saleType: 'Outright + Cylinder' }), item: REGULATOR },
    { line: line({ qty: 2, returned: 1 }), item: WATER },
    { line: line({ unitPrice: 1199.996 }), item: GAS },
  ];
  const cases = [
    ['counter sale', { riderId: 0, fee: null }, { fee: 0, subtotal: 3850, total: 3850 }],
    ['rider with the settings\u2019 fee', { riderId: 3, fee: null }, { fee: 100, total: 3950 }],
    ['rider with a typed fee', { riderId: 3, fee: 250.005 }, { fee: 250, total: 4100 }],
  ];
  for (const [name, delivery, expected] of cases) {
    const q = basketQuote(entries, delivery, SETTINGS);
    for (const [key, value] of Object.entries(expected)) assert.equal(q[key], value, `${name}: ${key}`);
    assert.deepEqual([q.qty, q.returned, q.owed, q.deposit], [5, 3, 1, 500], `${name}: empties`);
    assert.deepEqual(q.lines.map((l) => l.saleType), ['Refill Exchange', 'Accessory', 'Refill Exchange', 'Refill Exchange'], name);
  }
});
