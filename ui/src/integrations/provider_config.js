// One channel's provider choice and the keys that provider needs. A saved
// credential comes back from the engine masked; sending that mask back keeps
// it, so an untouched credential box sends the mask.
import { h, mount } from '../dom.js';
import { field, selectInput, textInput } from '../components/form.js';
import { CHANNELS, providerOf } from './providers.js';
import { secretField } from './secret_field.js';

export function providerConfig(channel, { onProviderChange } = {}) {
  const spec = CHANNELS[channel];
  const select = selectInput(spec.providers.map((p) => ({ value: p.id, label: p.label })), { name: spec.setting });
  const keysBox = h('div', { class: 'row-2' });
  let stored = { provider: spec.fallback, config: {} };
  let inputs = [];

  function renderKeys() {
    const provider = providerOf(channel, select.value);
    const saved = select.value === stored.provider ? stored.config : {};
    inputs = provider.keys.map((k) => {
      const was = typeof saved[k.key] === 'string' ? saved[k.key] : '';
      if (k.secret) {
        const s = secretField(k.label, { name: k.key, hint: k.hint });
        s.set(was !== '', was);
        return { spec: k, el: s.el, value: () => s.value() || was, typed: () => s.value() !== '' || was !== '' };
      }
      const input = textInput({ name: k.key, value: was, type: k.type || 'text', spellcheck: 'false' });
      return { spec: k, el: field(k.label, input, { hint: k.hint }), value: () => input.value.trim(), typed: () => input.value.trim() !== '' };
    });
    mount(keysBox, inputs.length ? inputs.map((i) => i.el) : provider.note ? h('p', { class: 'hint' }, provider.note) : []);
    keysBox.hidden = !inputs.length && !provider.note;
    if (onProviderChange) onProviderChange(select.value);
  }
  select.addEventListener('change', renderKeys);

  return {
    select,
    keysBox,
    get provider() {
      return select.value;
    },
    fill(view) {
      const id = String(view[spec.setting] || spec.fallback);
      stored = { provider: id, config: view[spec.config] && typeof view[spec.config] === 'object' ? view[spec.config] : {} };
      select.value = providerOf(channel, id) ? id : spec.fallback;
      renderKeys();
    },
    // The first required key left empty, as a message, or ''.
    problem() {
      const gap = inputs.find((i) => i.spec.required && !i.typed());
      return gap ? `Enter the ${gap.spec.label} for ${providerOf(channel, select.value).label}.` : '';
    },
    // The members of a save request for this channel.
    body() {
      const out = { [spec.setting]: select.value };
      if (inputs.length) out[spec.config] = Object.fromEntries(inputs.map((i) => [i.spec.key, i.value()]));
      return out;
    },
  };
}
