// The day's takings on one printable page: sales by payment method, counter
// against delivery, and each rider's delivered and still-out money.
import { h, mount, htmlIsland } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount } from '../format.js';
import { currency } from '../store.js';
import { printHtml } from '../components/print.js';
import { printPageCss, depotName } from '../components/print_page.js';
import { access } from '../access/session.js';
import { denyButton } from '../access/guard.js';
import { daySummary, loadTodayOrders } from '../day_figures.js';

export const PAPER_CSS = ':host{display:block}' +
  '.day-paper{background:#fff;color:#0f172a;font:13px/1.45 Inter,system-ui,sans-serif;padding:20px 24px;max-width:860px;box-sizing:border-box;border:1px solid #cbd5e1;border-radius:12px}' +
  '.day-paper h2{margin:0;font-size:19px}.day-paper h3{margin:18px 0 6px;font-size:14px;text-transform:uppercase;letter-spacing:.03em}' +
  '.day-paper .sub{color:#475569;margin:2px 0 0}.day-paper table{width:100%;border-collapse:collapse;font-size:13px}' +
  '.day-paper th,.day-paper td{text-align:left;padding:6px 8px;border-bottom:1px solid #e2e8f0}' +
  '.day-paper th{background:#f1f5f9;font-size:12px;text-transform:uppercase}.day-paper .num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}' +
  '.day-paper tfoot td{font-weight:800;border-top:2px solid #cbd5e1}' +
  '@media (max-width:600px){.day-paper{padding:12px}.day-paper th,.day-paper td{padding:5px 4px;font-size:12px}}';

// Each cell carries its column's name, which a narrow roll prints beside
// the value instead of the header row.
export function table(head, rows, foot) {
  const cell = (tag) => (v, i) => h(tag, { class: i ? 'num' : null, 'data-label': tag === 'td' ? head[i] : null }, v);
  return h('table', null,
    h('thead', null, h('tr', null, head.map(cell('th')))),
    h('tbody', null, rows.map((r) => h('tr', { 'data-row': r[0] }, r.map(cell('td'))))),
    foot ? h('tfoot', null, h('tr', null, foot.map(cell('td')))) : null);
}

export function buildDayPaper(state, day, s) {
  const cur = currency(state);
  const m = (v) => formatMoney(v, cur);
  const settings = state.settings || {};
  return h('div', { class: 'day-paper' },
    h('h2', null, `Day summary \u00b7 ${day.today}`),
    h('p', { class: 'sub' }, [settings.depot_name, settings.branch_name].filter(Boolean).join(' \u00b7 ')),
    day.complete ? null : h('p', { class: 'sub' }, 'Made from the latest orders this device lists; earlier orders of today may be missing.'),
    h('h3', null, 'Sales by payment method'),
    table(['Method', 'Orders', 'Total'], s.methods.map((x) => [x.method, formatCount(x.count), m(x.total)]),
      ['All sales', formatCount(s.all.count), m(s.all.total)]),
    h('h3', null, 'Counter and delivery'),
    table(['Where', 'Orders', 'Cash', 'M-Pesa', 'Bank & credit', 'Total'], [
      ['Counter', formatCount(s.counter.count), m(s.counter.cash), m(s.counter.mpesa), m(s.counter.other), m(s.counter.total)],
      ['Delivery', formatCount(s.delivery.count), m(s.delivery.cash), m(s.delivery.mpesa), m(s.delivery.other), m(s.delivery.total)],
    ]),
    h('h3', null, 'By rider'),
    s.riders.length
      ? table(['Rider', 'Delivered', 'Cash to hand over', 'M-Pesa received', 'Still out', 'Still to collect'],
        s.riders.map((r) => [r.name, formatCount(r.delivered.count), m(r.delivered.cash), m(r.delivered.mpesa), formatCount(r.out.count), m(r.out.total)]))
      : h('p', { class: 'sub' }, 'No rider deliveries today.'),
    h('h3', null, 'Totals'),
    table(['Figure', 'Value'], [
      ['Orders', formatCount(s.all.count)],
      ['Units', formatCount(s.all.units)],
      ['Delivery fees', m(s.all.fees)],
      ['Total sales', m(s.all.total)],
    ]));
}

export function daySummaryView() {
  const printBtn = h('button', { type: 'button', class: 'btn btn-primary', disabled: true }, icon('print'), ' Print day summary');
  const paperBox = h('div', { class: 'report-paper', 'aria-live': 'polite' }, h('p', { class: 'muted' }, 'Loading today\u2019s orders\u2026'));
  const el = h('div', { class: 'day-summary' },
    h('div', { class: 'toolbar card' },
      h('p', { class: 'muted' }, 'Today\u2019s orders by payment method, counter and delivery, and rider. Rider figures separate what was delivered from what is still out.'),
      h('div', { class: 'toolbar-row' }, h('a', { href: '#/riders', class: 'btn' }, icon('riders'), ' Riders'), printBtn)),
    paperBox);
  let html = '';
  let title = '';
  let loads = 0;

  // No paper size of its own: A4 or an 80 mm roll, whichever the print
  // dialog is given.
  printBtn.addEventListener('click', () => printHtml(title, `<style>${printPageCss({ paper: 'any', depot: depotName(), period: title })}` +
    `${PAPER_CSS.replace(':host', 'body')}</style>${html}`));

  function update(state) {
    if (!access.showMoney) {
      mount(paperBox, h('p', { class: 'muted' }, 'Money totals are not shown to this account.'));
      return;
    }
    const mine = ++loads;
    loadTodayOrders(state).then((day) => {
      if (mine !== loads) return;
      const paper = buildDayPaper(state, day, daySummary(day.orders));
      html = paper.outerHTML;
      title = `Day summary ${day.today}`;
      mount(paperBox, htmlIsland(html, PAPER_CSS));
      denyButton(printBtn, access.denial('canPrint'));
    });
  }
  return { el, update };
}
