// Builds the five files the engine serves from its ui folder:
//   index.html, tovani-shell.js, tovani-mobile-first.css, fontawesome.ttf, app-icon.png
// Usage: node build/build.mjs --out <app>/ui
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { drawAppIcon } from './app_icon.mjs';
import { fontFaceCss } from './fonts.mjs';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const FONT_AWESOME = '/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf';

function argValue(name) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : undefined;
}

function findEsbuild() {
  const candidates = [process.env.ESBUILD, '/usr/bin/esbuild', path.join(UI_DIR, 'node_modules/.bin/esbuild')];
  const found = candidates.find((c) => c && fs.existsSync(c));
  if (!found) throw new Error('esbuild not found: install Debian\'s esbuild package');
  return found;
}

async function main() {
  const out = argValue('--out');
  if (!out) throw new Error('usage: node build/build.mjs --out <folder>');
  fs.mkdirSync(out, { recursive: true });
  const esbuild = findEsbuild();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tovani-ui-'));
  try {
    // ASCII output: the engine re-joins these files line by line, and plain
    // ASCII survives any text handling unchanged.
    execFileSync(esbuild, [path.join(UI_DIR, 'src/main.js'), '--bundle', '--format=iife',
      '--target=es2019,chrome70', '--minify', '--charset=ascii', '--legal-comments=none',
      `--outfile=${path.join(scratch, 'shell.js')}`, '--log-level=warning'], { stdio: 'inherit' });
    execFileSync(esbuild, [path.join(UI_DIR, 'src/styles/main.css'), '--bundle', '--minify',
      '--charset=ascii', `--outfile=${path.join(scratch, 'app.css')}`, '--log-level=warning'],
    { stdio: 'inherit' });
    const css = (await fontFaceCss(UI_DIR)) + fs.readFileSync(path.join(scratch, 'app.css'), 'utf8');
    fs.writeFileSync(path.join(out, 'tovani-mobile-first.css'), css);
    fs.writeFileSync(path.join(out, 'tovani-shell.js'), fs.readFileSync(path.join(scratch, 'shell.js')));
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  fs.writeFileSync(path.join(out, 'index.html'), fs.readFileSync(path.join(UI_DIR, 'src/index.html')));
  fs.writeFileSync(path.join(out, 'fontawesome.ttf'), fs.readFileSync(FONT_AWESOME));
  fs.writeFileSync(path.join(out, 'app-icon.png'), drawAppIcon(192));
}

main().catch((err) => {
  console.error(`ui build failed: ${err.message}`);
  process.exit(1);
});
