// An X or Z report as a printable block: per method expected, counted and
// difference where the engine gave them, then the shift's totals.
import { h } from '../dom.js';
import { formatMoney } from '../format.js';
import { printHtml } from './print.js';
import { printPageCss } from './print_page.js';

function methods(report) {
  const seen = new Set();
  for (const key of ['expected', 'counted', 'difference']) {
    for (const m of Object.keys(report[key] || {})) seen.add(m);
  }
  return [...seen];
}

function money(obj, method, cur) {
  return obj && obj[method] != null ? formatMoney(obj[method], cur) : '\u2014';
}

// The Z block on a page of its own: on an 80 mm roll, or on A4.
// `heading`: the depot's name and the shift, for every page's margins.
export function printableReport(block, paper, heading = {}) {
  // A roll has no room for margins: the block names the shift itself.
  const margins = paper === 'a4' ? printPageCss({ paper: 'a4', ...heading }) : '';
  const page = paper === 'a4'
    ? '@page{size:A4;margin:15mm}body{font:13px/1.5 sans-serif;max-width:180mm}'
    : '@page{size:80mm auto;margin:2mm}body{font:12px/1.4 monospace;max-width:72mm;padding:2mm}';
  return `<style>${margins}${page}table{width:100%;border-collapse:collapse}` +
    'th,td{padding:1px 2px;text-align:left}.num{text-align:right}h3{margin:0 0 4px}</style>' + block.outerHTML;
}

// The two print buttons of a Z report.
export function printButtons(report, cur, iconOf, depot = '') {
  const heading = { depot, period: `Z report No. ${report.z_no} \u00b7 ${report.opened_at || ''} to ${report.closed_at || ''}` };
  const print = (paper) => printHtml(`Z report ${report.z_no}`, printableReport(shiftReportBlock(report, cur), paper, heading));
  return [
    h('button', { type: 'button', class: 'btn btn-sm', onClick: () => print('80mm') }, iconOf('print'), ' Print Z (80 mm)'),
    h('button', { type: 'button', class: 'btn btn-sm', onClick: () => print('a4') }, iconOf('print'), ' Print Z (A4)'),
  ];
}

export function shiftReportBlock(report, cur) {
  const closed = report.status === 'closed';
  const title = closed ? `Z report No. ${report.z_no}` : 'X report (shift still open)';
  const rows = methods(report);
  const showExpected = report.expected != null;
  const line = (label, value) => h('tr', null, h('th', { scope: 'row' }, label), h('td', { class: 'num' }, value));
  return h('section', { class: 'shift-report', 'aria-label': title, dataset: { status: report.status || '' } },
    h('h3', null, title),
    h('p', { class: 'muted small' }, [report.workstation, `opened ${report.opened_at || ''} by ${report.opened_by || ''}`,
      closed ? `closed ${report.closed_at} by ${report.closed_by}` : '', report.supervisor ? `supervisor ${report.supervisor}` : '']
      .filter(Boolean).join(' \u00b7 ')),
    rows.length
      ? h('table', { class: 'data-table shift-methods' },
        h('thead', null, h('tr', null, h('th', { scope: 'col' }, 'Method'),
          showExpected ? h('th', { scope: 'col', class: 'num' }, 'Expected') : null,
          h('th', { scope: 'col', class: 'num' }, 'Counted'),
          showExpected ? h('th', { scope: 'col', class: 'num' }, 'Difference') : null)),
        h('tbody', null, rows.map((m) => h('tr', { dataset: { method: m } }, h('th', { scope: 'row' }, m),
          showExpected ? h('td', { class: 'num', dataset: { col: 'expected' } }, money(report.expected, m, cur)) : null,
          h('td', { class: 'num', dataset: { col: 'counted' } }, money(report.counted, m, cur)),
          showExpected ? h('td', { class: 'num', dataset: { col: 'difference' } }, money(report.difference, m, cur)) : null))))
      : h('p', { class: 'hint' }, 'Expected amounts are shown once the counts are stored.'),
    h('table', { class: 'data-table shift-totals' }, h('tbody', null,
      line('Opening float', formatMoney(report.opening_float, cur)),
      line('Sales', `${report.sales_count} \u00b7 ${formatMoney(report.sales_total, cur)}`),
      line('Change given', formatMoney(report.change_given, cur)),
      line('Cash in', formatMoney(report.cash_in, cur)),
      line('Cash out', formatMoney(report.cash_out, cur)),
      report.rider_cash ? line('Riders\u2019 cash handed over', formatMoney(report.rider_cash, cur)) : null,
      report.mpesa_late ? line('M-Pesa settled for earlier shifts', formatMoney(report.mpesa_late, cur)) : null,
      line('Deposits taken', formatMoney(report.deposits_taken || 0, cur)),
      line('Deposits released', formatMoney(report.deposits_released || 0, cur)),
      report.deposits_paid ? line('Deposits paid into the drawer', formatMoney(report.deposits_paid, cur)) : null,
      report.deposits_paid_back ? line('Deposits paid back from the drawer', formatMoney(report.deposits_paid_back, cur)) : null,
      // Apart from the sales above, which stay as they were taken.
      report.corrections ? line('Corrections (voids and returns)', `${report.corrections.count} \u00b7 ${formatMoney(-report.corrections.total, cur)}`) : null,
      report.corrections && report.corrections.cash_refunded ? line('Paid back from the drawer', formatMoney(report.corrections.cash_refunded, cur)) : null,
      report.corrections && report.corrections.mpesa_refunded ? line('Reversed on M-Pesa', formatMoney(report.corrections.mpesa_refunded, cur)) : null,
      report.corrections && report.corrections.refunds_to_follow ? line('Refunds to follow', formatMoney(report.corrections.refunds_to_follow, cur)) : null,
      report.mpesa_to_follow && report.mpesa_to_follow.count
        ? line('M-Pesa codes to follow', `${report.mpesa_to_follow.count} \u00b7 ${formatMoney(report.mpesa_to_follow.total, cur)}`) : null,
      closed && report.cash_left != null ? line('Cash left in the drawer', formatMoney(report.cash_left, cur)) : null)));
}
