// The alert centre: a bell in the top bar with the number of notices the
// clerk has not opened yet, and a panel listing them (newest first) with a
// button that sends a test notice through the engine.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { appInfo, notificationsOf } from '../app_info.js';
import { kindLook, markSeen, noticeTime, unreadCount } from '../notices.js';
import { withBusy, errorBox } from './form.js';

const TEST_NOTICE = {
  title: 'Test notification',
  body: 'If you can read this, alerts reach this workstation.',
  kind: 'info',
  force: true, // a test shows the desktop notice even when those are switched off
};

function noticeItem(n, isNew) {
  const look = kindLook(n.kind);
  return h('li', { class: `notice${isNew ? ' notice-new' : ''}`, dataset: { kind: String(n.kind || '') } },
    h('div', { class: `notice-icon tone-${look.tone}`, title: look.label }, icon(look.icon)),
    h('div', { class: 'notice-text' },
      h('div', { class: 'notice-head' },
        h('strong', { class: 'notice-title' }, String(n.title || look.label)),
        h('time', { class: 'notice-time', datetime: String(n.createdAt || '').replace(' ', 'T') }, noticeTime(n.createdAt))),
      n.body ? h('p', { class: 'notice-body' }, String(n.body)) : null,
      h('span', { class: 'sr-only' }, `${look.label}${isNew ? ', new' : ''}`)));
}

export function alertCentre() {
  let open = false;
  let fresh = 0; // notices shown as new while the panel is open

  const count = h('span', { class: 'bell-count', hidden: true });
  const button = h('button', {
    type: 'button', class: 'icon-btn bell-btn', 'aria-label': 'Alerts', title: 'Alerts',
    'aria-haspopup': 'dialog', 'aria-expanded': 'false', 'aria-controls': 'alert-panel',
    onClick: () => (open ? close() : show()),
  }, icon('bell'), count);

  const list = h('div', { class: 'notice-scroll' });
  const errors = errorBox();
  const result = h('p', { class: 'notice-result', role: 'status', 'aria-live': 'polite' });
  const sendTest = h('button', { type: 'button', class: 'btn btn-sm', onClick: () => sendTestNotice() },
    icon('send'), ' Send test notification');
  const heading = h('h2', { id: 'alert-panel-title', tabindex: '-1' }, 'Alerts');
  const subtitle = h('p', { class: 'notice-sub' });
  const panel = h('section', { id: 'alert-panel', class: 'alert-panel', role: 'dialog', 'aria-labelledby': 'alert-panel-title', hidden: true },
    h('header', { class: 'alert-head' },
      h('div', null, heading, subtitle),
      h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close alerts', onClick: () => close() }, icon('close'))),
    errors.el,
    list,
    h('footer', { class: 'alert-foot' }, sendTest, result));

  function render(info, error) {
    const notices = notificationsOf(info);
    if (open) {
      fresh += unreadCount(notices);
      markSeen(notices);
    }
    const unread = open ? 0 : unreadCount(notices);
    count.hidden = unread === 0;
    count.textContent = unread > 9 ? '9+' : String(unread);
    button.setAttribute('aria-label', unread ? `Alerts, ${unread} unread` : 'Alerts');
    button.classList.toggle('has-unread', unread > 0);
    button.dataset.notices = String(notices.length); // how many the last load listed
    if (!open) return;
    if (error && !info) errors.show(error);
    else errors.clear();
    subtitle.textContent = notices.length
      ? `${notices.length} notice${notices.length === 1 ? '' : 's'}${fresh ? ` \u00b7 ${Math.min(fresh, notices.length)} new` : ''}`
      : '';
    mount(list, notices.length
      ? h('ul', { class: 'notice-list' }, notices.map((n, i) => noticeItem(n, i < fresh)))
      : h('div', { class: 'notice-empty' }, h('div', { class: 'empty-icon' }, icon('bell')),
        h('strong', null, 'No alerts yet'),
        h('p', { class: 'muted small' }, 'Backups, restores and software updates leave a note here.')));
  }

  function onOutside(e) {
    if (!panel.contains(e.target) && !button.contains(e.target)) close();
  }
  function onKey(e) {
    if (e.key === 'Escape') {
      close();
      button.focus();
    }
  }

  function show() {
    open = true;
    fresh = 0;
    result.textContent = '';
    panel.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    render(appInfo.info, appInfo.error);
    heading.focus();
    document.addEventListener('pointerdown', onOutside);
    document.addEventListener('keydown', onKey);
    appInfo.load();
  }

  function close() {
    if (!open) return;
    open = false;
    panel.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    document.removeEventListener('pointerdown', onOutside);
    document.removeEventListener('keydown', onKey);
    render(appInfo.info, appInfo.error);
  }

  async function sendTestNotice() {
    result.textContent = '';
    errors.clear();
    const res = await withBusy(sendTest, 'Sending\u2026', () => api.notify(TEST_NOTICE));
    if (!res.ok) {
      errors.show(res.error);
      return;
    }
    result.replaceChildren(icon('check'), ' ', h('span', null, String(res.data.message || 'Notification sent.')));
    await appInfo.load({ fresh: true });
  }

  appInfo.subscribe(render);
  return { button, panel, close };
}
