// The four audit reports: date range, preview, print, CSV, spreadsheet and
// the two downloads made for spreadsheet programs (workbook, marked CSV).
import { h, mount, htmlIsland } from '../dom.js';
import { icon } from '../icons.js';
import { api, reportQuery, withToken } from '../api.js';
import { isoDate, formatCount } from '../format.js';
import { segmented, field, withBusy } from '../components/form.js';
import { confirmDialog } from '../components/modal.js';
import { store } from '../store.js';
import { printHtml } from '../components/print.js';
import { access } from '../access/session.js';
import { denyButton, denialNote } from '../access/guard.js';
import { loadDayOrders } from '../day_figures.js';
import { buildRidersDayPaper } from './riders_day_paper.js';
import { PAPER_CSS as DAY_PAPER_CSS } from './day_summary.js';
import { correctionsPanel } from './corrections_report.js';
import { printableReportPaper, periodText } from './report_print.js';
import { printPageCss, depotName } from '../components/print_page.js';

const KINDS = [
  { value: 'sales', label: 'Sales' },
  { value: 'cylinder_audit', label: 'Cylinder audit' },
  { value: 'empties_owed', label: 'Empties owed' },
  { value: 'riders', label: 'Riders' },
];
// The engine's report paper is made for a wide page; on a phone it is
// allowed to wrap instead of pushing the page sideways.
// Order numbers and SKUs in the first column stay on one line on a desk
// screen; on a phone the table may wrap as it must.
const PAPER_FIT_CSS = ':host{display:block}.gw-paper{box-sizing:border-box;max-width:100%}' +
  '@media (min-width:701px){.gw-tbl td:first-child>strong,.gw-tbl td:first-child>code{white-space:nowrap}}' +
  '@media (max-width:700px){.gw-paper{padding:14px 12px}.gw-hdr,.gw-foot{flex-wrap:wrap}.gw-hdr>div{text-align:left!important}}';

// The engine's riders report holds each rider's running totals, whatever the
// dates: its paper says so where the period would suggest otherwise.
const RUNNING_TOTALS = 'These figures are running totals since each rider was added, whatever the period above, ' +
  'and include cash on orders still out with the riders. A report of a single day gives that day\u2019s figures.';

// The engine's paper with `text` set above its figures.
function withCaveat(html, text) {
  const t = document.createElement('template');
  t.innerHTML = html;
  const note = document.createElement('p');
  note.className = 'gw-caveat';
  note.setAttribute('style', 'margin:10px 0;padding:8px 10px;border:1px solid #f59e0b;border-radius:8px;background:#fffbeb;color:#78350f;font-weight:700');
  note.textContent = text;
  const grid = t.content.querySelector('.gw-grid');
  if (grid) grid.before(note);
  else t.content.prepend(note);
  const wrap = document.createElement('div');
  wrap.appendChild(t.content);
  return wrap.innerHTML;
}

// A preview of every order ever sold is asked for only knowingly beyond
// this many orders; long tables are shown a page of rows at a time.
const LARGE_HISTORY = 5000;
const PAGE_ROWS = 200;

// The paper with only its first `limit` table rows, and how many rows it had.
function firstRows(html, limit) {
  const t = document.createElement('template');
  t.innerHTML = html;
  const rows = t.content.querySelectorAll('tbody tr');
  for (let i = limit; i < rows.length; i += 1) rows[i].remove();
  const wrap = document.createElement('div');
  wrap.appendChild(t.content);
  return { html: wrap.innerHTML, total: rows.length };
}

export function reportsView() {
  const chosen = { kind: 'sales' };
  const kindGroup = segmented('report_kind', KINDS, 'sales', (v) => { chosen.kind = v; syncLinks(); load(); }, { label: 'Report' });
  // Opens on today: a depot's whole history can be years of orders.
  const from = h('input', { type: 'date', class: 'input', name: 'from', value: isoDate(new Date()) });
  const to = h('input', { type: 'date', class: 'input', name: 'to', value: isoDate(new Date()) });
  const rangeNote = h('p', { class: 'hint' });
  const previewBtn = h('button', { type: 'button', class: 'btn btn-primary' }, icon('eye'), ' Preview');
  const printBtn = h('button', { type: 'button', class: 'btn', disabled: true }, icon('print'), ' Print');
  const csvLink = h('a', { class: 'btn', download: '' }, icon('csv'), ' CSV');
  const xlsLink = h('a', { class: 'btn', download: '' }, icon('excel'), ' Spreadsheet');
  const xlsxLink = h('a', { class: 'btn', download: '' }, icon('excel'), ' Excel workbook (.xlsx)');
  const bomLink = h('a', { class: 'btn', download: '' }, icon('csv'), ' CSV for spreadsheet programs');
  const paper = h('div', { class: 'report-paper', 'aria-live': 'polite' });
  const denied = denialNote();
  let lastHtml = '';
  let lastTitle = '';
  // The page printed: the engine's paper, or one made here with its style.
  let lastPrint = '';

  function quick(label, range) {
    return h('button', { type: 'button', class: 'chip', onClick: () => {
      const [f, t] = range();
      from.value = f;
      to.value = t;
      syncLinks();
      load();
    } }, label);
  }
  const today = () => new Date();
  const quickRanges = h('div', { class: 'chips' },
    quick('Today', () => [isoDate(today()), isoDate(today())]),
    quick('Last 7 days', () => { const d = today(); d.setDate(d.getDate() - 6); return [isoDate(d), isoDate(today())]; }),
    quick('This month', () => { const d = today(); return [isoDate(new Date(d.getFullYear(), d.getMonth(), 1)), isoDate(d)]; }),
    quick('All time', () => ['', '']));

  function syncLinks() {
    const q = reportQuery(chosen.kind, from.value, to.value);
    csvLink.href = withToken(`/api/export/csv?${q}`);
    xlsLink.href = withToken(`/api/export/excel?${q}`);
    xlsxLink.href = withToken(`/api/export/xlsx?${q}`);
    bomLink.href = withToken(`/api/export/csv?${q}&bom=1`);
    rangeNote.textContent = chosen.kind === 'sales'
      ? 'The dates select the orders in the sales report; leave both empty for all orders.'
      : chosen.kind === 'riders'
        ? 'A single day gives that day\u2019s figures from its orders: delivered apart from still out. A longer period gives the running totals since each rider was added, which include orders still out, and its paper says so. The CSV and spreadsheet hold the running totals.'
        : 'This report shows the present figures; the dates only appear on its heading.';
  }

  async function allTimeAgreed() {
    const orders = (store.state && store.state.kpis && store.state.kpis.total_deliveries_count) || 0;
    if (chosen.kind !== 'sales' || from.value || to.value || orders <= LARGE_HISTORY) return true;
    return confirmDialog({
      title: 'Preview every order?',
      message: `This depot has ${formatCount(orders)} orders. A preview of all of them takes a long while; ` +
        'a shorter period is much quicker.',
      confirmLabel: 'Preview all', safe: false,
    });
  }

  let shownRows = PAGE_ROWS;
  function showPaper() {
    const page = firstRows(lastHtml, shownRows);
    if (page.total <= shownRows) {
      mount(paper, htmlIsland(lastHtml, PAPER_FIT_CSS));
      return;
    }
    const rest = page.total - shownRows;
    const more = h('button', { type: 'button', class: 'btn', onClick: () => { shownRows += PAGE_ROWS; showPaper(); } },
      `Show ${formatCount(Math.min(PAGE_ROWS, rest))} more rows (${formatCount(rest)} not shown)`);
    mount(paper, htmlIsland(page.html, PAPER_FIT_CSS), h('div', { class: 'form-actions form-actions-start' }, more));
  }

  // One day of riders: that day's figures, made from its orders.
  async function loadRidersDay(day) {
    const orders = await withBusy(previewBtn, 'Loading\u2026', () => loadDayOrders(store.state, day));
    lastHtml = buildRidersDayPaper(store.state, orders).outerHTML;
    lastTitle = `Riders ${day}`;
    lastPrint = `<style>${printPageCss({ paper: 'a4', depot: depotName(), period: periodText(day, day) })}` +
      `${DAY_PAPER_CSS.replace(':host', 'body')}</style>${lastHtml}`;
    denyButton(printBtn, access.denial('canPrint'));
    mount(paper, htmlIsland(lastHtml, DAY_PAPER_CSS));
  }

  const corrections = correctionsPanel();

  async function load() {
    if (!(await allTimeAgreed())) return;
    corrections.load(from.value, to.value);
    if (chosen.kind === 'riders' && from.value && from.value === to.value && store.state) {
      await loadRidersDay(from.value);
      return;
    }
    const res = await withBusy(previewBtn, 'Loading\u2026', () => api.reportPreview(chosen.kind, from.value, to.value));
    if (!res.ok) {
      printBtn.disabled = true;
      mount(paper, h('div', { class: 'error-box', role: 'alert' }, icon('warn'), ` ${res.error}`));
      return;
    }
    lastHtml = chosen.kind === 'riders' ? withCaveat(res.data.html || '', RUNNING_TOTALS) : res.data.html || '';
    lastTitle = res.data.title || 'Report';
    lastPrint = printableReportPaper(lastHtml, chosen.kind, res.data,
      { depot: depotName(), from: from.value, to: to.value });
    denyButton(printBtn, access.denial('canPrint'));
    shownRows = PAGE_ROWS;
    showPaper();
  }

  previewBtn.addEventListener('click', load);
  printBtn.addEventListener('click', () => printHtml(lastTitle, lastPrint));
  for (const input of [from, to]) input.addEventListener('change', syncLinks);
  syncLinks();

  const el = h('div', { class: 'reports' },
    h('section', { class: 'card stack report-controls', 'aria-label': 'Report options' },
      h('div', { class: 'field' }, h('span', { class: 'label' }, 'Report'), kindGroup),
      h('div', { class: 'row-2' }, field('From', from), field('To', to)),
      quickRanges, rangeNote,
      h('div', { class: 'form-actions form-actions-start' }, previewBtn, printBtn, csvLink, xlsLink, xlsxLink,
        bomLink), denied.el),
    paper, corrections.el);
  let loaded = false;
  return {
    el,
    update() {
      // Exports need the export or settings permission; the engine refuses them otherwise.
      const noExport = access.denialAny('canExport', 'canManageSettings');
      csvLink.hidden = xlsLink.hidden = xlsxLink.hidden = bomLink.hidden = Boolean(noExport);
      denied.set([noExport, access.denial('canPrint')].filter(Boolean).join(' '));
      if (lastHtml) denyButton(printBtn, access.denial('canPrint'));
      syncLinks();
      if (!loaded) {
        loaded = true;
        corrections.renderLimit();
        load();
      }
    },
  };
}
