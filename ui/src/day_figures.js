// Today's money, worked out from today's orders: per rider (delivered apart
// from still out, cash apart from M-Pesa) and for the whole day. The riders'
// stored counters are running totals since each rider was added and count
// orders still out, so they cannot say what is to be handed over today.
import { api } from './api.js';
import { roundMoney, isoDate } from './format.js';

export const METHODS = ['Cash', 'M-Pesa', 'Bank', 'Credit'];
export const COUNTER = 'Counter Pickup';

// The engine's today: the last day of its seven-day series.
export function todayOf(state) {
  const days = (state && state.dailyFlow) || [];
  return days.length ? days[days.length - 1].date : isoDate(new Date());
}

function tally() {
  return { count: 0, total: 0, cash: 0, mpesa: 0, other: 0 };
}

function add(t, d) {
  t.count += 1;
  t.total = roundMoney(t.total + d.total_amount);
  if (d.payment_method === 'Cash') t.cash = roundMoney(t.cash + d.total_amount);
  else if (d.payment_method === 'M-Pesa') t.mpesa = roundMoney(t.mpesa + d.total_amount);
  else t.other = roundMoney(t.other + d.total_amount);
}

// Orders listed in the state document may carry the rider's id; the report
// rows carry only the name the order was stored with.
function byRider(d, rider) {
  return d.rider_id != null ? d.rider_id === rider.id : d.rider_name === rider.full_name;
}

// {delivered, out}: what the rider has handed to customers today, and what is
// still on the bike (amounts to collect).
export function riderToday(orders, rider) {
  const day = { delivered: tally(), out: tally() };
  for (const d of orders) {
    if (!byRider(d, rider)) continue;
    if (d.status === 'Delivered') add(day.delivered, d);
    else if (d.status === 'Dispatched') add(day.out, d);
  }
  return day;
}

// The day's sales by payment method, by rider and counter against delivery.
export function daySummary(orders) {
  const all = { ...tally(), units: 0, fees: 0 };
  const methods = new Map(METHODS.map((m) => [m, tally()]));
  const riders = new Map();
  const counter = tally();
  const delivery = tally();
  for (const d of orders) {
    add(all, d);
    all.units += d.qty;
    all.fees = roundMoney(all.fees + d.delivery_fee);
    if (!methods.has(d.payment_method)) methods.set(d.payment_method, tally());
    add(methods.get(d.payment_method), d);
    if (d.rider_name === COUNTER) {
      add(counter, d);
    } else {
      add(delivery, d);
      if (!riders.has(d.rider_name)) riders.set(d.rider_name, { name: d.rider_name, delivered: tally(), out: tally(), all: tally() });
      const r = riders.get(d.rider_name);
      add(r.all, d);
      if (d.status === 'Delivered') add(r.delivered, d);
      else if (d.status === 'Dispatched') add(r.out, d);
    }
  }
  return {
    all,
    methods: [...methods].map(([method, t]) => ({ method, ...t })),
    riders: [...riders.values()].sort((a, b) => b.all.total - a.all.total || a.name.localeCompare(b.name)),
    counter,
    delivery,
  };
}

// One day's orders (day: YYYY-MM-DD): all of them from the sales report when
// this account may read it, otherwise those among the latest orders the
// state lists. {today: the day, orders, complete}
export async function loadDayOrders(state, day) {
  const res = await api.reportPreview('sales', day, day, { quiet: true });
  if (res.ok && res.data && Array.isArray(res.data.rows)) return { today: day, orders: res.data.rows, complete: true };
  const listed = state.deliveries.filter((d) => String(d.created_at).slice(0, 10) === day);
  return { today: day, orders: listed, complete: listed.length < state.deliveries.length || state.deliveries.length < 120 };
}

export function loadTodayOrders(state) {
  return loadDayOrders(state, todayOf(state));
}
