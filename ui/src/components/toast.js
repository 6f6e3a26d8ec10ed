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

// action: {label, run} adds a button (an undo, say) for as long as the toast shows.
export function toast(message, kind = 'ok', { action, ms } = {}) {
  const shown = ms || (kind === 'error' ? 6500 : 3500);
  const el = h('div', { class: `toast toast-${kind}` },
    icon(kind === 'ok' ? 'check' : kind === 'error' ? 'warn' : 'info'), h('span', null, message));
  if (action) {
    el.classList.add('toast-action');
    el.appendChild(h('button', { type: 'button', class: 'btn btn-sm', onClick: () => { el.remove(); action.run(); } }, action.label));
  }
  ensureRegion().appendChild(el);
  setTimeout(() => el.classList.add('toast-out'), shown);
  setTimeout(() => el.remove(), shown + 500);
  return { close: () => el.remove() };
}
