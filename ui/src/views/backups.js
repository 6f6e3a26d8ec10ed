// Backups: when the last backup ran and how it went, the next automatic
// run, "Back up now", the backup files here and in the shared folder with
// download and restore, the settings, and the Remote Cloud copies.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { errorBox } from '../components/form.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { denyButton, denialNote } from '../access/guard.js';
import { appInfo } from '../app_info.js';
import { backupApi, saveBase64File, readFileBase64, localStampOf } from '../backups/backup_api.js';
import { currency } from '../store.js';
import { runPanel } from '../backups/run_panel.js';
import { restoreDialog } from '../backups/restore_dialog.js';
import { backupSettings } from '../backups/backup_settings.js';
import { remoteCopies, formatSize } from '../backups/remote_copies.js';

const STATUS = {
  ok: ['Saved', 'ok'],
  warning: ['Saved, with a warning', 'warn'],
  error: ['Failed', 'danger'],
  never: ['Never backed up', 'neutral'],
};

function fact(label, ...value) {
  return h('div', { class: 'fact' }, h('dt', null, label), h('dd', null, ...value));
}

export function backupsView(ctx) {
  let doc = null;
  const errors = errorBox(); // the status could not be read
  const listErrors = errorBox(); // a refused download or restore from the lists
  const denied = denialNote();
  const summary = h('section', { class: 'card', 'aria-labelledby': 'last-title' });
  const listBox = h('div');
  const fileInput = h('input', { type: 'file', accept: '.tvnbkp', class: 'sr-only', id: 'restore-file', name: 'restore-file' });
  const fromFile = h('label', { for: 'restore-file', class: 'btn btn-sm' }, icon('upload'), ' Restore from a file\u2026');
  const manage = () => access.denial('canManageSettings');

  const run = runPanel({ config: () => (doc && doc.config) || {}, onDone: () => reload() });
  const settings = backupSettings({ onSaved: (next) => show(next) });
  const remote = remoteCopies({
    denial: manage,
    restore: (entry) => restore({
      source: `the Remote Cloud copy \u201c${entry.name}\u201d`, takenAt: entry.takenAt, fileName: entry.name,
      send: (passphrase) => backupApi.remoteRestore(entry.id, passphrase),
    }),
  });

  async function restore({ source, takenAt, fileName = '', send }) {
    const passwordSaved = Boolean(doc && doc.config.passphraseConfigured);
    const stamp = localStampOf(takenAt, fileName);
    const cur = currency(ctx.store.state);
    const answer = await restoreDialog({ source, takenAt, stamp, cur, passwordSaved, send });
    if (!answer) return;
    const removed = Number(answer.removedOrders) || 0;
    toast(removed > 0
      ? `${answer.message || 'Backup restored.'} ${removed} order${removed === 1 ? '' : 's'} recorded after the backup ` +
        `${removed === 1 ? 'was' : 'were'} removed${answer.removedOrdersFile ? `: listed in ${answer.removedOrdersFile}` : ''}.`
      : answer.message || 'Backup restored.');
    // Every record may have changed, the staff accounts too.
    await Promise.all([ctx.store.load(), access.refresh(), appInfo.load({ quiet: true }), reload()]);
  }

  fileInput.addEventListener('change', async () => {
    const file = fileInput.files && fileInput.files[0];
    fileInput.value = '';
    if (!file) return;
    let data;
    try {
      data = await readFileBase64(file);
    } catch {
      listErrors.show('That file could not be read. Choose a backup file ending in .tvnbkp.');
      return;
    }
    listErrors.clear();
    await restore({ source: `the file \u201c${file.name}\u201d`, takenAt: '', fileName: file.name,
      send: (passphrase) => backupApi.restore({ passphrase, dataBase64: data }) });
  });

  async function download(entry, button) {
    listErrors.clear();
    button.disabled = true;
    const res = await backupApi.download(entry.fileName, entry.location === 'On This Device' ? 'local' : 'network');
    button.disabled = false;
    if (!res.ok) return listErrors.show(res.error);
    saveBase64File(res.data.fileName, res.data.dataBase64);
  }

  function renderSummary(c) {
    const [label, tone] = STATUS[c.lastBackupStatus] || [c.lastBackupStatus || 'Unknown', 'neutral'];
    mount(summary,
      h('div', { class: 'card-head' }, h('h2', { id: 'last-title' }, icon('history'), ' Last backup'), badge(label, tone)),
      h('dl', { class: 'facts' },
        fact('When', c.lastBackupAt || 'Never'),
        c.lastBackupMessage ? fact('Result', h('span', { class: 'break backup-message' }, c.lastBackupMessage)) : null,
        fact('Next automatic', c.enabled ? c.nextBackupAt || 'At the next check' : 'Automatic backups are off'),
        fact('Saved in', h('span', { class: 'break' }, c.localFolder || '')),
        c.networkFolder ? fact('Shared folder', h('span', { class: 'break' }, c.networkFolder)) : null,
        fact('Password', c.passphraseConfigured ? 'Saved (never shown)' : h('span', { class: 'badge badge-warn' }, 'Not set yet'))));
  }

  function renderList(entries) {
    const restoreDenied = manage();
    const downloadDenied = access.denial('canExport');
    denyButton(fromFile, restoreDenied);
    fromFile.classList.toggle('is-disabled', Boolean(restoreDenied));
    fileInput.disabled = Boolean(restoreDenied);
    mount(listBox, dataTable({
      caption: 'Backup files',
      rows: entries,
      empty: emptyState({ iconNode: icon('database'), title: 'No backups yet',
        text: 'Set a backup password below, then press \u201cBack up now\u201d.' }),
      columns: [
        { label: 'Backup', cell: (b) => h('span', { class: 'break' }, b.fileName, b.matchesApp ? null : [' ', badge('Another app', 'neutral')]) },
        { label: 'Where', cell: (b) => b.location },
        { label: 'Taken', cell: (b) => b.modifiedAt || '\u2014' },
        { label: 'Size', num: true, cell: (b) => formatSize(b.sizeBytes) },
        { label: 'Actions', cell: (b) => {
          const get = h('button', { type: 'button', class: 'btn btn-sm btn-ghost', disabled: Boolean(downloadDenied),
            title: downloadDenied || null }, icon('download'), ' Download');
          get.addEventListener('click', () => download(b, get));
          return h('div', { class: 'row-actions' }, get,
            h('button', { type: 'button', class: 'btn btn-sm', disabled: Boolean(restoreDenied), title: restoreDenied || null,
              onClick: () => restore({ source: `\u201c${b.fileName}\u201d (${b.location})`, takenAt: b.modifiedAt, fileName: b.fileName,
                send: (passphrase) => backupApi.restore({ passphrase, filePath: b.fullPath }) }) },
            icon('history'), ' Restore'));
        } },
      ],
    }));
  }

  function show(next) {
    doc = next;
    errors.clear();
    const c = doc.config || {};
    renderSummary(c);
    renderList(Array.isArray(doc.backups) ? doc.backups : []);
    settings.update(doc);
    remote.update(c);
    const reason = manage();
    denyButton(run.button, reason);
    settings.deny(reason);
    denied.set(reason);
  }

  async function reload() {
    const res = await backupApi.status({ quiet: true });
    if (res.ok) return show(res.data);
    errors.show(res.error);
    if (!doc) mount(summary, h('p', { class: 'muted' }, 'The backup status could not be read.'));
  }

  const el = h('div', { class: 'backups' },
    errors.el, denied.el,
    h('div', { class: 'backups-top' }, summary, run.el),
    h('section', { class: 'card stack', 'aria-labelledby': 'files-title' },
      h('div', { class: 'card-head' }, h('h2', { id: 'files-title' }, icon('database'), ' Backup files'), fromFile, fileInput),
      h('p', { class: 'hint' }, 'On this device and in the Drive / shared folder, newest first.'),
      listErrors.el, listBox),
    settings.el,
    remote.el);
  mount(summary, h('p', { class: 'muted' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), ' Reading the backup status\u2026'));
  reload();

  return {
    el,
    // The buttons follow the signed-in account; the files are read again
    // only when the screen asks.
    update() {
      if (doc) show(doc);
    },
  };
}
