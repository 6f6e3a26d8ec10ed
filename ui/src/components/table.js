// A data table that turns into stacked cards on narrow screens (each cell
// carries its column's label), so a phone never scrolls sideways.
import { h } from '../dom.js';

// columns: [{label, cell: row => node|text, num?: bool, className?: string}]
export function dataTable({ columns, rows, rowClass, caption, empty }) {
  if (!rows.length && empty) return empty;
  return h('div', { class: 'table-wrap' },
    h('table', { class: 'data-table' },
      caption ? h('caption', { class: 'sr-only' }, caption) : null,
      h('thead', null, h('tr', null, columns.map((c) =>
        h('th', { scope: 'col', class: [c.num ? 'num' : '', c.className || ''].join(' ').trim() || null }, c.label)))),
      h('tbody', null, rows.map((row) => h('tr', { class: rowClass ? rowClass(row) : null },
        columns.map((c) => h('td', {
          'data-label': c.label,
          class: [c.num ? 'num' : '', c.className || ''].join(' ').trim() || null,
        }, h('div', { class: 'cell' }, c.cell(row)))))))));
}

// A friendly panel where a list would be empty.
export function emptyState({ iconNode, title, text, actions = [] }) {
  return h('div', { class: 'empty-state' },
    iconNode ? h('div', { class: 'empty-icon' }, iconNode) : null,
    h('h3', null, title),
    text ? h('p', null, text) : null,
    actions.length ? h('div', { class: 'empty-actions' }, actions) : null);
}

export function badge(text, tone = 'neutral') {
  return h('span', { class: `badge badge-${tone}` }, text);
}

export function statusBadge(status) {
  const tone = status === 'Delivered' ? 'ok' : status === 'Dispatched' ? 'warn' : 'info';
  return badge(status, tone);
}
