// The delivery slip as the engine renders it, with printing and the text form
// for receipt printers.
import { h, htmlIsland } from '../dom.js';
import { icon } from '../icons.js';
import { receiptPageUrl } from '../api.js';
import { access } from '../access/session.js';
import { printUrl } from './print.js';
import { copyText } from './clipboard.js';

// slip: {id, order_no, html, escpos}; print: prints it instead of the
// engine's receipt page of order `id` (a sale of several orders).
export function slipView(slip, { extraActions = [], print = null } = {}) {
  const text = h('pre', { class: 'escpos', 'aria-label': 'Slip text for receipt printers' }, slip.escpos || '');
  const copy = h('button', {
    type: 'button', class: 'btn btn-ghost btn-sm',
    onClick: () => copyText(slip.escpos || '', text, 'Slip text copied.'),
  }, icon('copy'), ' Copy text');
  const printBtn = h('button', {
    type: 'button', class: 'btn btn-primary', 'data-action': 'print-slip',
    onClick: () => (print ? print() : printUrl(receiptPageUrl(slip.id))),
    disabled: !access.can('canPrint'), title: access.denial('canPrint') || null,
  }, icon('print'), ' Print (80 mm)');
  return h('div', { class: 'slip-view' },
    h('div', { class: 'slip-actions' }, printBtn, ...extraActions),
    h('div', { class: 'slip-paper' }, htmlIsland(slip.html || '', ':host{display:block}')),
    h('details', { class: 'escpos-box' },
      h('summary', null, icon('text'), ' Text for receipt printers (42 columns)'),
      h('div', { class: 'escpos-tools' }, copy),
      text));
}
