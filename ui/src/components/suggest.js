// Type-ahead list under an input (the ARIA combobox pattern): arrows move,
// Enter picks, Escape closes.
import { h, uniqueId } from '../dom.js';

export function attachSuggestions(input, { source, render, onPick, enterPicksFirst = false, minChars = 1 }) {
  const listId = uniqueId('suggest');
  const list = h('ul', { class: 'suggest-list', id: listId, role: 'listbox', hidden: true });
  const wrap = h('div', { class: 'suggest-wrap' });
  input.parentNode.insertBefore(wrap, input);
  wrap.append(input, list);
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-controls', listId);
  input.setAttribute('aria-expanded', 'false');
  input.setAttribute('autocomplete', 'off');

  let items = [];
  let active = -1;
  let typed = false;  // typed since the last pick or Escape

  function close() {
    list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    active = -1;
  }

  function highlight(i) {
    active = i;
    [...list.children].forEach((li, k) => li.setAttribute('aria-selected', k === i ? 'true' : 'false'));
    if (i >= 0 && list.children[i]) {
      input.setAttribute('aria-activedescendant', list.children[i].id);
      list.children[i].scrollIntoView({ block: 'nearest' });
    } else {
      input.removeAttribute('aria-activedescendant');
    }
  }

  function refresh() {
    const query = input.value.trim();
    items = query.length >= minChars ? source(query) : [];
    list.replaceChildren(...items.map((item, i) => h('li', {
      id: `${listId}-${i}`, role: 'option', class: 'suggest-item', 'aria-selected': 'false',
      onMousedown: (e) => { e.preventDefault(); pick(i, true); },
    }, render(item))));
    const open = items.length > 0 && document.activeElement === input;
    list.hidden = !open;
    input.setAttribute('aria-expanded', open ? 'true' : 'false');
    highlight(open && enterPicksFirst ? 0 : -1);
  }

  // moveOn: whether the picker may move focus on (not when Tab already does).
  function pick(i, moveOn) {
    const item = items[i];
    typed = false;
    close();
    if (item) onPick(item, moveOn);
  }

  // The source's data has changed (a reload that landed while the clerk was
  // typing): what is typed may match now, so an empty list looks again.
  function revise() {
    if (typed && list.hidden && document.activeElement === input) refresh();
  }

  input.addEventListener('input', () => { typed = true; refresh(); });
  input.addEventListener('focus', () => { if (input.value.trim().length >= minChars) refresh(); });
  // Closed a moment after the focus leaves (a click on the list lands first),
  // unless it has come back meanwhile and the clerk is typing again.
  input.addEventListener('blur', () => setTimeout(() => { if (document.activeElement !== input) close(); }, 100));
  input.addEventListener('keydown', (e) => {
    if (list.hidden) {
      if (e.key === 'ArrowDown') { refresh(); e.preventDefault(); }
      return;
    }
    if (e.key === 'ArrowDown') { highlight(Math.min(active + 1, items.length - 1)); e.preventDefault(); }
    else if (e.key === 'ArrowUp') { highlight(Math.max(active - 1, 0)); e.preventDefault(); }
    else if (e.key === 'Enter' || e.key === 'Tab') {
      if (active >= 0) {
        if (e.key === 'Enter') e.preventDefault();
        pick(active, e.key === 'Enter');
      } else close();
    } else if (e.key === 'Escape') { typed = false; close(); e.preventDefault(); e.stopPropagation(); }
  });
  return { close, refresh, revise };
}
