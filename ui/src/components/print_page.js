// The page rules shared by every printed paper: the paper size, the depot's
// name and the period in the top margin and the page number in the bottom
// one of every page, header rows repeated and rows never split. Short
// papers leave the size to the printer, so an 80 mm roll chosen in the
// print dialog narrows them instead of shrinking an A4 page.

import { store } from '../store.js';

// The depot's name as its settings give it, for a page's margins.
export function depotName() {
  return (store.state && store.state.settings && store.state.settings.depot_name) || '';
}

// A CSS string: quotes, backslashes and line breaks escaped, and "<" too,
// so that a depot name cannot end the style element it is printed in.
export function cssString(text) {
  return `"${String(text || '').replace(/[\\"<>]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `).replace(/[\r\n\f]+/g, ' ')}"`;
}

// `paper`: 'a4' (portrait), 'a4-landscape', or 'roll' for the short papers.
export function printPageCss({ paper = 'a4', depot = '', period = '' } = {}) {
  const size = paper === 'a4' ? 'size:A4 portrait;' : paper === 'a4-landscape' ? 'size:A4 landscape;' : '';
  const margins = '@top-left{content:' + cssString(depot) + ';font:600 9pt sans-serif;color:#334155}' +
    '@top-right{content:' + cssString(period) + ';font:9pt sans-serif;color:#475569}' +
    '@bottom-center{content:"Page " counter(page) " of " counter(pages);font:9pt sans-serif;color:#475569}';
  return `@page{${size}margin:14mm 10mm 14mm 10mm;${margins}}` +
    '@media print{html,body{background:#fff!important}' +
    'thead{display:table-header-group}tfoot{display:table-footer-group}tr,img,svg{break-inside:avoid}' +
    'table{width:100%!important;max-width:100%!important}td,th{overflow-wrap:anywhere}}' +
    // A roll: one column, small type, no room lost to margins and frames.
    '@media print and (max-width:100mm){@page{margin:3mm 2mm;@top-left{content:none}@top-right{content:none}@bottom-center{content:none}}' +
    'body{font-size:11px!important}.day-paper,.gw-paper{padding:0!important;border:0!important;max-width:none!important}' +
    'th,td{padding:2px 3px!important;font-size:11px!important}h2{font-size:14px!important}h3{font-size:12px!important}' +
    // Too narrow for columns side by side: each row is a block of
    // "name: value" lines.
    '.day-paper thead{display:none}.day-paper tr{display:block;border-bottom:1px solid #94a3b8;padding:2px 0;break-inside:avoid}' +
    '.day-paper td{display:flex;justify-content:space-between;gap:6px;border:0!important;text-align:right}' +
    '.day-paper td[data-label]::before{content:attr(data-label);text-align:left;color:#334155}}';
}

// The engine's report paper made to fit its page: no frame, shadow or
// scroll box, smaller type, and every column inside the page's width.
export const REPORT_PRINT_CSS = '@media print{.gw-paper{max-width:none!important;border:0!important;box-shadow:none!important;' +
  'border-radius:0!important;padding:0!important;font-size:10.5px!important}.gw-tbl-wrap{overflow:visible!important}' +
  '.gw-tbl{font-size:10px!important;table-layout:auto}.gw-tbl th,.gw-tbl td{padding:4px 5px!important}' +
  '.gw-tbl tfoot td{font-weight:800;border-top:2px solid #334155;background:#f8fafc}' +
  '.gw-grid{grid-template-columns:repeat(4,1fr)!important}}';
