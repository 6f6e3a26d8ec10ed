// Applies the depot's brand colour across the interface.
const DEFAULT_BRAND = '#0891b2';

function parseHex(colour) {
  let c = String(colour || '').trim();
  if (/^#[0-9a-f]{3}$/i.test(c)) c = '#' + [...c.slice(1)].map((x) => x + x).join('');
  if (!/^#[0-9a-f]{6}$/i.test(c)) return null;
  return [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
}

function toHex(rgb) {
  return '#' + rgb.map((v) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, '0')).join('');
}

function mix(rgb, target, amount) {
  return rgb.map((v, i) => v + (target[i] - v) * amount);
}

// Relative luminance and contrast ratio as WCAG defines them.
function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const WHITE = [255, 255, 255];
const INK = [15, 23, 42];
const BLACK = [0, 0, 0];
const AA = 4.5;

// Text on a background of any colour: white or the ink colour, whichever reads
// better; where neither reaches AA, black (white or black always reaches it).
export function textOn(rgb) {
  const white = contrastRatio(rgb, WHITE);
  const ink = contrastRatio(rgb, INK);
  if (Math.max(white, ink) >= AA) return toHex(white >= ink ? WHITE : INK);
  return toHex(contrastRatio(rgb, BLACK) > white ? BLACK : WHITE);
}

export function brandColour(settings) {
  return parseHex(settings && settings.brand_color) ? String(settings.brand_color).trim() : DEFAULT_BRAND;
}

export function applyTheme(settings) {
  const rgb = parseHex(brandColour(settings));
  const root = document.documentElement.style;
  const strong = mix(rgb, [0, 0, 0], 0.22);
  root.setProperty('--brand', toHex(rgb));
  root.setProperty('--brand-strong', toHex(strong));
  root.setProperty('--on-brand-strong', textOn(strong));
  root.setProperty('--brand-ink', toHex(mix(rgb, [0, 0, 0], 0.45)));
  root.setProperty('--brand-soft', toHex(mix(rgb, [255, 255, 255], 0.88)));
  root.setProperty('--brand-tint', toHex(mix(rgb, [255, 255, 255], 0.94)));
  root.setProperty('--on-brand', textOn(rgb));
  const meta = document.querySelector('meta[name=theme-color]');
  if (meta) meta.setAttribute('content', toHex(rgb));
}
