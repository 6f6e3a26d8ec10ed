// First steps on a new, empty database, shown instead of blank tables.
import { h } from '../dom.js';
import { icon } from '../icons.js';

export function onboarding(state, navigate) {
  const steps = [
    {
      done: false, optional: true, title: 'Choose how your depot works',
      text: 'Start from a preset (LPG depot, water refill shop or a USD distributor) or type your own depot name, phone and payment numbers.',
      action: h('a', { href: '#/settings/presets', class: 'btn' }, icon('settings'), ' Presets & depot details'),
    },
    {
      done: state.cylinders.length > 0, title: 'Add the items you sell',
      text: 'Gas cylinders, water bottles and accessories with their prices, deposit and the stock you have now.',
      action: h('a', { href: '#/catalogue/new', class: 'btn btn-primary' }, icon('plus'), ' Add an item'),
    },
    {
      done: state.riders.length > 0, optional: true, title: 'Add your delivery riders',
      text: 'Riders take deliveries to estates; the depot follows their drops and the cash and M-Pesa they collect.',
      action: h('a', { href: '#/riders/new', class: 'btn' }, icon('plus'), ' Add a rider'),
    },
    {
      done: state.kpis.total_deliveries_count > 0, title: 'Record your first sale',
      text: 'A counter refill exchange takes a few keystrokes: type the item and press Enter, then Alt+C for cash (or Alt+M and the M-Pesa code) and Enter again.',
      action: h('button', { type: 'button', class: 'btn', onClick: () => navigate('sale'), disabled: state.cylinders.length === 0 },
        icon('sale'), ' New sale'),
    },
  ];
  return h('section', { class: 'card onboarding', 'aria-labelledby': 'onb-title' },
    h('h2', { id: 'onb-title' }, 'Welcome! Let\u2019s get the depot ready'),
    h('p', { class: 'muted' }, 'Nothing has been recorded yet. These steps take a few minutes; you can change everything later.'),
    h('ol', { class: 'steps' }, steps.map((s, i) => h('li', { class: `step${s.done ? ' step-done' : ''}` },
      h('span', { class: 'step-mark', 'aria-hidden': 'true' }, s.done ? icon('check') : String(i + 1)),
      h('div', { class: 'step-body' },
        h('h3', null, s.title, s.optional ? h('span', { class: 'optional' }, ' (optional)') : null,
          s.done ? h('span', { class: 'sr-only' }, ' (done)') : null),
        h('p', null, s.text),
        s.done ? null : s.action)))));
}
