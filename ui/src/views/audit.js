// The audit log: who signed in, who failed a PIN, who changed staff and
// roles; the newest 100 entries first, newest first, and on request the
// whole history the depot's database keeps, a page at a time.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { selectInput, withBusy } from '../components/form.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { access } from '../access/session.js';
import { api } from '../api.js';

function eventTone(event) {
  const text = String(event || '').toLowerCase();
  if (/failed|blocked|locked out|too many|denied|suspended/.test(text)) return 'danger';
  if (/signed in/.test(text)) return 'ok';
  if (/signed out|locked workstation/.test(text)) return 'neutral';
  return 'info';
}

function eventLabel(tone) {
  return { danger: 'Alert', ok: 'Sign-in', neutral: 'Sign-out', info: 'Change' }[tone];
}

export function auditView() {
  const filter = { actor: '', q: '' };
  const actorSelect = selectInput([], { name: 'actor', 'aria-label': 'Show entries by' });
  const search = h('input', { type: 'search', class: 'input', placeholder: 'Search events\u2026', 'aria-label': 'Search events', 'data-search': '' });
  const reload = h('button', { type: 'button', class: 'btn' }, icon('refresh'), ' Reload');
  const olderButton = h('button', { type: 'button', class: 'btn' }, 'Show older entries');
  const olderError = h('p', { class: 'form-error', role: 'alert', hidden: true });
  // The history as loaded so far: null while the newest 100 are shown.
  let history = null;
  const HISTORY_PAGE = 500;
  const countLine = h('p', { class: 'muted small' });
  const list = h('div', { 'aria-live': 'polite' });
  const el = h('div', { class: 'audit' },
    h('div', { class: 'toolbar card' },
      h('div', { class: 'audit-tools' },
        h('div', { class: 'search-box' }, icon('search'), search),
        actorSelect, reload)),
    countLine, list, h('div', { class: 'audit-older' }, olderButton, olderError));

  actorSelect.addEventListener('change', () => { filter.actor = actorSelect.value; render(); });
  search.addEventListener('input', () => { filter.q = search.value.trim().toLowerCase(); render(); });
  reload.addEventListener('click', () => withBusy(reload, 'Reloading\u2026', () => {
    history = null;
    return access.refresh({ quiet: false });
  }));
  olderButton.addEventListener('click', () => withBusy(olderButton, 'Loading\u2026', async () => {
    const before = history && history.entries.length ? history.entries[history.entries.length - 1].id : 0;
    const res = await api.auditHistory(before, HISTORY_PAGE);
    olderError.hidden = res.ok;
    if (!res.ok) {
      olderError.textContent = res.error;
      return;
    }
    const page = Array.isArray(res.data.entries) ? res.data.entries : [];
    history = { entries: (history ? history.entries : []).concat(page), complete: page.length < HISTORY_PAGE };
    render();
  }));

  function fillActors(entries) {
    const actors = [...new Set(entries.map((e) => String(e.actor || 'System')))].sort((a, b) => a.localeCompare(b));
    if (filter.actor && !actors.includes(filter.actor)) actors.unshift(filter.actor);
    actorSelect.replaceChildren(h('option', { value: '' }, 'Everyone'), ...actors.map((a) => h('option', { value: a }, a)));
    actorSelect.value = filter.actor;
  }

  function render() {
    const cfg = access.config;
    if (!cfg) {
      mount(list, h('p', { class: 'muted' }, h('span', { class: 'spinner' }), ' Reading the audit log\u2026'));
      return;
    }
    const entries = history ? history.entries : cfg.auditLog;
    olderButton.hidden = Boolean(history && history.complete);
    fillActors(entries);
    const rows = entries.filter((e) => (!filter.actor || String(e.actor || 'System') === filter.actor) &&
      (!filter.q || `${e.event} ${e.actor}`.toLowerCase().includes(filter.q)));
    countLine.textContent = entries.length
      ? `${rows.length} of ${entries.length} entr${entries.length === 1 ? 'y' : 'ies'} \u00b7 ${
        history ? (history.complete ? 'the whole history' : 'older entries load on request') : 'the newest 100'}`
      : '';
    if (!entries.length) {
      mount(list, emptyState({ iconNode: icon('audit'), title: 'Nothing recorded yet',
        text: 'Sign-ins, failed PINs, sign-outs and every change to staff and roles are written here.' }));
      return;
    }
    mount(list, dataTable({
      caption: 'Audit log', rows,
      empty: emptyState({ title: 'No matching entries', text: 'Choose \u201cEveryone\u201d or clear the search to see all entries.' }),
      columns: [
        { label: 'Time', cell: (e) => h('span', { class: 'nowrap' }, String(e.ts || '').slice(0, 19)) },
        { label: 'Actor', cell: (e) => h('strong', null, e.actor || 'System') },
        { label: 'Event', cell: (e) => {
          const tone = eventTone(e.event);
          return h('span', { class: 'audit-event' }, badge(eventLabel(tone), tone), ' ', e.event || '');
        } },
      ],
    }));
  }

  const unsubscribe = access.subscribe(render);
  render();
  access.refresh();
  return { el, update() {}, destroy: unsubscribe };
}
