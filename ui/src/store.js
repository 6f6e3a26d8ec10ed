// The depot's state as GET /api/state gives it, reloaded after every change
// and every little while, with the views told when it changes.
import { api } from './api.js';

const listeners = new Set();
let current = null;
let lastError = '';
let lastStatus = 200;
let loading = null;

export const store = {
  get state() {
    return current;
  },
  get error() {
    return lastError;
  },
  // 0 when the engine could not be reached at all.
  get status() {
    return lastStatus;
  },
  subscribe(fn) {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },
  // Reloads the state; concurrent callers share one request.
  load({ quiet = false } = {}) {
    if (loading) return loading;
    loading = api.state({ quiet }).then((res) => {
      loading = null;
      lastStatus = res.status;
      if (res.ok && res.data && res.data.ok) {
        current = normalise(res.data);
        lastError = '';
      } else {
        lastError = res.error || 'The depot state could not be read.';
      }
      for (const fn of listeners) fn(current, lastError);
      return res.ok;
    });
    return loading;
  },
};

function normalise(doc) {
  return {
    settings: doc.settings || {},
    kpis: doc.kpis || {},
    cylinders: doc.cylinders || [],
    riders: doc.riders || [],
    deliveries: doc.deliveries || [],
    ledger: doc.empties_ledger || [],
    batches: doc.refill_batches || [],
    dailyFlow: doc.daily_flow || [],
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
