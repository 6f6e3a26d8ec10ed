// Form building blocks: labelled fields, segmented choices, busy buttons and
// the error box that shows the engine's message beside a form.
import { h, uniqueId } from '../dom.js';
import { icon } from '../icons.js';

export function field(label, control, { hint, className } = {}) {
  const id = control.id || uniqueId('f');
  control.id = id;
  return h('div', { class: `field ${className || ''}`.trim() },
    h('label', { for: id }, label),
    control,
    hint ? h('div', { class: 'hint' }, hint) : null);
}

export function textInput(props = {}) {
  return h('input', { type: 'text', class: 'input', ...props });
}

export function numberInput(props = {}) {
  return h('input', { type: 'text', inputmode: 'decimal', class: 'input num-input', ...props });
}

export function selectInput(options, props = {}) {
  // options: [{value, label, group?}]
  const select = h('select', { class: 'input', ...props });
  const groups = new Map();
  for (const o of options) {
    const opt = h('option', { value: String(o.value) }, o.label);
    if (o.group) {
      if (!groups.has(o.group)) {
        const g = h('optgroup', { label: o.group });
        groups.set(o.group, g);
        select.appendChild(g);
      }
      groups.get(o.group).appendChild(opt);
    } else {
      select.appendChild(opt);
    }
  }
  return select;
}

// A radio group that looks like a row of buttons; arrows move between them.
export function segmented(name, options, value, onChange, { label } = {}) {
  const group = h('div', { class: 'segmented', role: 'radiogroup', 'aria-label': label || name });
  for (const o of options) {
    const id = uniqueId(name);
    const input = h('input', { type: 'radio', name, id, value: o.value, checked: o.value === value,
      onChange: () => onChange(o.value) });
    group.appendChild(h('div', { class: 'seg' }, input,
      h('label', { for: id }, o.icon ? icon(o.icon) : null, o.icon ? ' ' : null, o.label)));
  }
  return group;
}

export function setSegmented(group, value) {
  for (const input of group.querySelectorAll('input')) input.checked = input.value === value;
}

// Runs task while the button shows progress; the button cannot be pressed twice.
export async function withBusy(button, busyLabel, task) {
  const saved = [...button.childNodes];
  button.disabled = true;
  button.classList.add('is-busy');
  button.setAttribute('aria-busy', 'true');
  button.replaceChildren(h('span', { class: 'spinner', 'aria-hidden': 'true' }), ' ', busyLabel);
  try {
    return await task();
  } finally {
    button.disabled = false;
    button.classList.remove('is-busy');
    button.removeAttribute('aria-busy');
    button.replaceChildren(...saved);
  }
}

export function errorBox() {
  const box = h('div', { class: 'error-box', role: 'alert', hidden: true });
  return {
    el: box,
    show(message) {
      box.replaceChildren(icon('warn'), h('span', null, message));
      box.hidden = false;
    },
    clear() {
      box.hidden = true;
      box.replaceChildren();
    },
  };
}
