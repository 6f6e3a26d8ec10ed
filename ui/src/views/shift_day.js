// The owner's day: the shifts opened on a day with their Z figures, the
// over/short per shift and per member of staff, and each Z printable.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, isoDate } from '../format.js';
import { field } from '../components/form.js';
import { dataTable, badge } from '../components/table.js';
import { printButtons } from '../components/shift_report.js';
import { depotName } from '../components/print_page.js';
import { shiftApi, COUNTED_METHODS } from '../shift_api.js';
import { access } from '../access/session.js';

// An over/short figure with its sign in words as well as in colour.
function overShort(amount, cur) {
  if (amount == null) return '\u2014';
  if (Math.abs(amount) < 0.005) return formatMoney(0, cur);
  return h('span', { class: amount < 0 ? 'over-short-short' : 'over-short-over' },
    `${amount < 0 ? 'short' : 'over'} ${formatMoney(Math.abs(amount), cur)}`);
}

// Who may read the day: the engine asks for the same right. Nothing is
// asked before the access document is in, so no one meets a refusal.
function mayReadDay() {
  return Boolean(access.config) && !access.signedOut && (access.can('canSeeExpected') || access.can('canViewFinancials'));
}

export function shiftDayPanel({ currency }) {
  const date = h('input', { type: 'date', class: 'input', name: 'shift_day', value: isoDate(new Date()) });
  const body = h('div', { class: 'stack' });

  function render(doc) {
    const cur = currency();
    const shifts = dataTable({
      caption: `Shifts of ${doc.date}`,
      columns: [
        { label: 'Z', cell: (s) => (s.status === 'closed' ? `No. ${s.z_no}` : badge('open', 'info')) },
        { label: 'Till', cell: (s) => s.workstation },
        { label: 'Opened by', cell: (s) => s.opened_by },
        { label: 'Hours', cell: (s) => `${(s.opened_at || '').slice(11, 16)}\u2013${(s.closed_at || '').slice(11, 16)}` },
        { label: 'Sales', num: true, cell: (s) => `${s.sales_count} \u00b7 ${formatMoney(s.sales_total, cur)}` },
        ...COUNTED_METHODS.map((m) => ({ label: `${m} over/short`, num: true,
          cell: (s) => (s.status === 'closed' ? overShort((s.difference || {})[m], cur) : '\u2014') })),
        { label: 'Print', cell: (s) => (s.status === 'closed' ? h('div', { class: 'btn-row' }, printButtons(s, cur, icon, depotName())) : '') },
      ],
      rows: doc.shifts,
      rowClass: (s) => `shift-row shift-${s.status}`,
      empty: h('p', { class: 'muted' }, `No shift was opened on ${doc.date}.`),
    });
    const staff = doc.staff.length ? dataTable({
      caption: 'Over/short per member of staff',
      columns: [
        { label: 'Staff', cell: (s) => s.staff },
        { label: 'Shifts closed', num: true, cell: (s) => String(s.shifts) },
        ...COUNTED_METHODS.map((m) => ({ label: `${m} over/short`, num: true, cell: (s) => overShort(s.difference[m] ?? 0, cur) })),
      ],
      rows: doc.staff,
      rowClass: () => 'staff-row',
    }) : null;
    mount(body, shifts, staff ? h('h3', null, 'Over/short per member of staff') : null, staff);
  }

  // Shown only to those who may read it; asked again when who is signed in changes.
  async function load() {
    el.hidden = !mayReadDay();
    if (el.hidden) return;
    mount(body, h('p', { class: 'muted' }, 'Reading the shifts of the day\u2026'));
    const res = await shiftApi.day(date.value || isoDate(new Date()));
    if (!res.ok) return mount(body, h('p', { class: 'error-text', role: 'alert' }, res.error));
    render(res.data);
  }

  date.addEventListener('change', () => load());
  const el = h('section', { class: 'card stack day-panel', 'aria-label': 'Shifts of the day' },
    h('div', { class: 'card-head' }, h('h2', null, icon('calendar'), ' Shifts of the day'),
      field('Day', date)),
    body);
  load();
  // A sign-in, a sign-out or another account shows or hides the day.
  const unsubscribe = access.subscribe(() => {
    if (mayReadDay() === el.hidden) load();
  });
  return { el, load, destroy: unsubscribe };
}
