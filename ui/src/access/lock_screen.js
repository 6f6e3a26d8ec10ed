// The sign-in lock: the active staff by name and role, then a large PIN pad
// that works by touch on a phone and by keyboard at the counter. It sits in
// the top layer above the screen and any open dialog, so whatever was being
// typed underneath is still there after signing in.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { store } from '../store.js';
import { depotLogo } from '../components/crest.js';
import { toast } from '../components/toast.js';
import { access } from './session.js';
import { avatar } from './avatar.js';
import { roleName } from './permissions.js';

const PIN_MAX = 8;
let openLock = null; // the one lock screen, while it is shown

// options: {preselect: user id, reason: text shown above the list,
// onClose(): called once the lock is gone, signed in or not}
export function showLockScreen(options = {}) {
  if (openLock) {
    openLock.reset(options);
    return openLock;
  }
  openLock = buildLockScreen(options);
  return openLock;
}

export function lockScreenOpen() {
  return Boolean(openLock);
}

export function closeLockScreen() {
  if (openLock) openLock.close();
}

function activeStaff() {
  const cfg = access.config;
  return cfg ? cfg.users.filter((u) => u.active !== false) : [];
}

// Whether this page may be used without signing in again.
function mayDismiss() {
  return Boolean(access.user) || !access.config || !access.config.enabled;
}

function buildLockScreen(initial) {
  let chosen = null;
  let onClose = null;
  let busy = false;
  const reasonLine = h('p', { class: 'lock-reason', role: 'status' });
  const panel = h('div', { class: 'lock-panel' });
  const footer = h('div', { class: 'lock-footer' });
  const time = h('div', { class: 'lock-time' });
  const date = h('div', { class: 'lock-date' });
  const brand = h('div', { class: 'lock-brand-id' });
  const card = h('div', { class: 'lock-card' },
    h('div', { class: 'lock-brand' }, brand, h('div', { class: 'lock-clock', 'aria-hidden': 'true' }, time, date)),
    reasonLine, panel, footer);
  // The depot's name and logo, as soon as the depot's state is read.
  function renderBrand(state) {
    const settings = (state && state.settings) || {};
    mount(brand, depotLogo(settings, 44),
      h('div', { class: 'lock-brand-text' }, h('div', { class: 'lock-depot' }, settings.depot_name || 'Tovani Gas'),
        h('div', { class: 'lock-branch' }, settings.branch_name || 'Staff sign-in')));
  }
  renderBrand(store.state);
  const unsubscribe = store.subscribe((state) => { if (state) renderBrand(state); });
  function tick() {
    const now = new Date();
    time.textContent = now.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
    date.textContent = now.toLocaleDateString([], { weekday: 'short', day: 'numeric', month: 'short' });
  }
  tick();
  const clock = setInterval(tick, 15000);
  const dialog = h('dialog', { class: 'lock-screen', 'aria-label': 'Staff sign-in' }, card);

  // Keys typed here belong to the lock, not to the screen under it.
  dialog.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      if (chosen && activeStaff().length > 1) showList();
      else if (mayDismiss()) close();
    }
  });
  dialog.addEventListener('cancel', (e) => e.preventDefault());
  // The browser may close a modal dialog on its own (a second Escape): a
  // required sign-in is put straight back.
  dialog.addEventListener('close', () => {
    if (openLock === api && !mayDismiss()) dialog.showModal();
    else finish();
  });

  function renderFooter() {
    const items = [];
    if (access.user) {
      items.push(h('button', { type: 'button', class: 'btn btn-ghost lock-link', onClick: close }, 'Cancel'));
    } else if (mayDismiss()) {
      items.push(h('button', { type: 'button', class: 'btn btn-ghost lock-link', onClick: close }, icon('eye'), ' Continue without signing in'));
    }
    mount(footer, items);
  }

  function showList() {
    chosen = null;
    const staff = activeStaff();
    if (staff.length === 1) {
      showPin(staff[0]);
      return;
    }
    const buttons = staff.map((u) => h('button', {
      type: 'button', class: 'lock-user', dataset: { user: u.id },
      onClick: () => showPin(u),
    }, avatar(u, 44), h('span', { class: 'lock-user-text' },
      h('span', { class: 'lock-user-name' }, u.name || u.username),
      h('span', { class: 'lock-user-role' }, roleName(access.config, u.roleId))),
    icon('arrow', 'lock-user-go')));
    const list = h('div', { class: 'lock-users', role: 'group', 'aria-label': 'Staff accounts' }, buttons);
    // Arrow keys walk the list at the counter.
    list.addEventListener('keydown', (e) => {
      const i = buttons.indexOf(document.activeElement);
      if (i < 0) return;
      if (e.key === 'ArrowDown' || e.key === 'ArrowRight') buttons[Math.min(i + 1, buttons.length - 1)].focus();
      else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') buttons[Math.max(i - 1, 0)].focus();
      else return;
      e.preventDefault();
    });
    mount(panel,
      h('h2', { class: 'lock-title' }, 'Who is signing in?'),
      staff.length ? list : h('p', { class: 'lock-empty' }, 'No active staff accounts. Ask the owner to reactivate one.'));
    renderFooter();
    if (buttons[0]) buttons[0].focus();
  }

  function showPin(user) {
    chosen = user;
    const pin = h('input', {
      type: 'password', class: 'lock-pin', name: 'pin', autocomplete: 'off', maxlength: String(PIN_MAX),
      inputmode: matchMedia('(pointer: coarse)').matches ? 'none' : 'numeric', 'aria-label': `PIN for ${user.name || user.username}`,
      enterkeyhint: 'go', spellcheck: 'false',
    });
    const message = h('div', { class: 'lock-message', role: 'alert', hidden: true });
    const submit = h('button', { type: 'submit', class: 'key key-go', 'aria-label': 'Sign in' }, icon('arrow'));
    const keys = ['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((d) => h('button', {
      type: 'button', class: 'key', dataset: { key: d }, onClick: () => press(d),
    }, d));
    const back = h('button', { type: 'button', class: 'key key-soft', 'aria-label': 'Delete last digit', onClick: () => press('back') }, icon('erase'));
    const zero = h('button', { type: 'button', class: 'key', dataset: { key: '0' }, onClick: () => press('0') }, '0');
    const noPin = user.hasPin === false;
    const form = h('form', { class: 'lock-form', novalidate: true, autocomplete: 'off' },
      noPin
        ? h('p', { class: 'lock-note' }, icon('info'), ' This account has no PIN yet. Sign in, then ask the owner to set one.')
        : h('div', { class: 'lock-pin-wrap' }, pin),
      message,
      noPin
        ? h('button', { type: 'submit', class: 'btn btn-primary btn-lg btn-block' }, 'Sign in')
        : h('div', { class: 'keypad', role: 'group', 'aria-label': 'PIN keypad' }, keys, back, zero, submit));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      send();
    });
    pin.addEventListener('input', () => {
      const digits = pin.value.replace(/\D/g, '').slice(0, PIN_MAX);
      if (digits !== pin.value) pin.value = digits;
      message.hidden = true;
    });

    function press(key) {
      if (busy) return;
      if (key === 'back') pin.value = pin.value.slice(0, -1);
      else if (pin.value.length < PIN_MAX) pin.value += key;
      message.hidden = true;
      // Keep the keyboard's focus on the PIN at the counter; on a phone the
      // keypad is the keyboard.
      if (!matchMedia('(pointer: coarse)').matches) pin.focus();
    }

    async function send() {
      if (busy) return;
      if (!noPin && !pin.value) {
        showMessage('Type your PIN, then press Enter.');
        return;
      }
      busy = true;
      form.classList.add('is-busy');
      const res = await access.signIn(user.id, noPin ? '' : pin.value);
      busy = false;
      form.classList.remove('is-busy');
      if (res.ok) {
        const name = (access.user && access.user.name) || user.name;
        close();
        toast(`Signed in as ${name}.`);
        return;
      }
      pin.value = '';
      showMessage(res.error);
      form.classList.remove('shake');
      void form.offsetWidth; // restart the shake
      form.classList.add('shake');
      // An account gone or suspended meanwhile: the list is read again.
      if (res.status === 404 || res.status === 403) access.refresh();
      if (!noPin) pin.focus();
    }

    function showMessage(text) {
      mount(message, icon('warn'), h('span', null, ` ${text}`));
      message.hidden = false;
    }

    const others = activeStaff().length > 1;
    mount(panel,
      h('div', { class: 'lock-who' }, avatar(user, 56),
        h('div', { class: 'lock-who-text' },
          h('h2', { class: 'lock-title' }, user.name || user.username),
          h('div', { class: 'lock-user-role' }, roleName(access.config, user.roleId))),
        others ? h('button', { type: 'button', class: 'btn btn-ghost btn-sm lock-switch', onClick: showList }, 'Not you?') : null),
      noPin ? null : h('p', { class: 'lock-hint' }, 'Enter your PIN'),
      form);
    renderFooter();
    if (noPin) form.querySelector('button[type=submit]').focus();
    else pin.focus();
  }

  function reset({ preselect, reason, onClose: closed } = {}) {
    if (closed) onClose = closed;
    reasonLine.textContent = reason || '';
    reasonLine.hidden = !reason;
    const user = preselect ? activeStaff().find((u) => u.id === preselect) : null;
    if (user) showPin(user);
    else showList();
  }

  let finished = false;
  function finish() {
    if (finished) return;
    finished = true;
    clearInterval(clock);
    unsubscribe();
    dialog.remove();
    document.body.classList.remove('is-locked');
    if (openLock === api) openLock = null;
    if (onClose) onClose();
  }

  function close() {
    openLock = null;
    if (dialog.open) dialog.close();
    finish();
  }

  const api = { reset, close, dialog };
  document.body.appendChild(dialog);
  document.body.classList.add('is-locked');
  dialog.showModal();
  reset(initial);
  return api;
}
