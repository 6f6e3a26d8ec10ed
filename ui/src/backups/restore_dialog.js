// The restore question: what will be replaced, the backup password, and the
// word RESTORE typed out, so no one restores by a slip of the mouse.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { openModal } from '../components/modal.js';
import { field, withBusy, errorBox } from '../components/form.js';
import { formatMoney } from '../format.js';
import { backupApi } from './backup_api.js';

export const CONFIRM_WORD = 'RESTORE';

// What the restore takes away: the orders recorded since the copy was
// taken, asked of the engine once the dialog is open.
function lostSince(stamp, cur) {
  const line = h('p', { class: 'restore-loss', role: 'status' });
  if (!stamp) {
    line.textContent = 'The time this copy was taken is not known, so the orders recorded since cannot be counted.';
    return line;
  }
  line.textContent = 'Counting the orders recorded since this copy was taken\u2026';
  backupApi.restorePreview(stamp).then((res) => {
    if (!res.ok) {
      line.textContent = '';
      return;
    }
    const n = Number(res.data.orders_after) || 0;
    line.textContent = n === 0
      ? 'No orders were recorded after this copy was taken.'
      : `${n} order${n === 1 ? '' : 's'} worth ${formatMoney(res.data.amount_after, cur)} ` +
        `${n === 1 ? 'was' : 'were'} recorded after this copy was taken. The restore removes ${n === 1 ? 'it' : 'them'} and lists ${n === 1 ? 'it' : 'them'} ` +
        'in a file beside the safety copy, so they can be printed and recorded again; their order numbers are not given again.';
    line.classList.toggle('restore-loss-some', n > 0);
  });
  return line;
}

// source: what is restored, as a person reads it; takenAt: when the copy was
// made, or ''; stamp: the same as a local stamp the engine compares with
// orders ('' when unknown); cur: the depot's currency; passwordSaved:
// leaving the password empty uses the saved one; send(passphrase) -> api
// result. Resolves the engine's answer, or null.
export function restoreDialog({ source, takenAt, stamp = '', cur = '', passwordSaved, send }) {
  return new Promise((resolve) => {
    let answer = null;
    const errors = errorBox();
    const password = h('input', { type: 'password', class: 'input', name: 'restore-password', autocomplete: 'off' });
    const confirm = h('input', { type: 'text', class: 'input', name: 'restore-confirm', autocomplete: 'off',
      autocapitalize: 'characters', spellcheck: 'false' });
    const go = h('button', { type: 'submit', class: 'btn btn-danger', disabled: true }, icon('history'), ' Restore this backup');
    const cancel = h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Cancel');
    confirm.addEventListener('input', () => { go.disabled = confirm.value.trim() !== CONFIRM_WORD; });
    const form = h('form', { class: 'stack restore-form', novalidate: true },
      h('div', { class: 'note note-warn', role: 'note' }, icon('warn'),
        h('div', null,
          h('strong', null, 'Every record on this workstation will be replaced '),
          `with the copy in ${source}${takenAt ? `, taken ${takenAt}` : ''}: sales and deliveries, the catalogue and stock, riders, ` +
          'the empties ledger, refills, settings, customers, staff accounts and the other data files. ' +
          'Anything recorded after that backup is lost. The backup settings and notifications stay as they are.')),
      lostSince(stamp, cur),
      field('Backup password', password, {
        hint: passwordSaved ? 'The password the backup was sealed with. Leave it empty to use the saved backup password.'
          : 'The password the backup was sealed with.',
      }),
      field(`Type ${CONFIRM_WORD} to confirm`, confirm),
      errors.el,
      h('div', { class: 'form-actions' }, cancel, go));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      if (confirm.value.trim() !== CONFIRM_WORD) return;
      errors.clear();
      const res = await withBusy(go, 'Restoring\u2026', () => send(password.value));
      if (!res.ok) {
        errors.show(res.error);
        return;
      }
      answer = res.data;
      modal.close();
    });
    const modal = openModal({ title: 'Restore a backup', body: form, onClose: () => resolve(answer) });
  });
}
