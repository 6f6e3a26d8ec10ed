// Talks to the depot engine. Every call resolves to {ok, status, data, error}:
// refusals carry the engine's own message, so screens can show it as it is.

export const NETWORK_ERROR =
  'No answer from the depot engine. Check that it is running and that this device is on the depot network.';

let inFlight = 0;
const busyListeners = new Set();

function setBusy(delta) {
  inFlight += delta;
  for (const fn of busyListeners) fn(inFlight > 0);
}

export function onBusyChange(fn) {
  busyListeners.add(fn);
  return () => busyListeners.delete(fn);
}

// The staff session: calls carry it in a header, which stays out of
// addresses and histories; only links the browser opens on its own (an
// export, a receipt) carry it in their query.
const TOKEN_KEY = 'tovani.session';
const refusalListeners = new Set();

export function sessionToken() {
  try {
    return sessionStorage.getItem(TOKEN_KEY) || '';
  } catch {
    return '';
  }
}

export function setSessionToken(token) {
  try {
    if (token) sessionStorage.setItem(TOKEN_KEY, token);
    else sessionStorage.removeItem(TOKEN_KEY);
  } catch {
    // Storage switched off: the session lasts as long as this page.
  }
}

export function withToken(path) {
  const token = sessionToken();
  if (!token) return path;
  return `${path}${path.includes('?') ? '&' : '?'}_tvn_tok=${encodeURIComponent(token)}`;
}

// fn(reachable) hears, after every call, whether the engine answered at all.
const reachListeners = new Set();
export function onReachability(fn) {
  reachListeners.add(fn);
  return () => reachListeners.delete(fn);
}

function reached(yes) {
  for (const fn of reachListeners) fn(yes);
}

// fn({status, error, data, path}) hears every refusal of the access gate.
export function onAccessRefused(fn) {
  refusalListeners.add(fn);
  return () => refusalListeners.delete(fn);
}

// `etag`: the tag of the document the caller holds; when the engine's is
// the same it answers 304 and the call resolves to {ok, status 304,
// unchanged: true}. A fresh document comes with its own tag in `etag`.
// `type`: the body is sent as it is, with that content type (a file).
export async function request(method, path, body, { quiet = false, etag = '', type = '' } = {}) {
  if (!quiet) setBusy(1);
  try {
    const init = { method, cache: 'no-store', headers: {} };
    const token = sessionToken();
    if (token) init.headers['X-Tovani-Session'] = token;
    if (etag) init.headers['If-None-Match'] = etag;
    if (body !== undefined) {
      init.headers['Content-Type'] = type || 'application/json';
      init.body = type ? body : JSON.stringify(body);
    }
    let res;
    try {
      res = await fetch(path, init);
    } catch {
      reached(false);
      return { ok: false, status: 0, error: NETWORK_ERROR, data: null };
    }
    reached(true);
    if (res.status === 304) return { ok: true, status: 304, unchanged: true, data: null };
    const text = await res.text();
    let data = null;
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
    if (data && (data.rbacRequired || data.rbacDenied)) {
      for (const fn of refusalListeners) fn({ status: res.status, error: data.error || '', data, path });
    }
    if (data && data.ok === false) {
      return { ok: false, status: res.status, error: data.error || `The depot engine refused the request (${res.status}).`, data };
    }
    if (!res.ok) {
      return { ok: false, status: res.status, error: `The depot engine answered with an error (${res.status}).`, data };
    }
    return { ok: true, status: res.status, data, text, etag: res.headers.get('ETag') || '' };
  } finally {
    if (!quiet) setBusy(-1);
  }
}

export const api = {
  // Staff access: the token travels in the body too, where these routes read it.
  accessConfig: (opts) => request('GET', '/api/tovani/rbac/config', undefined, opts),
  signIn: (userId, pin) => request('POST', '/api/tovani/rbac/login', { userId, pin }),
  signOut: (token = sessionToken()) => request('POST', '/api/tovani/rbac/logout', { token }, { quiet: true }),
  saveAccess: (body) => request('POST', '/api/tovani/rbac/save', { ...body, token: sessionToken() }),
  auditHistory: (before = 0, limit = 500) => request('GET', `/api/tovani/rbac/audit?limit=${limit}&before=${before}`),
  state: (opts) => request('GET', '/api/state', undefined, opts),
  // The dashboard's figures, orders and alerts, without the ledger.
  dashboard: (opts) => request('GET', '/api/dashboard', undefined, opts),
  // One page of the empties ledger: { q, page, size, sort }.
  ledger: (query, opts) => request('GET', `/api/ledger?${ledgerQuery(query)}`, undefined, opts),
  createDelivery: (body) => request('POST', '/api/delivery', body),
  createSale: (body) => request('POST', '/api/sale', body),
  mpesaOpen: (opts) => request('GET', '/api/mpesa/open', undefined, opts),
  settleMpesa: (body) => request('POST', '/api/mpesa/settle', body),
  setDeliveryStatus: (id, status) => request('POST', '/api/delivery-status', { delivery_id: id, status }),
  saveCylinder: (body) => request('POST', '/api/cylinder', body),
  addRefillBatch: (body) => request('POST', '/api/refill-batch', body),
  returnEmpties: (body) => request('POST', '/api/empty-return', body),
  saveRider: (body) => request('POST', '/api/rider', body),
  saveSettings: (body) => request('POST', '/api/settings', body),
  applyPreset: (preset) => request('POST', '/api/preset', { preset }),
  receipt: (key) => request('GET', `/api/receipt/${encodeURIComponent(key)}?format=json`),
  reportPreview: (kind, from, to, opts) =>
    request('GET', `/api/report-preview?${reportQuery(kind, from, to)}`, undefined, opts),
  appInfo: (opts) => request('GET', '/api/tovani/info', undefined, opts),
  // The address phones are offered; '' goes back to the engine's best one.
  lanAddresses: () => request('GET', '/api/tovani/lan-address', undefined, { quiet: true }),
  setLanAddress: (address) => request('POST', '/api/tovani/lan-address', { address }),
  // The cheapest answer the engine gives, for the status light.
  ping: () => request('GET', '/api/tovani/sync/ping', undefined, { quiet: true }),
  notify: (body) => request('POST', '/api/tovani/notify', body),
  // Customers directory, business profile, support, updates, team sync.
  customers: (opts) => request('GET', '/api/tovani/customers', undefined, opts),
  saveCustomer: (body) => request('POST', '/api/tovani/customers', body),
  deleteCustomer: (id) => request('POST', '/api/tovani/customers', { action: 'delete', id }),
  businessProfile: (opts) => request('GET', '/api/tovani/business-profile', undefined, opts),
  saveBusinessProfile: (body) => request('POST', '/api/tovani/business-profile', body),
  supportTicket: (body) => request('POST', '/api/tovani/support-ticket', body),
  errorReport: (body) => request('POST', '/api/tovani/error-report', body, { quiet: true }),
  checkUpdate: () => request('POST', '/api/tovani/check-update'),
  restartUpdate: () => request('POST', '/api/tovani/restart-update'),
  saveIntegrations: (body) => request('POST', '/api/tovani/integrations', body),
  syncNow: (body) => request('POST', '/api/tovani/sync/cloud-now', body),
};

export function ledgerQuery({ q = '', page = 1, size = 50, sort = 'owed' } = {}) {
  const out = new URLSearchParams({ page: String(page), size: String(size), sort });
  if (q) out.set('q', q);
  return out.toString();
}

export function reportQuery(kind, from, to) {
  const q = new URLSearchParams({ type: kind });
  if (from) q.set('from', from);
  if (to) q.set('to', to);
  return q.toString();
}

export function receiptPageUrl(id) {
  return withToken(`/api/receipt/${encodeURIComponent(id)}`);
}
