// What the alert centre knows about notices: how each kind looks, and which
// ones the clerk has not seen yet. "Seen" is remembered in this browser: the
// newest notice on the list when the panel was last opened.
import { isoDate, shortStamp } from './format.js';

const SEEN_KEY = 'tovani.alerts.seen';

// Kinds are free words chosen by whoever raised the notice; the known ones
// get their own icon and tone, anything else the plain bell.
const KINDS = {
  info: { icon: 'info', tone: 'info', label: 'Information' },
  error: { icon: 'warn', tone: 'danger', label: 'Problem' },
  warning: { icon: 'warn', tone: 'warn', label: 'Warning' },
  backup: { icon: 'database', tone: 'ok', label: 'Backup' },
  restore: { icon: 'history', tone: 'warn', label: 'Restore' },
  update: { icon: 'update', tone: 'brand', label: 'Update' },
  success: { icon: 'check-circle', tone: 'ok', label: 'Done' },
  sync: { icon: 'exchange', tone: 'brand', label: 'Team sync' },
  sms: { icon: 'comment', tone: 'brand', label: 'Message' },
  payment: { icon: 'money', tone: 'ok', label: 'Payment' },
  print: { icon: 'print', tone: 'neutral', label: 'Printer' },
};
const OTHER = { icon: 'bell', tone: 'neutral', label: 'Notice' };

export function kindLook(kind) {
  const key = String(kind || '').trim().toLowerCase();
  return KINDS[key] || OTHER;
}

function fingerprint(n) {
  return [n.createdAt, n.kind, n.title, n.body].map((x) => String(x ?? '')).join('\u0001');
}

function readSeen() {
  try {
    const seen = JSON.parse(localStorage.getItem(SEEN_KEY) || 'null');
    return seen && typeof seen.createdAt === 'string' && typeof seen.key === 'string' ? seen : null;
  } catch {
    return null; // storage blocked or damaged: everything counts as new
  }
}

// The number of notices (newest first) above the last one opened. When that
// one has dropped off the end of the list, every later stamp counts.
export function unreadCount(list) {
  const seen = readSeen();
  if (!seen) return list.length;
  const at = list.findIndex((n) => fingerprint(n) === seen.key);
  if (at >= 0) return at;
  return list.filter((n) => String(n.createdAt || '') > seen.createdAt).length;
}

export function markSeen(list) {
  if (!list.length) return;
  try {
    localStorage.setItem(SEEN_KEY, JSON.stringify({ createdAt: String(list[0].createdAt || ''), key: fingerprint(list[0]) }));
  } catch {
    // Private windows may refuse storage; the count then starts over next time.
  }
}

// "Today, 14:05", "Yesterday, 09:30" or "2025-03-07 14:05".
export function noticeTime(stamp, now = new Date()) {
  const text = String(stamp || '');
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (text.slice(0, 10) === isoDate(now)) return `Today, ${text.slice(11, 16)}`;
  if (text.slice(0, 10) === isoDate(yesterday)) return `Yesterday, ${text.slice(11, 16)}`;
  return shortStamp(text);
}
