// The e-mail or WhatsApp provider and its keys.
import { h } from '../dom.js';
import { field, errorBox } from '../components/form.js';
import { sectionCard, saveButton, saveSettings } from './section.js';
import { providerConfig } from './provider_config.js';
import { providerRequestLink } from './provider_request.js';
import { CHANNELS } from './providers.js';

const LOOKS = {
  email: { icon: 'send', label: 'E-mail', hint: 'Sends slips and notices by e-mail.' },
  whatsapp: { icon: 'comment', label: 'WhatsApp', hint: 'Without an account, WhatsApp opens on this device with the message typed in.' },
};

export function channelSection(channel) {
  const look = LOOKS[channel];
  const errors = errorBox();
  const save = saveButton(`Save ${look.label} settings`);
  const provider = providerConfig(channel);
  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': `${look.label} settings` },
    h('p', { class: 'hint' }, look.hint),
    field(`${look.label} provider`, provider.select), provider.keysBox,
    errors.el, h('div', { class: 'form-actions' }, providerRequestLink(look.label), save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const problem = provider.problem();
    if (problem) return errors.show(problem);
    const view = await saveSettings(provider.body(), save, errors);
    if (view) provider.fill(view);
  });
  return { el: sectionCard(channel, CHANNELS[channel].title, look.icon, form), fill: provider.fill, saveButtons: [save] };
}
