// What every section of the Integrations screen shares: its card, and a save
// that answers with the engine's fresh (masked) view of the settings.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy } from '../components/form.js';
import { toast } from '../components/toast.js';
import { appInfo } from '../app_info.js';
import { access } from '../access/session.js';
import { denyButton } from '../access/guard.js';
import { integrationsApi } from './client.js';

export function sectionCard(id, title, iconName, ...children) {
  return h('section', { class: 'card stack integration-card', id: `int-${id}`, 'aria-labelledby': `int-${id}-title` },
    h('div', { class: 'card-head' }, h('h2', { id: `int-${id}-title` }, icon(iconName), ` ${title}`)),
    ...children);
}

export function saveButton(label = 'Save') {
  return h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ` ${label}`);
}

// Saving needs the settings right; other buttons need the right to record.
export function applyAccess(saveButtons, actionButtons = []) {
  for (const b of saveButtons) denyButton(b, access.denial('canManageSettings'));
  for (const b of actionButtons) denyButton(b, access.denial('canCreate'));
}

// Resolves to the saved settings as the engine shows them, or null.
export async function saveSettings(body, button, errors) {
  const res = await withBusy(button, 'Saving\u2026', () => integrationsApi.save(body));
  if (!res.ok) {
    errors.show(res.error);
    return null;
  }
  errors.clear();
  toast(res.data.message || 'Saved.');
  await appInfo.load({ fresh: true });
  return (appInfo.info && appInfo.info.integrations) || null;
}
