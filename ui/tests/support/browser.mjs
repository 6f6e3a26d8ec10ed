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

// The choices of every visible drop-down whose text would be cut in the
// closed box (wider than the box leaves beside its arrow), as "name: text".
export async function cutChoices(page) {
  return page.evaluate(() => {
    const pen = document.createElement('canvas').getContext('2d');
    const cut = [];
    for (const select of document.querySelectorAll('select')) {
      if (!select.clientWidth) continue;
      const css = getComputedStyle(select);
      pen.font = `${css.fontWeight} ${css.fontSize} ${css.fontFamily}`;
      const room = select.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight);
      for (const option of select.options) {
        if (pen.measureText(option.text).width > room) cut.push(`${select.name || select.getAttribute('aria-label')}: ${option.text}`);
      }
    }
    return cut;
  });
}

// The WCAG contrast ratio of two CSS colours, as the browser resolved them.
export function contrast(a, b) {
  const lum = (css) => {
    const [r, g, bl] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The contrast of an element's text against the first background behind it
// that is not transparent.
export async function textContrast(locator) {
  const look = await locator.evaluate((el) => {
    let back = el;
    while (back && /^rgba\(.*,\s*0\)$|^transparent$/.test(getComputedStyle(back).backgroundColor)) back = back.parentElement;
    return { text: getComputedStyle(el).color, background: back ? getComputedStyle(back).backgroundColor : 'rgb(255, 255, 255)' };
  });
  return contrast(look.text, look.background);
}
