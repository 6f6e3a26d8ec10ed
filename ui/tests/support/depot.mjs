// Test data made through the engine's own API, and small page helpers.
import assert from 'node:assert/strict';

export const K13 = {
  sku: 'KGAS-13', brand_name: 'K-Gas 13kg', category: 'LPG 13kg', refill_price: 1250, outright_price: 4500,
  deposit_value: 2500, full_stock: 20, empty_stock: 5, customer_held_empties: 0,
};

export async function addItem(engine, fields = {}) {
  const res = await engine.post('/api/cylinder', { ...K13, ...fields });
  assert.equal(res.status, 200, res.text);
  return res.json.id;
}

export async function addRider(engine, fields = {}) {
  const res = await engine.post('/api/rider', { full_name: 'John Kamau', phone: '0711000111', bike_plate: 'KMDA 123X', route_zone: 'Kilimani', ...fields });
  assert.equal(res.status, 200, res.text);
  return res.json.id;
}

export async function sell(engine, fields) {
  const res = await engine.post('/api/delivery', fields);
  assert.equal(res.status, 200, res.text);
  return res.json;
}

export async function cylinder(engine, id) {
  return (await engine.state()).cylinders.find((c) => c.id === id);
}

// Opens a screen and waits until the first state has been drawn.
export async function openScreen(page, engine, screen) {
  await page.goto(`${engine.url}#/${screen}`);
  await page.locator(`#view[data-screen="${screen}"]`).waitFor();
  await page.locator('.connection', { hasText: 'Connected to depot engine' }).waitFor();
}
