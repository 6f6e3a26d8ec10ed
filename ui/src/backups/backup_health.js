// Whether the depot has a recent backup, read from the backup status
// document: the dashboard warns when none succeeded within a week.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { access } from '../access/session.js';
import { backupApi } from './backup_api.js';

const WEEK_MS = 7 * 86400000;
const RECHECK_MS = 60000;

// "yyyy-mm-dd hh:nn:ss" in the engine's local time, or null.
export function parseStamp(stamp) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(String(stamp || ''));
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6] || 0));
}

// The newest time a backup of this depot is known to have been saved on
// this device: the last run when it saved a file, or a file in the folder.
export function lastGoodBackup(doc) {
  const config = (doc && doc.config) || {};
  const stamps = [];
  if (config.lastBackupStatus === 'ok' || config.lastBackupStatus === 'warning') stamps.push(config.lastBackupAt);
  for (const b of (doc && doc.backups) || []) {
    if (b && b.matchesApp && b.location === 'On This Device') stamps.push(b.modifiedAt);
  }
  let best = null;
  for (const s of stamps) {
    const t = parseStamp(s);
    if (t && (!best || t > best.time)) best = { time: t, stamp: s };
  }
  return best;
}

export function backupOverdue(doc, now = new Date()) {
  const last = lastGoodBackup(doc);
  return !last || now - last.time > WEEK_MS;
}

// The dashboard's notice; it reads the status at most once a minute and only
// for accounts that may open the Backups screen.
export function backupWarning() {
  const el = h('div', { class: 'backup-warning', hidden: true });
  let checkedAt = 0;
  async function check() {
    if (Date.now() - checkedAt < RECHECK_MS) return;
    checkedAt = Date.now();
    await access.refresh();
    if (!access.canSee('backups') || access.signedOut) {
      el.hidden = true;
      return;
    }
    const res = await backupApi.status({ quiet: true });
    if (!res.ok) return;
    const last = lastGoodBackup(res.data);
    el.hidden = !backupOverdue(res.data);
    if (el.hidden) return;
    mount(el, h('div', { class: 'note note-warn', role: 'note' }, icon('warn'),
      h('div', null,
        h('strong', null, 'No backup in the last 7 days. '),
        last ? `The last one was saved ${last.stamp}. ` : 'This depot has never been backed up. ',
        'A lost or broken computer would take every record with it. ',
        h('a', { href: '#/backups', class: 'link' }, 'Open Backups'))));
  }
  return { el, check };
}
