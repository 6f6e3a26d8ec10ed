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
import { ledgerPages, debounced } from '../ledger_pages.js';

// The deposit still held after returning qty of owed shells, as the engine
// releases it: the returned share of what is held.
function depositAfter(row, qty) {
  if (qty >= row.empties_owed) return 0;
  return roundMoney(((row.empties_owed - qty) / row.empties_owed) * row.deposit_held);
}

function openReturnForm(ctx, row, reload) {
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
    await Promise.all([ctx.store.load({ quiet: true }), reload()]);
  });
  const modal = openModal({ title: 'Take an empties return', body });
  qty.select();
}

function problem(text) {
  const box = errorBox();
  box.show(text);
  return box.el;
}

const SORTS = [
  ['owed', 'Most owed first'],
  ['name', 'Name'],
  ['phone', 'Phone'],
  ['deposit', 'Largest deposit first'],
];
const PAGE_SIZE = 50;

// The ledger is read a page at a time from the engine, which searches and
// sorts it: a depot's ledger runs to 100,000 lines and more.
export function emptiesView(ctx) {
  let state = null;
  let page = null;  // the engine's last answer
  let error = '';
  const query = { q: '', page: 1, size: PAGE_SIZE, sort: 'owed' };
  const pages = ledgerPages();
  const search = h('input', { type: 'search', class: 'input', placeholder: 'Search customer name or phone\u2026', 'aria-label': 'Search the ledger', 'data-search': '' });
  const sortSelect = h('select', { class: 'input', 'aria-label': 'Sort the ledger' },
    SORTS.map(([value, label]) => h('option', { value }, label)));
  const totals = h('div', { class: 'kpis kpis-small' });
  const list = h('div');
  const prev = h('button', { type: 'button', class: 'btn btn-sm', onClick: () => turn(-1) }, 'Previous');
  const next = h('button', { type: 'button', class: 'btn btn-sm', onClick: () => turn(1) }, 'Next');
  const where = h('span', { class: 'muted small', 'data-figure': 'ledger-page', 'aria-live': 'polite' });
  const pager = h('div', { class: 'form-actions ledger-pager' }, prev, where, next);
  const el = h('div', { class: 'empties' },
    totals,
    h('div', { class: 'toolbar card' },
      h('div', { class: 'search-box' }, icon('search'), search),
      sortSelect),
    list, pager);
  const searchSoon = debounced(() => {
    query.q = search.value.trim();
    query.page = 1;
    load();
  });
  search.addEventListener('input', searchSoon);
  sortSelect.addEventListener('change', () => { query.sort = sortSelect.value; query.page = 1; load(); });

  function turn(by) {
    query.page = Math.max(1, query.page + by);
    load();
  }

  async function load() {
    const res = await pages.load({ ...query });
    if (res.stale) return;
    error = res.ok ? '' : res.error;
    if (res.ok) page = res.data;
    render();
  }

  function pageCount() {
    return Math.max(1, Math.ceil((page ? page.total_rows : 0) / query.size));
  }

  function render() {
    if (!state || (!page && !error)) return;
    const cur = currency(state);
    if (!page) {
      mount(list, problem(error));
      return;
    }
    const t = page.totals;
    mount(totals,
      h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Open accounts'), h('div', { class: 'kpi-value', 'data-figure': 'open-accounts' }, formatCount(t.open_lines)))),
      h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Shells owed'), h('div', { class: 'kpi-value', 'data-figure': 'shells-owed' }, formatCount(t.empties_owed)))),
      access.showMoney ? h('div', { class: 'kpi' }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, 'Deposits held'), h('div', { class: 'kpi-value', 'data-figure': 'deposits-held' }, formatMoney(t.deposit_held, cur)))) : null);
    const pagesInAll = pageCount();
    where.textContent = `Page ${formatCount(query.page)} of ${formatCount(pagesInAll)} \u00b7 ${formatCount(page.total_rows)} line(s)`;
    prev.disabled = query.page <= 1;
    next.disabled = query.page >= pagesInAll;
    pager.hidden = !page.total_rows;
    if (!t.lines) {
      mount(list, emptyState({ iconNode: icon('empties'), title: 'Nobody owes empties',
        text: 'When a customer takes full units without bringing all the empties (a refill exchange short of shells, or a credit empty sale), the shells owed and the deposit appear here.' }));
      return;
    }
    mount(list, error ? problem(error) : null, dataTable({
      caption: 'Empties ledger', rows: page.rows,
      rowClass: (l) => (l.empties_owed > 0 ? '' : 'row-muted'),
      empty: emptyState({ title: 'No matching accounts', text: query.q ? 'Search by part of the customer\u2019s name or phone.' : '' }),
      columns: [
        { label: 'Customer', cell: (l) => [h('strong', null, l.customer_name), h('div', { class: 'muted small' }, [l.customer_phone, l.estate_address].filter(Boolean).join(' \u00b7 '))] },
        { label: 'Item', cell: (l) => l.cylinder_name },
        { label: 'Owed', num: true, cell: (l) => (l.empties_owed > 0 ? badge(`${formatCount(l.empties_owed)} owed`, 'warn') : badge('Settled', 'ok')) },
        { label: 'Deposit held', num: true, cell: (l) => formatMoney(l.deposit_held, cur) },
        { label: 'Last change', cell: (l) => [shortStamp(l.last_updated), h('div', { class: 'muted small' }, l.notes)] },
        { label: '', className: 'actions', cell: (l) => (l.empties_owed > 0 && access.canAny('canCreate', 'canEdit') ? h('button', { type: 'button', class: 'btn btn-sm btn-primary', 'aria-label': `Take return from ${l.customer_name}`, onClick: () => openReturnForm(ctx, l, load) }, icon('undo'), ' Take return') : null) },
      ],
    }));
  }

  // The depot changed (or was looked at again): the page is asked for
  // again, a 304 when its lines are the same.
  function update(nextState) {
    state = nextState;
    render();
    load();
  }
  return { el, update };
}
