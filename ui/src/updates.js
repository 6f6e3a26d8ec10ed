// The update banner ("Restart to update to v…") and quiet error reports:
// both follow the app information document and need no screen of their own.
import { h, mount } from './dom.js';
import { icon } from './icons.js';
import { api } from './api.js';
import { appInfo } from './app_info.js';
import { withBusy } from './components/form.js';
import { toast } from './components/toast.js';

const COME_BACK_MS = 120000;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until the engine answers again (the new version), then reloads.
async function waitAndReload() {
  const until = Date.now() + COME_BACK_MS;
  await sleep(1500);
  while (Date.now() < until) {
    const res = await api.appInfo({ quiet: true });
    if (res.ok) {
      location.reload();
      return true;
    }
    await sleep(1000);
  }
  return false;
}

// host: the element the banner goes before.
export function installUpdateBanner(host) {
  const banner = h('div', { class: 'banner banner-update', role: 'status', hidden: true, 'data-banner': 'update' });
  host.before(banner);
  async function restart(button) {
    await withBusy(button, 'Restarting\u2026', async () => {
      // A refusal comes back as an answer; a restart ends the engine before it answers.
      const res = await api.restartUpdate();
      if (!res.ok && res.status) return toast(res.error, 'error');
      if (!(await waitAndReload())) toast('The engine has not come back yet. Start it again from its shortcut.', 'error');
    });
  }
  appInfo.subscribe((info) => {
    const update = (info && info.update) || {};
    banner.hidden = !update.readyToRestart;
    if (banner.hidden) return;
    const button = h('button', { type: 'button', class: 'btn btn-sm btn-primary', 'data-action': 'restart-update',
      onClick: () => restart(button) }, `Restart to update to v${String(update.latestVersion || '').replace(/^v/i, '')}`);
    mount(banner, icon('update'), h('span', null, ' A new version is downloaded and verified. '), button);
  });
}

// Interface errors go to the vendor quietly, a few per page at most.
export function installErrorReports() {
  let left = 5;
  const report = (message, stack) => {
    if (left <= 0) return;
    left -= 1;
    api.errorReport({ section: (location.hash || '#/').replace(/^#\/?/, '').split('/')[0] || 'workspace',
      error_message: String(message || ''), error_stack: String(stack || ''), url: location.href, user_agent: navigator.userAgent });
  };
  window.addEventListener('error', (e) => report(e.message, e.error && e.error.stack));
  window.addEventListener('unhandledrejection', (e) => report(e.reason && e.reason.message ? e.reason.message : e.reason,
    e.reason && e.reason.stack));
}
