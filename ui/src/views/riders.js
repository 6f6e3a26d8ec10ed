// Delivery riders: drops and the cash and M-Pesa each has collected, and
// each rider's trip: sent out with a load, handed over, his ledger.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, formatCount, roundMoney } from '../format.js';
import { currency } from '../store.js';
import { emptyState, badge } from '../components/table.js';
import { field, textInput } from '../components/form.js';
import { openRecordForm, openOnceWhenNew } from '../components/record_form.js';
import { access } from '../access/session.js';
import { loadTodayOrders, riderToday, todayOf } from '../day_figures.js';
import { daySummaryView } from './day_summary.js';
import { tripApi } from '../trip_api.js';
import { openSendOut, openHandOver, openLedger, openTripsOfDay } from './trip_forms.js';

function openRiderForm(ctx, rider) {
  const isNew = !rider;
  const v = rider || { full_name: '', phone: '', bike_plate: '', route_zone: '', active: 1 };
  const name = textInput({ name: 'full_name', value: v.full_name, required: true, autocapitalize: 'words' });
  const phone = textInput({ type: 'tel', name: 'phone', value: v.phone, placeholder: '07xx xxx xxx' });
  const plate = textInput({ name: 'bike_plate', value: v.bike_plate, autocapitalize: 'characters', placeholder: 'e.g. KMDA 123X' });
  const zone = textInput({ name: 'route_zone', value: v.route_zone, placeholder: 'e.g. Kilimani & Lavington' });
  const active = h('input', { type: 'checkbox', name: 'active', checked: Boolean(v.active) });
  openRecordForm(ctx, {
    title: isNew ? 'Add a rider' : `Edit ${v.full_name}`, route: 'riders', isNew, addLabel: 'Add rider',
    fields: [
      h('div', { class: 'row-2' }, field('Full name', name), field('Phone', phone)),
      h('div', { class: 'row-2' }, field('Bike plate', plate, { hint: 'Left empty it is stored as MOTORBIKE.' }), field('Route zone', zone)),
      h('label', { class: 'check' }, active, ' Active (takes deliveries and counts in the rider totals)'),
      isNew ? null : h('p', { class: 'hint' }, 'Drops and money collected are counted from orders and are not changed here.'),
    ],
    send: () => api.saveRider({
      id: rider ? rider.id : 0, full_name: name.value, phone: phone.value, bike_plate: plate.value, route_zone: zone.value, active: active.checked ? 1 : 0,
    }),
    savedText: () => (isNew ? `${name.value.trim()} added as a rider.` : `${name.value.trim()} saved.`),
  });
}

function kpi(label, value, figure) {
  return h('div', { class: 'kpi', dataset: { kpi: figure } }, h('div', { class: 'kpi-text' }, h('div', { class: 'kpi-label' }, label), h('div', { class: 'kpi-value' }, value)));
}

function figure(label, value, name) {
  return h('div', null, h('dt', null, label), h('dd', { dataset: { figure: name } }, value));
}

export function ridersView(ctx, arg) {
  if (arg === 'day') return daySummaryView(ctx);
  let state = null;
  let today = null; // {today, orders, complete}
  let loads = 0;
  let trips = new Map(); // rider id -> his open trip
  let tripLoads = 0;
  const totals = h('div', { class: 'kpis kpis-small' });
  const list = h('div', { class: 'rider-grid' });
  const addBtn = h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openRiderForm(ctx, null) }, icon('plus'), ' Add rider');
  const tripsBtn = h('button', { type: 'button', class: 'btn', onClick: () => openTripsOfDay(state) }, icon('truck'), ' Trips of the day');
  const el = h('div', { class: 'riders' },
    h('div', { class: 'toolbar card' },
      h('p', { class: 'muted' }, 'Today\u2019s figures come from today\u2019s orders: delivered apart from still out. The running totals count every order since the rider was added, delivered or not.'),
      h('div', { class: 'toolbar-row' }, h('a', { href: '#/riders/day', class: 'btn' }, icon('reports'), ' Day summary'), tripsBtn, addBtn)),
    totals, list);

  function render() {
    const cur = currency(state);
    const k = state.kpis;
    const money = access.showMoney;
    addBtn.hidden = !access.can('canCreate');
    tripsBtn.hidden = !money;
    const orders = today && today.today === todayOf(state) ? today.orders : [];
    const days = new Map(state.riders.map((r) => [r.id, riderToday(orders, r)]));
    const sum = (pick) => roundMoney([...days.values()].reduce((s, d) => s + pick(d), 0));
    mount(totals,
      kpi('Delivered today \u00b7 still out', `${formatCount(sum((d) => d.delivered.count))} \u00b7 ${formatCount(sum((d) => d.out.count))}`, 'today-drops'),
      money ? kpi('Cash to hand over today', formatMoney(sum((d) => d.delivered.cash), cur), 'today-cash') : null,
      money ? kpi('M-Pesa received today', formatMoney(sum((d) => d.delivered.mpesa), cur), 'today-mpesa') : null,
      money ? kpi('Cash, running total since start', formatMoney(k.rider_cash_total, cur), 'running-cash') : null,
      money ? kpi('M-Pesa, running total since start', formatMoney(k.rider_mpesa_total, cur), 'running-mpesa') : null);
    if (!state.riders.length) {
      mount(list, emptyState({ iconNode: icon('riders'), title: 'No riders yet',
        text: 'Add the riders who deliver gas and water to estates. Counter sales work without riders.',
        actions: access.can('canCreate') ? [h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openRiderForm(ctx, null) }, icon('plus'), ' Add your first rider')] : [] }));
      return;
    }
    mount(list, state.riders.map((r) => h('article', { class: `card rider-card${r.active ? '' : ' row-muted'}`, dataset: { rider: r.full_name } },
      h('div', { class: 'rc-head' },
        h('div', null, h('h3', null, r.full_name), h('div', { class: 'muted small' },
          [r.bike_plate, r.route_zone].filter(Boolean).join(' \u00b7 '))),
        r.active ? badge('Active', 'ok') : badge('Inactive', 'neutral')),
      r.phone ? h('a', { href: `tel:${r.phone}`, class: 'small' }, icon('phone'), ` ${r.phone}`) : null,
      riderDay(days.get(r.id), cur, money),
      tripBox(r, cur, money),
      h('h4', { class: 'rc-sub' }, 'Running totals since the rider was added'),
      h('dl', { class: 'rc-figures' },
        h('div', null, h('dt', null, 'Drops'), h('dd', { dataset: { figure: 'drops' } }, formatCount(r.deliveries_count))),
        !money ? null : h('div', null, h('dt', null, 'Cash'), h('dd', { dataset: { figure: 'cash' } }, formatMoney(r.cash_collected, cur))),
        !money ? null : h('div', null, h('dt', null, 'M-Pesa'), h('dd', { dataset: { figure: 'mpesa' } }, formatMoney(r.mpesa_collected, cur))),
        !money ? null : h('div', null, h('dt', null, 'Total'), h('dd', { dataset: { figure: 'total' } }, formatMoney(roundMoney(r.cash_collected + r.mpesa_collected), cur)))),
      h('div', { class: 'rc-actions' },
        h('a', { href: '#/orders', class: 'btn btn-sm', onClick: () => localStorage.setItem('tovani.orders.rider', String(r.id)) }, icon('orders'), ' Drops'),
        access.can('canEdit') && h('button', { type: 'button', class: 'btn btn-sm', 'aria-label': `Edit ${r.full_name}`, onClick: () => openRiderForm(ctx, r) }, icon('edit'), ' Edit')))));
  }

  function riderDay(day, cur, money) {
    const out = money && day.out.count ? `${formatCount(day.out.count)} \u00b7 ${formatMoney(day.out.total, cur)}` : formatCount(day.out.count);
    return [
      h('h4', { class: 'rc-sub' }, `Today${today && !today.complete ? ' (from the latest orders only)' : ''}`),
      h('dl', { class: 'rc-figures rc-today' },
        figure('Delivered', formatCount(day.delivered.count), 'today-delivered'),
        money ? figure('Cash to hand over', formatMoney(day.delivered.cash, cur), 'today-cash') : null,
        money ? figure('M-Pesa received', formatMoney(day.delivered.mpesa, cur), 'today-mpesa') : null,
        figure('Still out', out, 'today-out')),
    ];
  }

  function loadTrips() {
    const mine = ++tripLoads;
    Promise.all(state.riders.map((r) => tripApi.ofRider(r.id).then((res) => [r.id, res.ok ? res.data : null]))).then((found) => {
      if (mine !== tripLoads) return;
      trips = new Map(found);
      render();
    });
  }

  function tripBox(r, cur, money) {
    const trip = trips.get(r.id);
    const canCreate = access.can('canCreate');
    const done = () => {
      ctx.store.load();
      loadTrips();
    };
    return h('div', { class: 'trip-box' },
      h('div', { class: 'small', dataset: { figure: 'trip' } }, trip
        ? `Out on trip ${trip.trip_id} \u00b7 ${formatCount(trip.drops_left)} still out${money ? ` \u00b7 hands over ${formatMoney(trip.hand_over, cur)}` : ''}`
        : 'At the depot'),
      h('div', { class: 'rc-actions' },
        canCreate && r.active && !trip ? h('button', { type: 'button', class: 'btn btn-sm', onClick: () => openSendOut(ctx, state, r, done) }, icon('truck'), ' Send out') : null,
        canCreate && trip ? h('button', { type: 'button', class: 'btn btn-sm', onClick: () => openHandOver(ctx, state, r, done) }, icon('cash'), ' Hand over') : null,
        money ? h('button', { type: 'button', class: 'btn btn-sm', onClick: () => openLedger(ctx, state, r) }, icon('receipt'), ' Ledger') : null));
  }

  const openNew = openOnceWhenNew(arg, () => { if (access.can('canCreate')) openRiderForm(ctx, null); });
  function update(next) {
    state = next;
    render();
    openNew();
    loadTrips();
    const mine = ++loads;
    loadTodayOrders(state).then((t) => {
      if (mine !== loads) return;
      today = t;
      render();
    });
  }
  return { el, update };
}
