// The restore question: what will be replaced, the backup password, and the
// word RESTORE typed out, so no one restores by a slip of the mouse.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { openModal } from '../components/modal.js';
import { field, withBusy, errorBox } from '../components/form.js';

export const CONFIRM_WORD = 'RESTORE';

// source: what is restored, as a person reads it; takenAt: when the copy was
// made, or ''; passwordSaved: leaving the password empty uses the saved one;
// send(passphrase) -> api result. Resolves the engine's answer, or null.
export function restoreDialog({ source, takenAt, passwordSaved, send }) {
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
