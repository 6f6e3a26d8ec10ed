// One engine and one browser for a test file: started before its first test,
// stopped after its last, with optional seed data made through the API.
import { before, after } from 'node:test';
import { startEngine } from './engine.mjs';
import { openBrowser } from './browser.mjs';

export function depotFixture(seed) {
  const fx = { engine: null, browser: null };
  before(async () => {
    fx.engine = await startEngine();
    fx.browser = await openBrowser();
    if (seed) await seed(fx.engine, fx);
  });
  after(async () => {
    await fx.browser?.close();
    await fx.engine?.stop();
  });
  return fx;
}
