// The corrections of a period: totals by day, by staff member and by
// reason, every corrected line, and (for the settings right) the amount
// above which a supervisor must approve one.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount, parseNumber } from '../format.js';
import { field, numberInput, withBusy, errorBox } from '../components/form.js';
import { dataTable } from '../components/table.js';
import { toast } from '../components/toast.js';
import { store, currency } from '../store.js';
import { access } from '../access/session.js';
import { correctionApi, reasonLabel } from '../correction_api.js';

export function correctionsPanel() {
  const body = h('div', { class: 'stack', 'aria-live': 'polite' });
  const limitBox = h('div');
  const el = h('section', { class: 'card stack corrections-panel', 'aria-label': 'Corrections' },
    h('h2', null, 'Corrections: voids and returns'),
    h('p', { class: 'hint' }, 'Sales stay in the reports above as they were made; these are what was reversed since, on the day it was reversed.'),
    body, limitBox);
  const cur = () => currency(store.state);

  function summary(title, rows, key, label) {
    return dataTable({ caption: title, rows, columns: [
      { label: title, cell: (r) => label(r[key]) },
      { label: 'Corrections', num: true, cell: (r) => formatCount(r.count) },
      { label: 'Amount', num: true, cell: (r) => formatMoney(r.amount, cur()) },
    ] });
  }

  async function renderLimit() {
    if (!access.can('canManageSettings')) return mount(limitBox);
    const res = await correctionApi.settings();
    if (!res.ok) return mount(limitBox);
    const limit = numberInput({ name: 'approval_limit', value: Number(res.data.approval_limit).toFixed(2) });
    const errors = errorBox();
    const save = h('button', { type: 'submit', class: 'btn btn-sm' }, icon('check'), ' Save limit');
    const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Correction limit' },
      field('Supervisor needed above', limit, { hint: 'A void or return of more than this needs the PIN of someone who may approve corrections.' }),
      errors.el, h('div', { class: 'form-actions form-actions-start' }, save));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const value = parseNumber(limit.value, NaN);
      if (!Number.isFinite(value) || value < 0) return errors.show('Enter the limit as an amount of 0 or more.');
      const saved = await withBusy(save, 'Saving\u2026', () => correctionApi.saveSettings({ approval_limit: value }));
      if (!saved.ok) return errors.show(saved.error);
      toast('Correction limit saved.');
    });
    mount(limitBox, form);
  }

  async function load(from, to) {
    const res = await correctionApi.list(from, to);
    if (!res.ok) return mount(body, h('div', { class: 'error-box', role: 'alert' }, res.error));
    const d = res.data;
    if (!d.rows.length) return mount(body, h('p', { class: 'muted' }, 'No voids or returns in this period.'));
    mount(body,
      h('p', { class: 'corrections-total' }, `${formatCount(d.count)} correction(s) \u00b7 ${formatMoney(d.amount, cur())} reversed`),
      h('div', { class: 'row-2' },
        summary('Day', d.by_day, 'day', (v) => v),
        summary('Staff member', d.by_staff, 'staff', (v) => v)),
      summary('Reason', d.by_reason, 'reason_code', reasonLabel),
      dataTable({ caption: 'Corrected lines', rows: d.rows, columns: [
        { label: 'No.', cell: (r) => String(r.correction_id) },
        { label: 'Kind', cell: (r) => (r.kind === 'void' ? 'Void' : 'Return') },
        { label: 'Order', cell: (r) => r.order_no },
        { label: 'Qty', num: true, cell: (r) => formatCount(r.qty) },
        { label: 'Amount', num: true, cell: (r) => formatMoney(r.amount, cur()) },
        { label: 'Reason', cell: (r) => reasonLabel(r.reason_code) + (r.reason_text ? `: ${r.reason_text}` : '') },
        { label: 'Staff', cell: (r) => r.staff + (r.supervisor ? ` (approved by ${r.supervisor})` : '') },
        { label: 'When', cell: (r) => r.created_at.slice(0, 16) },
      ] }));
    return undefined;
  }

  return { el, load, renderLimit };
}
