// A credential field: typed in, never shown back. The engine says whether one
// is saved (and a masked hint of it); an empty box keeps the saved one.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { field } from '../components/form.js';
import { badge } from '../components/table.js';

// onClear: when given, a "Clear" button removes the saved secret at once.
export function secretField(label, { name, hint, onClear } = {}) {
  const input = h('input', { type: 'password', class: 'input', name, autocomplete: 'new-password', spellcheck: 'false' });
  const status = h('div', { class: 'secret-status' });
  const clearBtn = onClear
    ? h('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'aria-label': `Clear the saved ${label.toLowerCase()}`,
      onClick: (e) => onClear(e.currentTarget) }, icon('trash'), ' Clear')
    : null;
  const el = field(label, input, { hint });
  el.appendChild(status);
  return {
    el,
    // The typed secret, or '' to keep the saved one.
    value: () => input.value.trim(),
    set(configured, mask) {
      input.value = '';
      input.placeholder = configured ? 'Saved \u2014 type a new one to replace it' : 'Not set';
      mount(status, configured
        ? [badge('Saved', 'ok'), mask ? h('code', { class: 'secret-mask' }, mask) : null, clearBtn]
        : badge('Not set', 'neutral'));
    },
  };
}
