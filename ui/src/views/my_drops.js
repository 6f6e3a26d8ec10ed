// "My drops": the rider's own phone screen. The rider picks their name once
// (remembered on the phone), then works the open deliveries as large cards:
// where to go, whom to call, what to collect, and "Mark delivered"; above
// them "My trip": the load, the drops left, the money collected so far and
// what the rider will hand over. A staff account linked to a rider is that
// rider here: no name to pick, his own money shown, and signing out is how
// a shared phone changes hands.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount } from '../format.js';
import { currency, riderById } from '../store.js';
import { emptyState } from '../components/table.js';
import { selectInput } from '../components/form.js';
import { access } from '../access/session.js';
import { signOutAndLock } from '../access/install.js';
import { changeStatus } from './order_status.js';
import { riderToday, todayOf } from '../day_figures.js';
import { tripApi } from '../trip_api.js';

const ME_KEY = 'tovani.drops.rider';

function remembered() {
  try {
    return Number(localStorage.getItem(ME_KEY)) || 0;
  } catch {
    return 0;
  }
}

function remember(id) {
  try {
    if (id) localStorage.setItem(ME_KEY, String(id));
    else localStorage.removeItem(ME_KEY);
  } catch {
    // Storage switched off: the rider picks again next time.
  }
}

// What the rider has to do about money at the door.
function collectLine(d, cur) {
  const amount = formatMoney(d.total_amount, cur);
  if (d.payment_method === 'Cash') return h('div', { class: 'drop-collect' }, icon('cash'), ` Collect ${amount} cash`);
  if (d.payment_method === 'M-Pesa') {
    return h('div', { class: 'drop-collect' }, icon('mobile'), d.mpesa_ref ? ` ${amount} paid by M-Pesa (${d.mpesa_ref})` : ` Collect ${amount} by M-Pesa`);
  }
  if (d.payment_method === 'Credit') return h('div', { class: 'drop-collect muted' }, icon('clock'), ` ${amount} on credit: nothing to collect`);
  return h('div', { class: 'drop-collect muted' }, icon('bank'), ` ${amount} paid by bank`);
}

export function myDropsView(ctx) {
  let state = null;
  let me = access.riderId || remembered();
  const head = h('div', { class: 'drops-head card' });
  const list = h('div', { class: 'drops-list', 'aria-live': 'polite' });
  const tripBox = h('section', { class: 'card my-trip', 'aria-label': 'My trip', hidden: true });
  const el = h('div', { class: 'my-drops' }, head, tripBox, list);
  let tripAsks = 0;

  // The engine adds the trip up; the phone only shows it.
  function showTrip(rider, cur) {
    const mine = ++tripAsks;
    tripApi.ofRider(rider.id).then((res) => {
      if (mine !== tripAsks) return;
      tripBox.hidden = !res.ok;
      if (!res.ok) return;
      const t = res.data;
      const money = showsMoneyOf(rider);
      mount(tripBox,
        h('h2', null, `My trip ${t.trip_id}`),
        h('p', { class: 'muted' }, `Loaded ${t.load.map((l) => `${formatCount(l.qty)} \u00d7 ${l.cylinder_name}`).join(', ')}`),
        h('dl', { class: 'rc-figures' },
          h('div', null, h('dt', null, 'Drops left'), h('dd', { dataset: { figure: 'trip-left' } }, formatCount(t.drops_left))),
          h('div', null, h('dt', null, 'Delivered'), h('dd', { dataset: { figure: 'trip-delivered' } }, formatCount(t.delivered_count))),
          money ? h('div', null, h('dt', null, 'Cash collected'), h('dd', { dataset: { figure: 'trip-cash' } }, formatMoney(t.cash_collected, cur))) : null,
          money ? h('div', null, h('dt', null, 'M-Pesa'), h('dd', { dataset: { figure: 'trip-mpesa' } }, formatMoney(t.mpesa_collected, cur))) : null),
        money ? h('p', { class: 'ledger-balance', dataset: { figure: 'trip-hand-over' } }, `Hand over ${formatMoney(t.hand_over, cur)} cash`) : null);
    });
  }

  // His own figures are the linked rider's to see, whatever his role.
  function showsMoneyOf(rider) {
    return access.showMoney || access.riderId === rider.id;
  }

  function choose(id) {
    me = id;
    remember(id);
    render();
  }

  function picker() {
    const select = selectInput([{ value: '', label: 'Choose your name\u2026' },
      ...state.riders.filter((r) => r.active).map((r) => ({ value: r.id, label: r.full_name }))], { 'aria-label': 'Your name', class: 'input drops-select' });
    select.addEventListener('change', () => { if (select.value) choose(Number(select.value)); });
    return h('div', null, h('h2', null, 'Who is riding?'),
      h('p', { class: 'muted' }, 'Pick your name once; this phone remembers it.'), select);
  }

  function card(d, cur, canChange) {
    const btn = h('button', { type: 'button', class: 'btn btn-primary btn-lg btn-block' }, icon('check'), ' Mark delivered');
    btn.addEventListener('click', async () => {
      btn.disabled = true;
      if (!await changeStatus(ctx, d, 'Delivered')) btn.disabled = false;
    });
    // A drop that cannot be made comes back with the rider: asked first, as it changes what he hands over.
    const failed = h('button', { type: 'button', class: 'btn btn-lg btn-block' }, icon('undo'), ' Could not deliver');
    failed.addEventListener('click', async () => {
      failed.disabled = true;
      if (!await changeStatus(ctx, d, 'Failed')) failed.disabled = false;
    });
    if (!canChange) btn.disabled = failed.disabled = true;
    return h('article', { class: 'drop-card card', dataset: { order: d.order_no } },
      h('div', { class: 'drop-top' }, h('strong', null, d.order_no), h('strong', { class: 'drop-amount' }, formatMoney(d.total_amount, cur))),
      h('div', { class: 'drop-address' }, icon('pin'), ` ${d.estate_address}`),
      h('div', { class: 'drop-who' }, d.customer_name, h('span', { class: 'muted' }, ` \u00b7 ${formatCount(d.qty)} \u00d7 ${d.cylinder_name}`)),
      collectLine(d, cur),
      h('div', { class: 'drop-actions' },
        d.customer_phone ? h('a', { class: 'btn btn-lg', href: `tel:${d.customer_phone.replace(/[^0-9+]/g, '')}` }, icon('phone'), ` Call ${d.customer_phone}`) : null,
        btn, failed));
  }

  function render() {
    if (!state) return;
    const cur = currency(state);
    if (access.riderId) me = access.riderId;
    const rider = me ? riderById(state, me) : null;
    if (!rider && access.riderId) {
      mount(head, h('p', { role: 'alert' }, 'Your account is linked to a rider who is no longer on the riders list. Ask the depot to link it again.'));
      mount(list, null);
      tripBox.hidden = true;
      return;
    }
    if (!rider) {
      mount(head, picker());
      mount(list, null);
      tripBox.hidden = true;
      return;
    }
    showTrip(rider, cur);
    const open = state.deliveries.filter((d) => d.rider_id === rider.id && d.status === 'Dispatched');
    const today = riderToday(state.deliveries.filter((d) => String(d.created_at).slice(0, 10) === todayOf(state)), rider);
    mount(head,
      h('div', { class: 'drops-me' },
        h('div', null, h('h2', null, `${rider.full_name}\u2019s drops`),
          h('p', { class: 'muted', dataset: { figure: 'drops-today' } },
            `${formatCount(open.length)} to deliver \u00b7 ${formatCount(today.delivered.count)} delivered today` +
            (showsMoneyOf(rider) ? ` \u00b7 ${formatMoney(today.delivered.cash, cur)} cash to hand over` : ''))),
        access.riderId
          ? h('button', { type: 'button', class: 'btn', onClick: signOutAndLock }, icon('signout'), ' Sign out')
          : h('button', { type: 'button', class: 'btn', onClick: () => choose(0) }, 'Not you?')));
    const canChange = !access.denialAny('canCreate', 'canEdit');
    mount(list, open.length
      ? open.map((d) => card(d, cur, canChange))
      : emptyState({ iconNode: icon('truck'), title: 'No drops to deliver', text: 'New deliveries appear here as soon as the counter sends them with you.' }));
  }

  return {
    el,
    update(next) {
      state = next;
      render();
    },
  };
}
