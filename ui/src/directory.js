// The customers directory kept by the engine (regular customers saved for
// instant recall), loaded once and reloaded after every change.
import { api } from './api.js';
import { reloadable } from './reloadable.js';

const doc = reloadable({
  fetch: (opts) => api.customers(opts),
  accept: (d) => (Array.isArray(d.customers) ? d.customers.filter((c) => c && typeof c === 'object') : []),
  failure: 'The customers directory could not be read.',
});

export const directory = {
  get list() {
    return doc.value || [];
  },
  get error() {
    return doc.error;
  },
  subscribe: doc.subscribe,
  load: doc.load,
};

// Saves a customer and reloads the list; resolves to the engine's answer.
export async function saveToDirectory(customer) {
  const res = await api.saveCustomer(customer);
  if (res.ok) await directory.load({ quiet: true, fresh: true });
  return res;
}
