// The engine's backup routes, and saving a downloaded backup file.
import { request } from '../api.js';

export const backupApi = {
  status: (opts) => request('GET', '/api/tovani/backup/status', undefined, opts),
  saveSettings: (body) => request('POST', '/api/tovani/backup/config', body),
  pickFolder: (initialPath) => request('POST', '/api/tovani/backup/pick-folder', { initialPath }),
  // The body is empty on purpose: the engine takes every input from the saved settings.
  runNow: () => request('POST', '/api/tovani/backup/run-now', {}),
  restore: (body) => request('POST', '/api/tovani/backup/restore', body),
  // What a restore of a copy taken at `takenAt` (local "yyyy-mm-dd hh:mm:ss") takes away.
  restorePreview: (takenAt) =>
    request('GET', `/api/restore-preview?${new URLSearchParams({ taken_at: takenAt })}`, undefined, { quiet: true }),
  download: (file, source) =>
    request('GET', `/api/tovani/backup/download?${new URLSearchParams({ file, source })}`),
  remoteList: () => request('POST', '/api/tovani/backup/cloud/status', {}),
  remoteRestore: (backupId, passphrase) => request('POST', '/api/tovani/backup/cloud/restore', { backupId, passphrase }),
  remoteDelete: (backupId) => request('POST', '/api/tovani/backup/cloud/delete', { backupId }),
};

const pad = (n) => String(n).padStart(2, '0');

// When a copy was taken, as the engine stamps orders (local time): from the
// name the engine gave the file ("…_20260307_140509.tvnbkp"), which a copy
// to another folder keeps, else from what the lists say (a local stamp, or
// a time with its zone); '' when none says.
export function localStampOf(takenAt, fileName = '') {
  const named = /_(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})\.tvnbkp$/i.exec(String(fileName || ''));
  if (named) return `${named[1]}-${named[2]}-${named[3]} ${named[4]}:${named[5]}:${named[6]}`;
  const text = String(takenAt || '').trim();
  const local = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2})(:\d{2})?$/.exec(text);
  if (local) return `${local[1]} ${local[2]}${local[3] || ':00'}`;
  if (/^\d{4}-\d{2}-\d{2}T.*(Z|[+-]\d{2}:?\d{2})$/.test(text)) {
    const d = new Date(text);
    if (!Number.isNaN(d.getTime())) {
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
        `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    }
  }
  return '';
}

// Hands the browser a file the engine sent as Base64, under its own name.
export function saveBase64File(fileName, base64) {
  const raw = atob(base64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Reads a chosen file as Base64 (without the data-URI prefix).
export function readFileBase64(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}
