// The engine's document about itself (GET /api/tovani/info): identity,
// phone address and the alert list. Reloaded with the depot figures, so the
// bell and the About screen follow without a poll of their own.
import { api } from './api.js';
import { reloadable } from './reloadable.js';

const doc = reloadable({ fetch: (opts) => api.appInfo(opts), accept: (d) => d, failure: 'The workstation details could not be read.' });

export const appInfo = {
  get info() {
    return doc.value;
  },
  get error() {
    return doc.error;
  },
  subscribe: doc.subscribe,
  load: doc.load,
};

export function notificationsOf(info) {
  return (info && Array.isArray(info.notifications) ? info.notifications : [])
    .filter((n) => n && typeof n === 'object');
}

// True when the phone address is the loopback one: the engine found no
// network address, so a phone cannot open it.
export function isLoopbackUrl(url) {
  try {
    const host = new URL(url).hostname;
    return /^127\./.test(host) || host === 'localhost' || host === '[::1]';
  } catch {
    return true;
  }
}
