// Turning Staff Access on: the owner sets their own PIN first (the engine
// refuses to switch on while no owner has one), chooses how the workstation
// locks, and stays signed in afterwards.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, selectInput, withBusy, errorBox } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { access } from './session.js';
import { findRole } from './permissions.js';
import { saveAccess, pinInput, validPin, PIN_RULE } from './save.js';

export const LOCK_CHOICES = [0, 1, 2, 5, 10, 15, 30, 60];

export function lockMinutesSelect(value, props = {}) {
  const choices = LOCK_CHOICES.includes(value) ? LOCK_CHOICES : [...LOCK_CHOICES, value].sort((a, b) => a - b);
  const select = selectInput(choices.map((m) => ({ value: m, label: m === 0 ? 'Never' : `After ${m} minute${m === 1 ? '' : 's'} without use` })), props);
  select.value = String(value);
  return select;
}

// The owner account to secure: the one signed in when it is an owner's,
// else the first active owner (the default "usr-admin" on a fresh depot).
function ownerAccount(cfg) {
  const isOwner = (u) => u && u.active !== false && (String(u.roleId).toLowerCase() === 'admin' || (findRole(cfg, u.roleId) || {}).fullAccess === true);
  const me = access.user && cfg.users.find((u) => u.id === access.user.id);
  return isOwner(me) ? me : cfg.users.find(isOwner) || null;
}

export function openTurnOn() {
  const cfg = access.config;
  const owner = ownerAccount(cfg);
  const errors = errorBox();
  const name = textInput({ name: 'owner_name', value: owner ? owner.name || '' : '', autocapitalize: 'words' });
  const pin = pinInput({ name: 'owner_pin', placeholder: owner && owner.hasPin ? 'Keep the current PIN' : '4 to 8 digits' });
  const pin2 = pinInput({ name: 'owner_pin_repeat' });
  const requireOnStart = h('input', { type: 'checkbox', name: 'require_login', checked: true });
  const lockAfter = lockMinutesSelect(cfg.autoLockMinutes || 10, { name: 'auto_lock' });
  const save = h('button', { type: 'submit', class: 'btn btn-primary btn-lg' }, icon('shield'), ' Turn on Staff Access');
  const needPin = !owner || !owner.hasPin;

  const form = h('form', { class: 'stack turn-on', novalidate: true, autocomplete: 'off' },
    h('ol', { class: 'turn-on-steps' },
      h('li', { class: 'turn-on-step' },
        h('h3', null, h('span', { class: 'legend-num' }, '1'), ' Your owner PIN'),
        h('p', { class: 'hint' }, needPin
          ? 'You sign in with this PIN from now on. Keep it to yourself: it opens every screen, the staff list and the settings.'
          : 'Your account already has a PIN. Type a new one only to change it.'),
        h('div', { class: 'row-2' }, field('Your name', name), h('div')),
        h('div', { class: 'row-2' }, field(needPin ? 'Owner PIN' : 'New PIN (optional)', pin), field('Repeat the PIN', pin2))),
      h('li', { class: 'turn-on-step' },
        h('h3', null, h('span', { class: 'legend-num' }, '2'), ' Locking'),
        h('label', { class: 'check' }, requireOnStart, ' Ask for a PIN whenever the interface opens'),
        field('Lock the screen', lockAfter, { hint: 'The next person signs in with their own PIN.' })),
      h('li', { class: 'turn-on-step' },
        h('h3', null, h('span', { class: 'legend-num' }, '3'), ' Then add your staff'),
        h('p', { class: 'hint' }, 'Give each cashier, manager and accountant their own account and PIN on this screen. Until you do, only you can sign in.'))),
    errors.el,
    h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Not now'), save));

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    errors.clear();
    if (!owner) return errors.show('There is no active Owner / Administrator account. Reactivate one first.');
    if (!name.value.trim()) return errors.show('Type your name.');
    if (needPin || pin.value || pin2.value) {
      if (!validPin(pin.value)) return errors.show(needPin ? `Set your owner PIN first. ${PIN_RULE}` : PIN_RULE);
      if (pin.value !== pin2.value) return errors.show('The two PINs differ. Type the same PIN twice.');
    }
    const users = access.config.users.map((u) => (u.id === owner.id
      ? { ...u, name: name.value.trim(), ...(pin.value ? { pin: pin.value } : {}) } : u));
    const res = await withBusy(save, 'Turning on\u2026', () => saveAccess({
      users, enabled: true, requireLoginOnStart: requireOnStart.checked, autoLockMinutes: Number(lockAfter.value),
    }, 'Turned on Staff Access'));
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(`Staff Access is on. You are signed in as ${(access.user && access.user.name) || name.value.trim()}.`);
  });

  const modal = openModal({ title: 'Turn on Staff Access', body: form, wide: true });
  if (needPin) pin.focus();
}
