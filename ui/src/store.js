// The depot's state as GET /api/dashboard gives it (everything the screens
// share but the empties ledger, which they page through GET /api/ledger),
// reloaded after every change and every little while, with the views told
// when it changes.
import { api } from './api.js';
import { reloadable } from './reloadable.js';

// The tag of the document held: a reload that finds nothing changed is
// answered 304 without the document.
let etag = '';
const doc = reloadable({
  fetch: async (opts) => {
    const res = await api.dashboard({ ...opts, etag: doc && doc.value ? etag : '' });
    if (res.ok && !res.unchanged) etag = res.etag || '';
    return res;
  },
  accept: normalise,
  failure: 'The depot state could not be read.',
});

export const store = {
  get state() {
    return doc.value;
  },
  get error() {
    return doc.error;
  },
  // 0 when the engine could not be reached at all.
  get status() {
    return doc.status;
  },
  subscribe: doc.subscribe,
  load: doc.load,
};

function normalise(raw) {
  return {
    settings: raw.settings || {},
    kpis: raw.kpis || {},
    cylinders: raw.cylinders || [],
    riders: raw.riders || [],
    deliveries: raw.deliveries || [],
    alerts: raw.alerts || [],
    batches: raw.refill_batches || [],
    dailyFlow: raw.daily_flow || [],
  };
}

export function currency(state) {
  return (state && state.settings && state.settings.currency) || 'KES';
}

export function cylinderById(state, id) {
  return state.cylinders.find((c) => c.id === id) || null;
}

export function riderById(state, id) {
  return state.riders.find((r) => r.id === id) || null;
}
