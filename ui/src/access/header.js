// The top bar's part of staff access: who is signed in (with sign-out), the
// lock button, or a sign-in button when nobody is.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { access } from './session.js';
import { avatar } from './avatar.js';
import { roleName } from './permissions.js';

// lock(): locks the workstation; signOut(); signIn(): shows the lock screen.
export function accessControls({ lock, signOut, signIn }) {
  const box = h('div', { class: 'access-controls' });
  let menuOpen = false;
  let chip = null;
  let menu = null;

  function setMenu(open) {
    menuOpen = open;
    if (!chip) return;
    chip.setAttribute('aria-expanded', open ? 'true' : 'false');
    menu.hidden = !open;
    if (open) menu.querySelector('button').focus();
  }

  document.addEventListener('pointerdown', (e) => {
    if (menuOpen && !box.contains(e.target)) setMenu(false);
  });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && menuOpen) {
      e.stopPropagation();
      setMenu(false);
      chip.focus();
    }
  });

  function render() {
    menuOpen = false;
    chip = null;
    if (!access.enabled) {
      mount(box);
      box.hidden = true;
      return;
    }
    box.hidden = false;
    const user = access.user;
    if (!user) {
      mount(box, h('button', { type: 'button', class: 'btn btn-sm access-signin', onClick: signIn }, icon('lock'), h('span', null, ' Sign in')));
      return;
    }
    const role = roleName(access.config, user.roleId);
    chip = h('button', {
      type: 'button', class: 'user-chip', 'aria-haspopup': 'menu', 'aria-expanded': 'false',
      'aria-label': `Signed in as ${user.name}, ${role}`, title: `${user.name} \u00b7 ${role}`,
      onClick: () => setMenu(!menuOpen),
    }, avatar(user, 32), h('span', { class: 'user-chip-text' },
      h('span', { class: 'user-chip-name' }, user.name || user.username),
      h('span', { class: 'user-chip-role' }, role)));
    menu = h('div', { class: 'user-menu', role: 'menu', hidden: true },
      h('div', { class: 'user-menu-head' }, avatar(user, 40),
        h('div', null, h('strong', null, user.name || user.username), h('div', { class: 'muted small' }, role),
          h('div', { class: 'muted small' }, `@${user.username}`))),
      h('button', { type: 'button', role: 'menuitem', class: 'user-menu-item', onClick: () => { setMenu(false); lock(); } },
        icon('lock'), ' Lock screen'),
      h('button', { type: 'button', role: 'menuitem', class: 'user-menu-item', onClick: () => { setMenu(false); signOut(); } },
        icon('signout'), ' Sign out'));
    const lockBtn = h('button', { type: 'button', class: 'icon-btn lock-btn', 'aria-label': 'Lock screen', title: 'Lock screen', onClick: lock },
      icon('lock'));
    mount(box, h('div', { class: 'user-chip-wrap' }, chip, menu), lockBtn);
  }

  return { el: box, render };
}
