// Remote Cloud copies: the vendor service's list, asked for on demand (it
// is an outside service), with restore and delete of each copy.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy, errorBox } from '../components/form.js';
import { confirmDialog } from '../components/modal.js';
import { dataTable, emptyState } from '../components/table.js';
import { toast } from '../components/toast.js';
import { backupApi } from './backup_api.js';

function first(obj, ...keys) {
  for (const k of keys) if (obj[k] != null && obj[k] !== '') return obj[k];
  return '';
}

// The service's list as this screen shows it; the service names its members.
export function remoteEntries(doc) {
  const list = (doc && (doc.backups || doc.items || doc.files)) || [];
  return (Array.isArray(list) ? list : []).filter((b) => b && typeof b === 'object').map((b) => ({
    id: String(first(b, 'id', 'backup_id', 'backupId')),
    name: String(first(b, 'filename', 'file_name', 'fileName', 'name') || first(b, 'id', 'backup_id', 'backupId')),
    takenAt: String(first(b, 'created_at', 'createdAt', 'uploaded_at', 'uploadedAt')),
    device: String(first(b, 'device_name', 'deviceName')),
    size: Number(first(b, 'size_bytes', 'sizeBytes', 'size')) || 0,
  })).filter((b) => b.id);
}

export function formatSize(bytes) {
  const n = Number(bytes) || 0;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  if (n >= 1024) return `${Math.round(n / 1024)} KB`;
  return `${n} B`;
}

// restore(entry) opens the restore question; denial() -> why changing is off, or ''.
export function remoteCopies({ restore, denial }) {
  const errors = errorBox();
  const list = h('div', { class: 'remote-list' });
  const last = h('p', { class: 'hint' });
  const show = h('button', { type: 'button', class: 'btn btn-sm' }, icon('refresh'), ' Show remote copies');
  const el = h('section', { class: 'card stack', 'aria-labelledby': 'remote-title' },
    h('div', { class: 'card-head' }, h('h2', { id: 'remote-title' }, icon('server'), ' Remote Cloud copies'), show),
    h('p', { class: 'hint' }, 'Sealed copies kept with the Tovani service. Only your backup password opens them; it never leaves this computer.'),
    last, errors.el, list);

  async function load() {
    errors.clear();
    const res = await withBusy(show, 'Asking\u2026', () => backupApi.remoteList());
    if (!res.ok) {
      errors.show(res.error);
      return;
    }
    const rows = remoteEntries(res.data);
    const reason = denial();
    mount(list, dataTable({
      caption: 'Remote Cloud copies',
      rows,
      empty: emptyState({ title: 'No remote copies yet', text: 'Turn on Remote Cloud in the backup settings, then back up.' }),
      columns: [
        { label: 'Backup', cell: (b) => h('span', { class: 'break' }, b.name) },
        { label: 'Taken', cell: (b) => b.takenAt || '\u2014' },
        { label: 'From', cell: (b) => b.device || '\u2014' },
        { label: 'Size', num: true, cell: (b) => (b.size ? formatSize(b.size) : '\u2014') },
        { label: 'Actions', cell: (b) => h('div', { class: 'row-actions' },
          h('button', { type: 'button', class: 'btn btn-sm', disabled: Boolean(reason), title: reason || null,
            onClick: () => restore(b) }, icon('history'), ' Restore'),
          h('button', { type: 'button', class: 'btn btn-sm btn-ghost', disabled: Boolean(reason), title: reason || null,
            onClick: () => remove(b) }, icon('trash'), ' Delete')) },
      ],
    }));
  }

  async function remove(entry) {
    const ok = await confirmDialog({ title: 'Delete remote copy', danger: true, confirmLabel: 'Delete copy',
      message: `Delete the Remote Cloud copy \u201c${entry.name}\u201d? The copies on this device are not touched.` });
    if (!ok) return;
    errors.clear();
    const res = await backupApi.remoteDelete(entry.id);
    if (!res.ok) {
      errors.show(res.error);
      return;
    }
    toast('Remote copy deleted.');
    await load();
  }

  show.addEventListener('click', load);
  return {
    el,
    update(config) {
      last.textContent = config.lastCloudBackupAt ? `Last remote copy sent ${config.lastCloudBackupAt}.`
        : config.remoteCloudEnabled ? 'No remote copy has been sent yet.' : 'Remote Cloud copies are off.';
    },
  };
}
