// Short notices in a corner; announced to screen readers.
import { h } from '../dom.js';
import { icon } from '../icons.js';

let region = null;

function ensureRegion() {
  if (!region || !region.isConnected) {
    region = h('div', { class: 'toasts', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(region);
  }
  return region;
}

export function toast(message, kind = 'ok') {
  const el = h('div', { class: `toast toast-${kind}` },
    icon(kind === 'ok' ? 'check' : kind === 'error' ? 'warn' : 'info'), h('span', null, message));
  ensureRegion().appendChild(el);
  setTimeout(() => el.classList.add('toast-out'), kind === 'error' ? 6500 : 3500);
  setTimeout(() => el.remove(), kind === 'error' ? 7000 : 4000);
}
