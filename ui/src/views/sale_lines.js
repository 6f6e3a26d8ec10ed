// The lines already put in the sale: each with its figures, and its own
// Edit (back into the item fields) and Remove.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount } from '../format.js';

export function itemName(item) {
  return item ? item.brand_name : 'Item no longer in the catalogue';
}

// What a line moves in empties, or '' when it moves none.
function emptiesText(q) {
  if (q.saleType !== 'Refill Exchange' && q.saleType !== 'Credit Empty') return '';
  return ` \u00b7 ${formatCount(q.returned)} empty returned${q.owed > 0 ? `, ${formatCount(q.owed)} owed` : ''}`;
}

// The cylinder captured for the register, or ''.
function markText(line) {
  const parts = [line.serial ? `serial ${line.serial}` : '', line.seal ? `seal ${line.seal}` : ''].filter(Boolean);
  return parts.length ? ` \u00b7 ${parts.join(', ')}` : '';
}

export function basketLines({ onEdit, onRemove }) {
  const el = h('div', { class: 'basket', hidden: true });

  // entries: [{line, item}]; quotes: the quote of each line, in order.
  function render(entries, quotes, cur) {
    el.hidden = entries.length === 0;
    if (!entries.length) {
      el.replaceChildren();
      return;
    }
    mount(el,
      h('h3', { class: 'basket-title' }, `In this sale \u00b7 ${entries.length} line${entries.length === 1 ? '' : 's'}`),
      h('ol', { class: 'basket-lines', 'aria-label': 'Lines of this sale' }, entries.map(({ item }, i) => {
        const q = quotes[i];
        const name = itemName(item);
        return h('li', { class: 'basket-line', dataset: { line: String(i + 1) } },
          h('div', { class: 'bl-main' }, h('strong', null, name),
            h('div', { class: 'muted small' }, `${q.saleType}${emptiesText(q)}${markText(entries[i].line)}`)),
          h('div', { class: 'bl-figures' }, h('span', { class: 'muted small' }, `${formatCount(q.qty)} \u00d7 ${formatMoney(q.unitPrice, cur)}`),
            h('strong', null, formatMoney(q.subtotal, cur))),
          h('div', { class: 'bl-actions' },
            h('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'aria-label': `Edit line ${i + 1}: ${name}`, onClick: () => onEdit(i) },
              icon('edit'), h('span', { class: 'bl-label' }, ' Edit')),
            h('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'aria-label': `Remove line ${i + 1}: ${name}`, onClick: () => onRemove(i) },
              icon('trash'), h('span', { class: 'bl-label' }, ' Remove'))));
      })));
  }
  return { el, render };
}
