// A report paper as it is printed: its totals repeated at the foot of every
// page under the columns they add up, and the page rules of its kind.
import { formatMoney, formatCount } from '../format.js';
import { printPageCss, REPORT_PRINT_CSS } from '../components/print_page.js';

// The paper's columns each kind's totals stand under, from the report
// document's summary; the first cell names the row.
const FOOTS = {
  sales: (s, m) => [`Totals \u00b7 ${formatCount(s.order_count)} orders`, '', '', '', '', '', m(s.sales_revenue)],
  cylinder_audit: (s) => ['Totals', '', '', formatCount(s.full_stock_total), formatCount(s.empty_stock_total),
    formatCount(s.customer_held_total), formatCount(s.fleet_total)],
  empties_owed: (s, m) => [`Totals \u00b7 ${formatCount(s.open_accounts)} open accounts`, '', '',
    formatCount(s.empties_owed_total), m(s.deposit_held_total), ''],
  riders: (s, m) => ['Totals', '', '', formatCount(s.total_deliveries), m(s.cash_collected), m(s.mpesa_collected),
    m(s.total_collected)],
};
// Reports too wide for a portrait page.
const LANDSCAPE = new Set(['sales', 'riders']);

export function periodText(from, to) {
  return from || to ? `Period: ${from || 'Start'} to ${to || 'Today'}` : 'All recorded periods';
}

// The engine's paper `html` of report `kind` (its document `doc`) with a
// totals row in the table's foot.
function withTotalsFoot(html, kind, doc) {
  const foot = FOOTS[kind];
  const t = document.createElement('template');
  t.innerHTML = html;
  const table = t.content.querySelector('table.gw-tbl');
  if (foot && table && doc.summary) {
    const row = document.createElement('tr');
    for (const [i, text] of foot(doc.summary, (v) => formatMoney(v, doc.currency)).entries()) {
      const td = document.createElement('td');
      if (i) td.className = 'gw-num';
      td.textContent = text;
      row.appendChild(td);
    }
    table.createTFoot().appendChild(row);
  }
  const wrap = document.createElement('div');
  wrap.appendChild(t.content);
  return wrap.innerHTML;
}

// The whole page to print for a report.
export function printableReportPaper(html, kind, doc, { depot, from, to }) {
  const paper = LANDSCAPE.has(kind) ? 'a4-landscape' : 'a4';
  return `<style>${printPageCss({ paper, depot, period: periodText(from, to) })}${REPORT_PRINT_CSS}</style>` +
    withTotalsFoot(html, kind, doc);
}
