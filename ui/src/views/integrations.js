// Integrations: payment gateways, SMS, e-mail and WhatsApp providers, the
// receipt printer and GSM modem, and the SMS log. Each section saves its own
// settings, so typing in one is never undone by saving another.
import { h, mount } from '../dom.js';
import { errorBox } from '../components/form.js';
import { appInfo } from '../app_info.js';
import { paymentSection } from '../integrations/payment_section.js';
import { smsSection } from '../integrations/sms_section.js';
import { channelSection } from '../integrations/channel_section.js';
import { hardwareSection } from '../integrations/hardware_section.js';
import { smsLogSection } from '../integrations/sms_log.js';
import { applyAccess } from '../integrations/section.js';

export function integrationsView() {
  const errors = errorBox();
  const log = smsLogSection();
  const sections = [
    smsSection({ onSent: () => appInfo.load({ quiet: true, fresh: true }) }),
    hardwareSection(),
    paymentSection(),
    channelSection('whatsapp'),
    channelSection('email'),
  ];
  const loading = h('div', { class: 'card' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), ' Reading the integration settings\u2026');
  const el = h('div', { class: 'integrations stack' }, errors.el, loading);
  let filled = false;

  function render(info, error) {
    if (error && !info) errors.show(error);
    if (!info || !info.integrations) return;
    errors.clear();
    // Forms are filled once; later reloads only refresh the log.
    if (!filled) {
      filled = true;
      for (const s of sections) s.fill(info.integrations);
      mount(el, errors.el, h('div', { class: 'integration-grid' }, sections.map((s) => s.el)), log.el);
    }
    log.render(info.smsLogs);
  }

  function applyRights() {
    applyAccess(sections.flatMap((s) => s.saveButtons), sections.flatMap((s) => s.actionButtons || []));
  }

  const unsubscribe = appInfo.subscribe(render);
  appInfo.load({ fresh: true });
  return {
    el,
    update() {
      applyRights();
    },
    destroy: unsubscribe,
  };
}
