// A rider's trip at the dispatch desk: sending him out with a load and a
// float, the hand-over with its differences shown before it is saved, and
// his ledger of what he owes.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount, parseNumber } from '../format.js';
import { currency } from '../store.js';
import { field, numberInput, selectInput, textInput, withBusy, errorBox } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { workstationName } from '../workstation.js';
import { tripApi } from '../trip_api.js';

function count(input) {
  return Math.max(0, Math.trunc(parseNumber(input.value, 0)));
}

function actions(modal, save) {
  return h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Cancel'), save);
}

// The load: one quantity per active item, left empty for none.
export function openSendOut(ctx, state, rider, onDone) {
  const items = state.cylinders.filter((c) => c.active);
  const qty = new Map(items.map((c) => [c.id, numberInput({ inputmode: 'numeric', placeholder: '0', 'aria-label': `Load ${c.brand_name}` })]));
  const float = numberInput({ placeholder: '0.00', 'aria-label': 'Change float' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('truck'), ' Send out');
  const form = h('form', { class: 'stack', novalidate: true },
    h('p', { class: 'muted' }, 'Full units and water on the bike, and the change float handed over.'),
    h('div', { class: 'trip-load' }, items.map((c) => h('label', { class: 'trip-row' }, h('span', null, c.brand_name), qty.get(c.id)))),
    field('Change float', float),
    errors.el);
  const modal = openModal({ title: `Send ${rider.full_name} out`, body: form });
  form.appendChild(actions(modal, save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const load = items.map((c) => ({ cylinder_id: c.id, qty: count(qty.get(c.id)) })).filter((l) => l.qty > 0);
    const res = await withBusy(save, 'Sending\u2026', () => tripApi.open({ rider_id: rider.id, load, float: parseNumber(float.value, 0), workstation: workstationName() }));
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(`${rider.full_name} is out on trip ${res.data.trip_id}.`);
    onDone();
  });
}

function differenceText(amount, cur) {
  if (!amount) return 'exact';
  return amount < 0 ? `short ${formatMoney(-amount, cur)}` : `over ${formatMoney(amount, cur)}`;
}

// What the hand-over will record, as the engine works it out.
function handOverSummary(doc, cur) {
  const missing = doc.items.filter((i) => i.missing > 0);
  return [
    h('dl', { class: 'rc-figures' },
      h('div', null, h('dt', null, 'Cash expected'), h('dd', { dataset: { figure: 'expected-cash' } }, formatMoney(doc.expected_cash, cur))),
      h('div', null, h('dt', null, 'Cash'), h('dd', { dataset: { figure: 'cash-difference' } }, differenceText(doc.cash_difference, cur))),
      h('div', null, h('dt', null, 'M-Pesa expected'), h('dd', { dataset: { figure: 'expected-mpesa' } }, formatMoney(doc.expected_mpesa, cur))),
      h('div', null, h('dt', null, 'M-Pesa'), h('dd', { dataset: { figure: 'mpesa-difference' } }, differenceText(doc.mpesa_difference, cur)))),
    h('p', { class: missing.length ? 'warn-text' : 'muted', dataset: { figure: 'missing' } }, missing.length
      ? `Missing: ${missing.map((i) => `${formatCount(i.missing)} \u00d7 ${i.cylinder_name}`).join(', ')}`
      : 'Every full unit is accounted for.'),
    doc.carried.length ? h('p', { class: 'muted' }, `Still out, going with the next trip: ${doc.carried.join(', ')}`) : null,
    doc.cash_difference < 0 ? h('p', { class: 'warn-text' }, `The ${formatMoney(-doc.cash_difference, cur)} short is charged to ${doc.rider_name}\u2019s ledger.`) : null,
  ];
}

// The hand-over: what came back per item and the money counted; every
// change asks the engine for the differences, which show before saving.
// The trip is read afresh: drops marked on the rider's phone since this
// screen last looked count.
export async function openHandOver(ctx, state, rider, onDone) {
  const cur = currency(state);
  const fresh = await tripApi.ofRider(rider.id);
  if (!fresh.ok) return toast(fresh.error, 'error');
  const trip = fresh.data;
  const back = new Map(trip.items.map((i) => [i.cylinder_id, {
    full: numberInput({ inputmode: 'numeric', placeholder: '0', 'aria-label': `Full ${i.cylinder_name} back` }),
    empty: numberInput({ inputmode: 'numeric', placeholder: '0', 'aria-label': `Empty ${i.cylinder_name} back` }),
  }]));
  const cash = numberInput({ placeholder: '0.00', 'aria-label': 'Cash counted' });
  const mpesa = numberInput({ placeholder: '0.00', 'aria-label': 'M-Pesa counted' });
  const summary = h('div', { class: 'trip-summary', 'aria-live': 'polite' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Save hand-over');
  const body = (preview) => ({
    trip_id: trip.trip_id,
    returned: trip.items.map((i) => ({ cylinder_id: i.cylinder_id, full: count(back.get(i.cylinder_id).full), empty: count(back.get(i.cylinder_id).empty) })),
    counted_cash: parseNumber(cash.value, 0),
    counted_mpesa: parseNumber(mpesa.value, 0),
    workstation: workstationName(),
    preview,
  });
  let asked = 0;
  async function refresh() {
    const mine = ++asked;
    const res = await tripApi.close(body(true));
    if (mine !== asked) return;
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    mount(summary, handOverSummary(res.data, cur));
  }
  const form = h('form', { class: 'stack', novalidate: true, onInput: () => refresh() },
    h('p', { class: 'muted', dataset: { figure: 'trip-load' } }, `Loaded ${trip.load.map((l) => `${formatCount(l.qty)} \u00d7 ${l.cylinder_name}`).join(', ')}; float ${formatMoney(trip.float, cur)}. ${formatCount(trip.delivered_count)} delivered, ${formatCount(trip.failed_count)} brought back, ${formatCount(trip.drops_left)} still out.`),
    h('div', { class: 'trip-load' }, trip.items.map((i) => h('div', { class: 'trip-row trip-row-3' },
      h('span', null, i.cylinder_name), field('Full back', back.get(i.cylinder_id).full), field('Empty back', back.get(i.cylinder_id).empty)))),
    h('div', { class: 'row-2' }, field('Cash counted', cash), field('M-Pesa counted', mpesa)),
    summary, errors.el);
  const modal = openModal({ title: `Hand-over of trip ${trip.trip_id}`, body: form, wide: true });
  form.appendChild(actions(modal, save));
  refresh();
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(save, 'Saving\u2026', () => tripApi.close(body(false)));
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(res.data.debt_added > 0
      ? `Trip ${trip.trip_id} settled: ${formatMoney(res.data.debt_added, cur)} short, charged to ${trip.rider_name}.`
      : `Trip ${trip.trip_id} settled.`);
    onDone();
  });
}

const KIND_LABELS = { debt: 'Short at hand-over', payment: 'Paid', write_off: 'Written off' };

// The rider's ledger: what he owes, every entry, and a payment or (with the
// settings right) a write-off.
export async function openLedger(ctx, state, rider) {
  const cur = currency(state);
  const res = await tripApi.ledger(rider.id);
  if (!res.ok) return toast(res.error, 'error');
  const view = h('div', { class: 'stack' });
  const modal = openModal({ title: `${rider.full_name}\u2019s ledger`, body: view, wide: true });

  function render(doc) {
    const kinds = [{ value: 'payment', label: 'Payment' }];
    if (access.can('canManageSettings')) kinds.push({ value: 'write_off', label: 'Write-off' });
    const kind = selectInput(kinds, { 'aria-label': 'Kind' });
    const amount = numberInput({ placeholder: '0.00', 'aria-label': 'Amount' });
    const reason = textInput({ 'aria-label': 'Reason', placeholder: 'Required for a write-off' });
    const errors = errorBox();
    const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Record');
    const form = h('form', { class: 'stack', novalidate: true },
      h('div', { class: 'row-2' }, field('Kind', kind), field('Amount', amount)), field('Reason', reason), errors.el,
      h('div', { class: 'form-actions' }, save));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const sent = await withBusy(save, 'Saving\u2026', () => tripApi.saveLedger({
        rider_id: rider.id, kind: kind.value, amount: parseNumber(amount.value, 0), reason: reason.value, workstation: workstationName() }));
      if (!sent.ok) return errors.show(sent.error);
      toast(`${rider.full_name} now owes ${formatMoney(sent.data.balance, cur)}.`);
      const again = await tripApi.ledger(rider.id);
      if (again.ok) render(again.data);
    });
    mount(view,
      h('p', { class: 'ledger-balance', dataset: { figure: 'balance' } }, `Owes ${formatMoney(doc.balance, cur)}`),
      doc.entries.length
        ? h('table', { class: 'data-table ledger-table' },
          h('thead', null, h('tr', null, h('th', null, 'When'), h('th', null, 'What'), h('th', { class: 'num' }, 'Amount'), h('th', null, 'By'))),
          h('tbody', null, doc.entries.map((e) => h('tr', { dataset: { kind: e.kind } },
            h('td', null, e.created_at),
            h('td', null, KIND_LABELS[e.kind] || e.kind, e.trip_id ? ` (trip ${e.trip_id})` : '', e.reason ? h('div', { class: 'muted small' }, e.reason) : null),
            h('td', { class: 'num' }, formatMoney(e.kind === 'debt' ? e.amount : -e.amount, cur)),
            h('td', null, e.recorded_by)))))
        : h('p', { class: 'muted' }, 'Nothing recorded yet.'),
      doc.balance > 0 && access.can('canCreate') ? form : null,
      h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn', onClick: () => window.print() }, icon('print'), ' Print'),
        h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Close')));
  }
  render(res.data);
  return modal;
}

// The day's trips per rider: what went out, was delivered and came back,
// and the money expected, counted and short or over; printable.
export async function openTripsOfDay(state) {
  const cur = currency(state);
  const res = await tripApi.day();
  if (!res.ok) return toast(res.error, 'error');
  const doc = res.data;
  const money = (v) => formatMoney(v, cur);
  const cells = (r) => [
    ['out', formatCount(r.out)], ['delivered', formatCount(r.delivered)], ['back', formatCount(r.back)],
    ['missing', formatCount(r.missing)], ['expected', money(r.expected_cash)], ['counted', money(r.counted_cash)],
    ['difference', differenceText(r.cash_difference, cur)], ['mpesa', `${money(r.counted_mpesa)} of ${money(r.expected_mpesa)}`]];
  const heads = ['Out', 'Delivered', 'Back', 'Missing', 'Cash expected', 'Counted', 'Cash', 'M-Pesa'];
  let modal = null;
  modal = openModal({
    title: `Trips of ${doc.date}`,
    wide: true,
    body: [
      doc.riders.length
        ? h('div', { class: 'trips-day-wrap' }, h('table', { class: 'data-table trips-day' },
          h('thead', null, h('tr', null, h('th', null, 'Rider'), h('th', null, 'Trips'), heads.map((t) => h('th', { class: 'num' }, t)))),
          h('tbody', null, doc.riders.map((r) => h('tr', { dataset: { rider: r.rider_name } },
            h('td', null, r.rider_name), h('td', { class: 'num' }, formatCount(r.trips)),
            cells(r).map(([col, text]) => h('td', { class: 'num', dataset: { col } }, text)))))))
        : h('p', { class: 'muted' }, 'No trips were opened today.'),
      h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn', onClick: () => window.print() }, icon('print'), ' Print'),
        h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Close')),
    ],
  });
}
