// The @font-face rules: Inter embedded (the interface may not fetch fonts from
// anywhere but the engine) and FontAwesome from the engine's font route.
import fs from 'node:fs';
import path from 'node:path';

const INTER_DIR = '/usr/share/fonts/opentype/inter';
const WEIGHTS = [
  [400, 'Inter-Regular.otf'],
  [600, 'Inter-SemiBold.otf'],
  [700, 'Inter-Bold.otf'],
  [800, 'Inter-ExtraBold.otf'],
];
// Latin text, the money and punctuation signs the depot uses.
function latinCharacters() {
  let chars = '';
  for (let c = 0x20; c < 0x7f; c++) chars += String.fromCharCode(c);
  for (let c = 0xa0; c <= 0x17f; c++) chars += String.fromCharCode(c);
  return chars + '\u2013\u2014\u2018\u2019\u201c\u201d\u2022\u2026\u20ac\u00d7\u2192\u2190\u2191\u2193\u2212\u2122';
}

async function loadSubsetter(uiDir) {
  try {
    const url = new URL('file://' + path.join(uiDir, 'node_modules/subset-font/index.js'));
    return (await import(url.href)).default;
  } catch {
    return null;
  }
}

// Subsetting shrinks each face from ~260 KB to ~25 KB, which matters on a
// rider's phone; without the npm packages the whole faces are embedded (only
// regular and bold, to keep the style sheet reasonable).
export async function fontFaceCss(uiDir) {
  const subset = await loadSubsetter(uiDir);
  const rules = [];
  const faces = subset ? WEIGHTS : WEIGHTS.filter(([w]) => w === 400 || w === 700);
  for (const [weight, file] of faces) {
    const source = fs.readFileSync(path.join(INTER_DIR, file));
    let data = source;
    let format = 'opentype';
    let mime = 'font/otf';
    if (subset) {
      data = await subset(source, latinCharacters(), { targetFormat: 'woff2' });
      format = 'woff2';
      mime = 'font/woff2';
    }
    rules.push(`@font-face{font-family:"Inter";font-style:normal;font-weight:${weight};font-display:swap;` +
      `src:url(data:${mime};base64,${data.toString('base64')}) format("${format}")}`);
  }
  rules.push('@font-face{font-family:"FontAwesome";font-style:normal;font-weight:400;font-display:block;' +
    'src:url(/fonts/fontawesome.ttf) format("truetype")}');
  return rules.join('\n') + '\n';
}
