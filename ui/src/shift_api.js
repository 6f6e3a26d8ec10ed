// The till's shift on the engine: settings, open, cash in/out, the X report
// and the close that answers the Z report.
import { request } from './api.js';

export const shiftApi = {
  settings: (opts) => request('GET', '/api/shift/settings', undefined, opts),
  saveSettings: (body) => request('POST', '/api/shift/settings', body),
  open: (workstation, openingFloat) => request('POST', '/api/shift/open', { workstation, opening_float: openingFloat }),
  cash: (body) => request('POST', '/api/shift/cash', body),
  // The open shift of the till; a 404 means none is open.
  report: (workstation) => request('GET', `/api/shift/report?workstation=${encodeURIComponent(workstation)}`, undefined, { quiet: true }),
  close: (body) => request('POST', '/api/shift/close', body),
  day: (date) => request('GET', `/api/shift/day?date=${encodeURIComponent(date)}`),
};

// The payment methods a close counts, in the depot's words.
export const COUNTED_METHODS = ['Cash', 'M-Pesa'];
