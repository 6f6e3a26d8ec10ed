// The depot's link to KRA's eTIMS on the engine: its settings, the queue of
// tax invoices and the resend of a refused one.
import { request } from './api.js';

export const etimsApi = {
  settings: (opts) => request('GET', '/api/etims/settings', undefined, opts),
  saveSettings: (body) => request('POST', '/api/etims/settings', body),
  queue: (opts) => request('GET', '/api/etims/queue?limit=50', undefined, opts),
  resend: (invoiceNo) => request('POST', '/api/etims/resend', { invoice_no: invoiceNo }),
};

export const TAX_TYPES = [
  { value: 'A', label: 'A \u2013 Exempt' },
  { value: 'B', label: 'B \u2013 16 %' },
  { value: 'C', label: 'C \u2013 0 %' },
  { value: 'D', label: 'D \u2013 Non-VAT' },
  { value: 'E', label: 'E \u2013 8 %' },
];
