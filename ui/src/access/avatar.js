// A staff member's initials on a colour of their own, so a cashier finds
// their name in the list at a glance.
import { h } from '../dom.js';
import { initials } from './permissions.js';

const HUES = [198, 160, 28, 262, 340, 122, 48, 222, 300, 12];

function hueOf(text) {
  let sum = 0;
  for (const ch of String(text || '')) sum = (sum * 31 + ch.codePointAt(0)) % 9973;
  return HUES[sum % HUES.length];
}

export function avatar(user, size = 40) {
  const hue = hueOf(user.id || user.username || user.name);
  return h('span', {
    class: 'avatar', 'aria-hidden': 'true',
    style: { width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.4)}px`,
      background: `hsl(${hue} 70% 92%)`, color: `hsl(${hue} 65% 28%)` },
  }, initials(user.name || user.username));
}
