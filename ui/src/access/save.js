// Saving staff, roles and switches: the whole document goes to the engine in
// one request, as the engine replaces it whole. When the engine asks for an
// administrator, an owner's or manager's PIN can authorise the one save.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { openModal } from '../components/modal.js';
import { field } from '../components/form.js';
import { access } from './session.js';

export const PIN_RULE = 'Use 4 to 8 digits for a PIN.';

export function validPin(pin) {
  return /^\d{4,8}$/.test(pin);
}

// A PIN box: numbers only, never filled from anything stored.
export function pinInput(props = {}) {
  return h('input', {
    type: 'password', class: 'input pin-input', inputmode: 'numeric', autocomplete: 'new-password',
    maxlength: '8', pattern: '[0-9]*', spellcheck: 'false', ...props,
  });
}

// Resolves the Admin PIN typed, or '' when the dialog is closed.
function askAdminPin(message) {
  return new Promise((resolve) => {
    let answer = '';
    const pin = pinInput({ name: 'admin_pin' });
    const problem = h('p', { class: 'error-text', role: 'alert' });
    const form = h('form', { class: 'stack', novalidate: true },
      h('div', { class: 'error-box' }, icon('lock'), h('span', null, message)),
      h('p', null, 'An owner or manager can type their own PIN to approve this change.'),
      field('Admin PIN', pin), problem,
      h('div', { class: 'form-actions' },
        h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Cancel'),
        h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Approve and save')));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      if (!pin.value.trim()) {
        problem.textContent = 'Type the Admin PIN.';
        return;
      }
      answer = pin.value.trim();
      modal.close();
    });
    const modal = openModal({ title: 'Approval needed', body: form, onClose: () => resolve(answer) });
  });
}

function forSave(user) {
  const copy = { ...user };
  delete copy.hasPin;
  delete copy.pinHash;
  return copy;
}

// changes: any of {users, roles, enabled, requireLoginOnStart, autoLockMinutes};
// note: the audit log's line for this save. Resolves the engine's answer.
export async function saveAccess(changes, note) {
  const cfg = access.config || {};
  const body = {
    enabled: cfg.enabled === true,
    requireLoginOnStart: cfg.requireLoginOnStart === true,
    autoLockMinutes: cfg.autoLockMinutes || 0,
    roles: cfg.roles || [],
    ...changes,
    users: (changes.users || cfg.users || []).map(forSave),
    auditNote: note,
  };
  let res = await api.saveAccess(body);
  if (!res.ok && res.status === 403 && res.data && res.data.rbacDenied) {
    const adminPin = await askAdminPin(res.error);
    if (!adminPin) return res;
    res = await api.saveAccess({ ...body, adminPin });
  }
  if (res.ok) access.accept(res.data);
  return res;
}

// "yyyy-mm-dd hh:nn:ss" in local time, as the engine writes times.
export function localStamp(d = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}
