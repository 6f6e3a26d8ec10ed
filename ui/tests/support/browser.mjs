// Debian's chromium driven by playwright-core, kept off the network, with
// every console error and page error collected for the test to check.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const DESK = { width: 1380, height: 860 };
export const PHONE = { width: 360, height: 740 };
const ARTIFACTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-artifacts');

export async function openBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tovani-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: DESK,
    acceptDownloads: true,
  });
  const problems = [];
  // Chromium logs every answer of 400 and above as a console line; the
  // engine's refusals (bad input, a sign-in or permission the access gate
  // asks for, a wrong PIN, a conflict such as a sale without an open shift,
  // an engine record that is not there, such as a till's open shift) are
  // such answers and are kept apart, so a test that expects a refusal can
  // check it while every other error counts. A missing file is no refusal.
  const refusals = [];
  const refusal = (msg) => {
    const m = /^Failed to load resource: the server responded with a status of (\d+)/.exec(msg.text());
    if (!m || !['400', '401', '403', '404', '409', '422', '429'].includes(m[1])) return false;
    return m[1] !== '404' || new URL(msg.location().url || 'about:blank').pathname.startsWith('/api/');
  };
  const watch = (page) => {
    page.on('console', (msg) => {
      if (msg.type() !== 'error') return;
      if (refusal(msg)) refusals.push(msg.text());
      else problems.push(`console: ${msg.text()}`);
    });
    page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  };
  context.pages().forEach(watch);
  context.on('page', watch);
  return {
    context,
    problems,
    refusals,
    async newPage(viewport = DESK) {
      const page = context.pages().find((p) => p.url() === 'about:blank') || (await context.newPage());
      await page.setViewportSize(viewport);
      page.setDefaultTimeout(10000);
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Saves a screenshot as a test artefact (ui/test-artifacts, not committed).
export async function snap(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const { width, height } = page.viewportSize();
  // Sticky bars are drawn where they stand, so shoot from the top of the page.
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}-${width}x${height}.png`), fullPage: true });
}

// Whether the page is wider than the window (a phone would scroll sideways).
export async function horizontalOverflow(page) {
  return page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
}
