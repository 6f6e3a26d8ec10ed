// The engine's backup routes, and saving a downloaded backup file.
import { request } from '../api.js';

export const backupApi = {
  status: (opts) => request('GET', '/api/tovani/backup/status', undefined, opts),
  saveSettings: (body) => request('POST', '/api/tovani/backup/config', body),
  pickFolder: (initialPath) => request('POST', '/api/tovani/backup/pick-folder', { initialPath }),
  // The body is empty on purpose: the engine takes every input from the saved settings.
  runNow: () => request('POST', '/api/tovani/backup/run-now', {}),
  restore: (body) => request('POST', '/api/tovani/backup/restore', body),
  download: (file, source) =>
    request('GET', `/api/tovani/backup/download?${new URLSearchParams({ file, source })}`),
  remoteList: () => request('POST', '/api/tovani/backup/cloud/status', {}),
  remoteRestore: (backupId, passphrase) => request('POST', '/api/tovani/backup/cloud/restore', { backupId, passphrase }),
  remoteDelete: (backupId) => request('POST', '/api/tovani/backup/cloud/delete', { backupId }),
};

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
