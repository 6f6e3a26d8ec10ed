// "Back up now": the steps a run goes through, ticked from the engine's
// answer, the time it has taken so far, and the run's own message.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy } from '../components/form.js';
import { badge } from '../components/table.js';
import { backupApi } from './backup_api.js';

// The engine answers once, at the end, so the steps are ticked then.
function phasesFor(config) {
  const list = [
    { id: 'snapshot', label: 'Snapshot of the depot records' },
    { id: 'pack', label: 'Packing the data files' },
    { id: 'seal', label: 'Sealing with the backup password' },
    { id: 'write', label: 'Writing to this device' },
  ];
  if (config.networkFolder) list.push({ id: 'shared', label: 'Copying to the shared folder' });
  if (config.remoteCloudEnabled) list.push({ id: 'remote', label: 'Sending a Remote Cloud copy' });
  return list;
}

// Each step's outcome from the run's answer: [tone, note].
function outcomes(res) {
  const d = res.data || {};
  if (!res.ok) return { write: ['bad', 'not saved'] };
  const out = { snapshot: ['ok', ''], pack: ['ok', `${d.packedFiles} file(s)`], seal: ['ok', ''],
    write: ['ok', d.fileName || ''] };
  out.shared = d.networkSaved ? ['ok', ''] : ['warn', 'unreachable'];
  out.remote = d.cloudSaved ? ['ok', ''] : ['warn', d.cloudError || 'not sent'];
  return out;
}

const MARKS = { ok: 'check', warn: 'warn', bad: 'close' };

// config(): the backup settings in force; onDone(result) after every run.
export function runPanel({ config, onDone }) {
  const button = h('button', { type: 'button', class: 'btn btn-primary btn-lg' }, icon('database'), ' Back up now');
  const steps = h('ol', { class: 'run-steps', 'aria-label': 'Backup steps', hidden: true });
  const result = h('div', { class: 'run-result', role: 'status', 'aria-live': 'polite' });
  const el = h('section', { class: 'card stack', 'aria-labelledby': 'run-title' },
    h('div', { class: 'card-head' }, h('h2', { id: 'run-title' }, icon('database'), ' Make a backup'), button),
    h('p', { class: 'hint' }, 'Seals every record with your backup password and saves it in the backup folder now.'),
    steps, result);

  function drawSteps(phases, marks, running) {
    steps.hidden = false;
    mount(steps, phases.map((p) => {
      const [tone, note] = (marks && marks[p.id]) || [running ? 'wait' : 'skip', ''];
      return h('li', { class: `run-step run-${tone}`, dataset: { phase: p.id } },
        tone === 'wait' ? h('span', { class: 'spinner', 'aria-hidden': 'true' }) : icon(MARKS[tone] || 'clock'),
        h('span', null, p.label), note ? h('span', { class: 'muted small' }, ` \u00b7 ${note}`) : null);
    }));
  }

  button.addEventListener('click', async () => {
    const phases = phasesFor(config());
    mount(result);
    drawSteps(phases, null, true);
    const started = Date.now();
    const clock = h('span', { class: 'muted small' });
    mount(result, clock);
    const timer = setInterval(() => { clock.textContent = `Working for ${Math.round((Date.now() - started) / 1000)} s\u2026`; }, 1000);
    let res;
    try {
      res = await withBusy(button, 'Backing up\u2026', () => backupApi.runNow());
    } finally {
      clearInterval(timer);
    }
    if (!res.ok && res.status !== 500) steps.hidden = true;
    else drawSteps(phases, outcomes(res), false);
    const status = res.ok ? res.data.status : 'error';
    mount(result, h('div', { class: `run-message run-message-${status}` },
      badge(status === 'ok' ? 'Saved' : status === 'warning' ? 'Saved, with a warning' : 'Not saved',
        status === 'ok' ? 'ok' : status === 'warning' ? 'warn' : 'danger'),
      h('span', null, ` ${res.ok ? res.data.message : res.error}`)));
    onDone(res);
  });

  return { el, button };
}
