// The latest orders: search, follow a rider's drops, change status, reprint.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount, shortStamp } from '../format.js';
import { currency } from '../store.js';
import { statusBadge, emptyState } from '../components/table.js';
import { segmented, selectInput } from '../components/form.js';
import { openSlipModal } from './slip_modal.js';
import { offerDispatchSms } from '../integrations/dispatch_notice.js';
import { STATUSES, changeStatus } from './order_status.js';
import { myDropsView } from './my_drops.js';
import { access } from '../access/session.js';
import { denyButton } from '../access/guard.js';
import { badge } from '../components/table.js';
import { openCorrectionForm } from './correction_form.js';
import { correctionApi, reasonLabel } from '../correction_api.js';

const RIDER_KEY = 'tovani.orders.rider';

function matches(d, q) {
  if (!q) return true;
  const text = `${d.order_no} ${d.customer_name} ${d.customer_phone} ${d.estate_address} ${d.cylinder_name} ${d.rider_name} ${d.mpesa_ref} ${d.payment_method}`.toLowerCase();
  return q.toLowerCase().split(/\s+/).filter(Boolean).every((w) => text.includes(w));
}

export function ordersView(ctx, arg) {
  if (arg === 'mine') return myDropsView(ctx);
  let state = null;
  // The corrections of the listed orders, by order number; read again when
  // the orders or the takings change.
  let corrections = new Map();
  let correctionsKey = '';
  const filter = { q: '', status: 'all', rider: localStorage.getItem(RIDER_KEY) || 'all' };
  const search = h('input', { type: 'search', class: 'input', placeholder: 'Search order no, customer, phone, estate, item\u2026', 'aria-label': 'Search orders', 'data-search': '' });
  const statusGroup = segmented('status_filter', [{ value: 'all', label: 'All' }, ...STATUSES.map((s) => ({ value: s, label: s }))],
    'all', (v) => { filter.status = v; render(); }, { label: 'Show orders by status' });
  const riderSelect = selectInput([], { 'aria-label': 'Rider' });
  const list = h('div', { class: 'orders-list', 'aria-live': 'polite' });
  const countLine = h('p', { class: 'muted small' });
  // Any order's slip, by its number, even one older than the list shows.
  const reprintInput = h('input', { type: 'text', class: 'input input-sm', name: 'reprint_no', placeholder: 'GW-2025-007',
    'aria-label': 'Order number to reprint', autocapitalize: 'characters', spellcheck: 'false' });
  const reprintForm = h('form', { class: 'reprint-form', 'aria-label': 'Reprint an order' }, reprintInput,
    h('button', { type: 'submit', class: 'btn btn-sm' }, icon('receipt'), ' Reprint'));
  reprintForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const key = reprintInput.value.trim().toUpperCase();
    if (key) openSlipModal(key);
  });
  const el = h('div', { class: 'orders' },
    h('div', { class: 'toolbar card' },
      h('div', { class: 'search-box' }, icon('search'), search),
      h('div', { class: 'toolbar-row' }, statusGroup, riderSelect, reprintForm,
        h('a', { href: '#/orders/mine', class: 'btn btn-sm' }, icon('truck'), ' My drops'))),
    countLine, list);

  search.addEventListener('input', () => { filter.q = search.value.trim(); render(); });
  riderSelect.addEventListener('change', () => {
    filter.rider = riderSelect.value;
    localStorage.setItem(RIDER_KEY, filter.rider);
    render();
  });

  async function setStatus(d, status, control) {
    control.disabled = true;
    const changed = await changeStatus(ctx, d, status);
    control.disabled = false;
    if (!changed && control.tagName === 'SELECT') control.value = d.status;
    if (changed && status === 'Dispatched') offerDispatchSms(d, state.settings);
  }

  function orderCard(d, cur) {
    const statusSelect = selectInput(STATUSES.map((s) => ({ value: s, label: s })), { 'aria-label': `Status of ${d.order_no}`, class: 'input input-sm' });
    statusSelect.value = d.status;
    // A rider's phone account changes its own rider's drops only, as the engine holds it to.
    const denied = access.denialAny('canCreate', 'canEdit') ||
      (access.riderId && d.rider_id !== access.riderId ? 'Your account acts only for its own rider’s drops.' : '');
    denyButton(statusSelect, denied);
    statusSelect.addEventListener('change', () => setStatus(d, statusSelect.value, statusSelect));
    const deliveredBtn = d.status === 'Dispatched' && !denied
      ? h('button', { type: 'button', class: 'btn btn-sm btn-primary', onClick: (e) => setStatus(d, 'Delivered', e.currentTarget) }, icon('check'), ' Mark delivered')
      : null;
    const corrected = corrections.get(d.order_no) || [];
    const correctBtn = h('button', { type: 'button', class: 'btn btn-sm', onClick: () => openCorrectionForm(d, { onDone: () => { correctionsKey = ''; loadCorrections(); } }) }, icon('undo'), ' Void / return');
    denyButton(correctBtn, access.denial('canCreate'));
    const marks = corrected.map((c) => h('div', { class: 'oc-correction', dataset: { correction: c.kind } },
      badge(c.kind === 'void' ? 'VOID' : 'RETURNED', 'warn'),
      ` ${formatCount(c.qty)} · ${formatMoney(c.amount, cur)} · ${reasonLabel(c.reason_code)}${c.reason_text ? `: ${c.reason_text}` : ''} · ${c.staff}${c.supervisor ? ` (approved by ${c.supervisor})` : ''}`));
    return h('article', { class: 'order-card', dataset: { order: d.order_no } },
      h('div', { class: 'oc-head' },
        h('div', null, h('strong', { class: 'oc-no' }, d.order_no), ' ', statusBadge(d.status)),
        h('strong', { class: 'oc-total' }, formatMoney(d.total_amount, cur))),
      h('div', { class: 'oc-grid' },
        h('div', null, h('div', { class: 'oc-k' }, 'Customer'), h('div', null, d.customer_name),
          d.customer_phone ? h('a', { href: `tel:${d.customer_phone}`, class: 'small' }, icon('phone'), ` ${d.customer_phone}`) : null,
          h('div', { class: 'muted small' }, icon('pin'), ` ${d.estate_address}`)),
        h('div', null, h('div', { class: 'oc-k' }, 'Item'), h('div', null, `${formatCount(d.qty)} \u00d7 ${d.cylinder_name}`),
          h('div', { class: 'muted small' }, `${d.sale_type}${d.sale_type === 'Refill Exchange' ? ` \u00b7 ${d.empties_returned} returned` : ''}`)),
        h('div', null, h('div', { class: 'oc-k' }, 'Rider & payment'), h('div', null, d.rider_name),
          h('div', { class: 'muted small' }, `${d.payment_method}${d.mpesa_ref ? ` \u00b7 ${d.mpesa_ref}` : ''}${d.delivery_fee > 0 ? ` \u00b7 fee ${formatMoney(d.delivery_fee, cur)}` : ''}`)),
        h('div', null, h('div', { class: 'oc-k' }, 'Recorded'), h('div', null, shortStamp(d.created_at)))),
      marks,
      h('div', { class: 'oc-actions' }, deliveredBtn, statusSelect,
        h('button', { type: 'button', class: 'btn btn-sm', onClick: () => openSlipModal(d.id, d) }, icon('receipt'), ' Slip'),
        correctBtn));
  }

  function render() {
    if (!state) return;
    const cur = currency(state);
    const rows = state.deliveries.filter((d) => matches(d, filter.q) &&
      (filter.status === 'all' || d.status === filter.status) &&
      (filter.rider === 'all' || String(d.rider_id) === filter.rider));
    countLine.textContent = state.deliveries.length
      ? `${formatCount(rows.length)} of the latest ${formatCount(state.deliveries.length)} order(s)` +
        (rows.length && access.showMoney ? ` \u00b7 ${formatMoney(rows.reduce((s, d) => s + d.total_amount, 0), cur)}` : '')
      : '';
    if (!state.deliveries.length) {
      mount(list, emptyState({ iconNode: icon('orders'), title: 'No orders yet',
        text: 'Every counter sale and rider delivery is listed here with its slip.',
        actions: access.canSee('sale') ? [h('a', { href: '#/sale', class: 'btn btn-primary' }, icon('sale'), ' New sale')] : [] }));
      return;
    }
    const looksLikeOrderNo = /^gw-\d{4}-\d+$/i.test(filter.q);
    if (!rows.length) {
      mount(list, emptyState({ title: 'No matching orders', text: 'Only the latest 120 orders are searched here.',
        actions: looksLikeOrderNo ? [h('button', { type: 'button', class: 'btn', onClick: () => openSlipModal(filter.q.toUpperCase()) }, icon('receipt'), ` Look up slip ${filter.q.toUpperCase()}`)] : [] }));
      return;
    }
    mount(list, rows.map((d) => orderCard(d, cur)));
  }

  async function loadCorrections() {
    const key = `${state.deliveries.length}:${state.deliveries.length ? state.deliveries[0].id : 0}:${state.kpis.sales_revenue}`;
    if (key === correctionsKey || !state.deliveries.length) return;
    correctionsKey = key;
    const oldest = state.deliveries[state.deliveries.length - 1].created_at.slice(0, 10);
    const res = await correctionApi.list(oldest, '');
    if (!res.ok) return;
    corrections = new Map();
    for (const c of res.data.rows) {
      if (!corrections.has(c.order_no)) corrections.set(c.order_no, []);
      corrections.get(c.order_no).push(c);
    }
    render();
  }

  function update(next) {
    state = next;
    loadCorrections();
    const options = [h('option', { value: 'all' }, 'All riders & counter'), h('option', { value: '0' }, 'Counter sales only'),
      // The name alone, under a group that says what it filters: a long name still fits the box.
      state.riders.length ? h('optgroup', { label: 'One rider\u2019s drops' },
        state.riders.map((r) => h('option', { value: String(r.id) }, r.full_name))) : null].filter(Boolean);
    riderSelect.replaceChildren(...options);
    if (![...riderSelect.options].some((o) => o.value === filter.rider)) filter.rider = 'all';
    riderSelect.value = filter.rider;
    render();
  }

  return { el, update };
}
