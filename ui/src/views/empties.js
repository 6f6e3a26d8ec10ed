// The empties ledger: who owes which shells and the deposit held; returns.
import { h, mount } from '../dom.js';
import { workstationName } from '../workstation.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, formatCount, roundMoney, shortStamp } from '../format.js';
import { currency } from '../store.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { field, textInput, numberInput, withBusy, errorBox } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';

// The deposit still held after returning qty of owed shells, as the engine
// releases it: the returned share of what is held.
function depositAfter(row, qty) {
  if (qty >= row.empties_owed) return 0;
  return roundMoney(((row.empties_owed - qty) / row.empties_owed) * row.deposit_held);
}

function openReturnForm(ctx, row) {
  const cur = currency(ctx.store.state);
  const qty = numberInput({ inputmode: 'numeric', name: 'qty_returned', value: String(row.empties_owed) });
  const notes = textInput({ name: 'notes', placeholder: 'Optional, e.g. brought by rider' });
  const preview = h('div', { class: 'return-preview', 'aria-live': 'polite' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('undo'), ' Take return');
  const body = h('div', { class: 'stack' });
  const form = h('form', { class: 'stack', novalidate: true },
    h('div', { class: 'ledger-summary' },
      h('strong', null, row.customer_name), h('div', { class: 'muted small' }, [row.customer_phone, row.estate_address].filter(Boolean).join(' \u00b7 ')),
      h('div', null, `Owes ${formatCount(row.empties_owed)} \u00d7 ${row.cylinder_name} \u00b7 deposit held ${formatMoney(row.deposit_held, cur)}`)),
    field('Shells returned now', qty), field('Notes', notes), preview, errors.el,
    h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.dismiss() }, 'Cancel'), save));
  body.appendChild(form);

  function refreshPreview() {
    const n = parseInt(qty.value, 10);
    if (!Number.isFinite(n) || n < 1 || n > row.empties_owed) {
      mount(preview);
      return;
    }
    const after = depositAfter(row, n);
    mount(preview, h('p', null, `Deposit to release: `, h('strong', null, formatMoney(roundMoney(row.deposit_held - after), cur)),
      ` \u00b7 still owed after: ${formatCount(row.empties_owed - n)}`));
  }
  qty.addEventListener('input', refreshPreview);
  refreshPreview();

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (!/^\s*-?\d+\s*$/.test(qty.value)) return errors.show('Enter the number of shells returned as a whole number.');
    errors.clear();
    const res = await withBusy(save, 'Recording return\u2026', () => api.returnEmpties({
      ledger_id: row.id, qty_returned: parseInt(qty.value, 10), notes: notes.value, workstation: workstationName() }));
    if (!res.ok) return errors.show(res.error);
    const r = res.data;
    const released = roundMoney(row.deposit_held - r.deposit_held);
    // Deposits taken in money: the clerk hands this much back from the drawer.
    const payBack = Number(r.deposit_paid_back) || 0;
    mount(body, h('div', { class: 'success-banner', role: 'status' }, icon('check'),
      h('div', null, h('strong', null, `Return recorded for ${row.customer_name}`),
        payBack > 0
          ? h('div', { class: 'pay-back' }, 'Pay back from the drawer: ', h('strong', { 'data-figure': 'paid-back' }, formatMoney(payBack, cur)))
          : h('div', null, 'Deposit released: ', h('strong', { 'data-figure': 'released' }, formatMoney(released, cur))),
        h('div', null, `Still owed: ${formatCount(r.empties_owed)} \u00b7 deposit held ${formatMoney(r.deposit_held, cur)}`),
        h('div', { class: 'muted small' }, `Depot now has ${formatCount(r.new_empty_stock)} empty \u00b7 ${formatCount(r.new_customer_held)} with customers`))),
    h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-primary', onClick: () => modal.close() }, 'Done')));
    body.querySelector('.form-actions .btn').focus();
    toast(payBack > 0 ? `Pay ${formatMoney(payBack, cur)} back to ${row.customer_name}` : `Deposit released: ${formatMoney(released, cur)}`);
    await ctx.store.load({ quiet: true });
  });
  const modal = openModal({ title: 'Take an empties return', body });
  qty.select();
}

export function emptiesView(ctx) {
  let state = null;
  let showSettled = false;
  const search = h('input', { type: 'search', class: 'input', placeholder: 'Search customer, phone, estate or item\u2026', 'aria-label': 'Search the ledger', 'data-search': '' });
  const settledToggle = h('input', { type: 'checkbox' });
  const settledLabel = h('span');
  const totals = h('div', { class: 'kpis kpis-small' });
  const list = h('div');
  const el = h('div', { class: 'empties' },
    totals,
    h('div', { class: 'toolbar card' },
      h('div', { class: 'search-box' }, icon('search'), search),
      h('label', { class: 'check' }, settledToggle, ' ', settledLabel)),
    list);
  search.addEventListener('input', render);
  settledToggle.addEventListener('change', () => { showSettled = settledToggle.checked; render(); });

  function render() {
    const cur = currency(state);
    const open = state.ledger.filter((l) => l.empties_owed > 0);
    const settled = state.ledger.length - open.length;
    settledLabel.textContent = `Show settled accounts (${formatCount(settled)})`;
    const owedTotal = open.reduce((s, l) => s + l.empties_owed, 0);
    mount(totals,
      h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Open accounts'), h('div', { class: 'kpi-value' }, formatCount(open.length)))),
      h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Shells owed'), h('div', { class: 'kpi-value' }, formatCount(owedTotal)))),
      access.showMoney ? h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Deposits held'), h('div', { class: 'kpi-value' }, formatMoney(state.kpis.deposit_held_total, cur)))) : null);
    if (!state.ledger.length) {
      mount(list, emptyState({ iconNode: icon('empties'), title: 'Nobody owes empties',
        text: 'When a customer takes full units without bringing all the empties (a refill exchange short of shells, or a credit empty sale), the shells owed and the deposit appear here.' }));
      return;
    }
    const q = search.value.trim().toLowerCase();
    const rows = state.ledger.filter((l) => (showSettled || l.empties_owed > 0) &&
      (!q || `${l.customer_name} ${l.customer_phone} ${l.estate_address} ${l.cylinder_name}`.toLowerCase().includes(q)));
    mount(list, dataTable({
      caption: 'Empties ledger', rows,
      rowClass: (l) => (l.empties_owed > 0 ? '' : 'row-muted'),
      empty: emptyState({ title: open.length ? 'No matching accounts' : 'Every account is settled', text: settled && !showSettled ? 'Tick \u201cShow settled accounts\u201d to see customers who owe nothing.' : '' }),
      columns: [
        { label: 'Customer', cell: (l) => [h('strong', null, l.customer_name), h('div', { class: 'muted small' }, [l.customer_phone, l.estate_address].filter(Boolean).join(' \u00b7 '))] },
        { label: 'Item', cell: (l) => l.cylinder_name },
        { label: 'Owed', num: true, cell: (l) => (l.empties_owed > 0 ? badge(`${formatCount(l.empties_owed)} owed`, 'warn') : badge('Settled', 'ok')) },
        { label: 'Deposit held', num: true, cell: (l) => formatMoney(l.deposit_held, cur) },
        { label: 'Last change', cell: (l) => [shortStamp(l.last_updated), h('div', { class: 'muted small' }, l.notes)] },
        { label: '', className: 'actions', cell: (l) => (l.empties_owed > 0 && access.canAny('canCreate', 'canEdit') ? h('button', { type: 'button', class: 'btn btn-sm btn-primary', 'aria-label': `Take return from ${l.customer_name}`, onClick: () => openReturnForm(ctx, l) }, icon('undo'), ' Take return') : null) },
      ],
    }));
  }

  function update(next) {
    state = next;
    render();
  }
  return { el, update };
}
