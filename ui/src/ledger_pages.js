// Pages of the empties ledger as GET /api/ledger answers them. The last few
// answers are kept with their tags, so asking for a page again after a
// change elsewhere costs a 304 when that page is still the same.
import { api, ledgerQuery } from './api.js';

const KEPT = 20;

export function ledgerPages() {
  const held = new Map();  // query text -> { etag, data }
  let latest = 0;
  return {
    // Resolves to { ok, data, error, stale }: stale when a later load was
    // asked for meanwhile, whose answer is the one to show.
    async load(query) {
      const ticket = ++latest;
      const key = ledgerQuery(query);
      const prev = held.get(key);
      const res = await api.ledger(query, { quiet: true, etag: prev ? prev.etag : '' });
      const stale = ticket !== latest;
      if (res.ok && res.unchanged && prev) return { ok: true, data: prev.data, stale };
      if (res.ok && res.data) {
        held.delete(key);
        held.set(key, { etag: res.etag || '', data: res.data });
        if (held.size > KEPT) held.delete(held.keys().next().value);
        return { ok: true, data: res.data, stale };
      }
      return { ok: false, error: res.error || 'The empties ledger could not be read.', stale };
    },
  };
}

// Calls fn once the calls have paused for `ms`: a search asks the engine
// when the typing stops, not on every key.
export function debounced(fn, ms = 250) {
  let timer = null;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), ms);
  };
}
