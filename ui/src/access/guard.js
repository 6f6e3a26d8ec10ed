// How a screen shows an action the signed-in account may not take: the
// button stays where it is, switched off, with the reason beside it.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';

// reason: why the button is off, or '' to switch it on.
export function denyButton(button, reason) {
  button.disabled = Boolean(reason);
  if (reason) button.title = reason;
  else button.removeAttribute('title');
}

export function denialNote() {
  const el = h('p', { class: 'denied-note' });
  return {
    el,
    set(reason) {
      if (reason) mount(el, icon('lock'), h('span', null, reason));
      else mount(el);
    },
  };
}
