// Dialogs built on <dialog>: focus stays inside, Escape closes.
import { h } from '../dom.js';
import { icon } from '../icons.js';

export function openModal({ title, body, wide = false, onClose }) {
  const closeBtn = h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', onClick: () => close() }, icon('close'));
  const content = h('div', { class: 'modal-body' }, body);
  const dialog = h('dialog', { class: `modal${wide ? ' modal-wide' : ''}`, 'aria-label': title },
    h('header', { class: 'modal-head' }, h('h2', null, title), closeBtn),
    content);
  let closed = false;
  function close() {
    if (closed) return;
    closed = true;
    if (dialog.open) dialog.close();
    dialog.remove();
    if (onClose) onClose();
  }
  dialog.addEventListener('close', close);
  dialog.addEventListener('click', (e) => {
    if (e.target === dialog) close(); // a click on the backdrop
  });
  document.body.appendChild(dialog);
  dialog.showModal();
  const first = content.querySelector('input:not([type=hidden]):not([disabled]), select, textarea');
  if (first) first.focus();
  return { dialog, content, close };
}

// Resolves true when the user confirms. safe: Cancel takes the focus, so Enter
// alone never confirms and the risky choice takes a deliberate click.
export function confirmDialog({ title, message, confirmLabel = 'Confirm', danger = false, safe = false }) {
  return new Promise((resolve) => {
    let answer = false;
    const ok = h('button', { type: 'button', class: `btn ${danger ? 'btn-danger' : 'btn-primary'}`,
      onClick: () => { answer = true; modal.close(); } }, confirmLabel);
    const cancel = h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Cancel');
    const modal = openModal({
      title,
      body: [h('div', { class: 'confirm-message' }, message), h('div', { class: 'form-actions' }, cancel, ok)],
      onClose: () => resolve(answer),
    });
    (safe ? cancel : ok).focus();
  });
}
