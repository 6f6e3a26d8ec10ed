// The engine's document about itself (GET /api/tovani/info): identity,
// phone address and the alert list. Reloaded with the depot figures, so the
// bell and the About screen follow without a poll of their own.
import { api } from './api.js';

const listeners = new Set();
let current = null;
let lastError = '';
let loading = null;

export const appInfo = {
  get info() {
    return current;
  },
  get error() {
    return lastError;
  },
  subscribe(fn) {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },
  // Concurrent callers share one request, except a caller that has just
  // changed something (`fresh`), who waits for a request made after it. A
  // failed reload keeps the last good document, so a dropped Wi-Fi does not
  // empty the alert list.
  load({ quiet = false, fresh = false } = {}) {
    if (loading) return fresh ? loading.then(() => appInfo.load({ quiet })) : loading;
    loading = api.appInfo({ quiet }).then((res) => {
      loading = null;
      if (res.ok && res.data && res.data.ok) {
        current = res.data;
        lastError = '';
      } else {
        lastError = res.error || 'The workstation details could not be read.';
      }
      for (const fn of listeners) fn(current, lastError);
      return res.ok;
    });
    return loading;
  },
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
