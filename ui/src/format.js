// Money and date formatting, identical to the engine's own rules.

// Rounds to cents with ties to the even cent, as the engine stores money.
export function roundMoney(amount) {
  const value = Number(amount) || 0;
  const product = value * 100;
  const floor = Math.floor(product);
  const diff = product - floor;
  let cents;
  if (diff > 0.5) cents = floor + 1;
  else if (diff < 0.5) cents = floor;
  else cents = floor % 2 === 0 ? floor : floor + 1;
  return cents / 100;
}

function currencyCode(currency) {
  const code = String(currency ?? '').replace(/^[\s\x00-\x1f]+|[\s\x00-\x1f]+$/g, '');
  return code || 'KES';
}

// "KES 1,250.00": the code, a blank and #,##0.00; a sign only below -0.004.
export function formatMoney(amount, currency) {
  const value = Number(amount) || 0;
  const cents = Math.round(Math.abs(value) * 100);
  const whole = Math.floor(cents / 100).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const digits = `${whole}.${String(cents % 100).padStart(2, '0')}`;
  const code = currencyCode(currency);
  return value < -0.004 ? `-${code} ${digits}` : `${code} ${digits}`;
}

export function formatCount(n) {
  return (Number(n) || 0).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// "2025-03-07 14:05:09" -> "2025-03-07 14:05"
export function shortStamp(stamp) {
  return String(stamp || '').slice(0, 16);
}

function pad(n) {
  return String(n).padStart(2, '0');
}

export function isoDate(d) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Reads a typed number; empty or unreadable text gives the fallback.
export function parseNumber(text, fallback = 0) {
  const t = String(text ?? '').trim().replace(/,/g, '');
  if (t === '') return fallback;
  const n = Number(t);
  return Number.isFinite(n) ? n : fallback;
}
