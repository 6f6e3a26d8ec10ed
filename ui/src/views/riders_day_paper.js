// One day's rider money on paper, from that day's orders: what each rider
// delivered and has to hand over, apart from what is still out. The riders'
// stored counters are running totals that count orders still out, so a
// report of one day is made from its orders instead.
import { h } from '../dom.js';
import { formatMoney, formatCount, roundMoney } from '../format.js';
import { currency } from '../store.js';
import { riderToday } from '../day_figures.js';
import { table } from './day_summary.js';

// day: loadDayOrders()'s answer.
export function buildRidersDayPaper(state, day) {
  const cur = currency(state);
  const m = (v) => formatMoney(v, cur);
  const settings = state.settings || {};
  // Every active rider, and an inactive one only when he rode that day.
  const riders = state.riders.map((r) => ({ r, d: riderToday(day.orders, r) }))
    .filter(({ r, d }) => r.active || d.delivered.count || d.out.count);
  const sum = (pick) => roundMoney(riders.reduce((s, x) => s + pick(x.d), 0));
  return h('div', { class: 'day-paper' },
    h('h2', null, `Riders \u00b7 ${day.today}`),
    h('p', { class: 'sub' }, [settings.depot_name, settings.branch_name].filter(Boolean).join(' \u00b7 ')),
    h('p', { class: 'sub' }, `Period: ${day.today}, from that day\u2019s orders. Cash to hand over counts delivered cash orders only; orders still out are shown apart.`),
    day.complete ? null : h('p', { class: 'sub' }, 'Made from the latest orders this device lists; earlier orders of the day may be missing.'),
    riders.length
      ? table(['Rider', 'Delivered', 'Cash to hand over', 'M-Pesa received', 'Still out', 'Still to collect'],
        riders.map(({ r, d }) => [r.full_name, formatCount(d.delivered.count), m(d.delivered.cash), m(d.delivered.mpesa), formatCount(d.out.count), m(d.out.total)]),
        ['All riders', formatCount(sum((d) => d.delivered.count)), m(sum((d) => d.delivered.cash)), m(sum((d) => d.delivered.mpesa)),
          formatCount(sum((d) => d.out.count)), m(sum((d) => d.out.total))])
      : h('p', { class: 'sub' }, 'No riders.'));
}
