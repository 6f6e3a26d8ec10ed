// Voids and returns on the engine: record one, list them, the limit above
// which a supervisor approves.
import { request } from './api.js';

export const correctionApi = {
  create: (body) => request('POST', '/api/correction', body),
  list: (from = '', to = '') => request('GET', `/api/corrections?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`, undefined, { quiet: true }),
  ofSale: (key) => request('GET', `/api/corrections?sale_ref=${encodeURIComponent(key)}`, undefined, { quiet: true }),
  settings: () => request('GET', '/api/correction/settings', undefined, { quiet: true }),
  saveSettings: (body) => request('POST', '/api/correction/settings', body),
};

export const REASONS = [
  { value: 'wrong_item', label: 'Wrong item' },
  { value: 'wrong_qty', label: 'Wrong quantity' },
  { value: 'wrong_price', label: 'Wrong price' },
  { value: 'customer_returned', label: 'Customer returned' },
  { value: 'duplicate', label: 'Duplicate entry' },
  { value: 'other', label: 'Other' },
];

export function reasonLabel(code) {
  const found = REASONS.find((r) => r.value === code);
  return found ? found.label : code;
}
