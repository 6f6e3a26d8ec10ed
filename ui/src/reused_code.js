// An M-Pesa code that is already on another sale: the engine refuses it with
// 409 until the clerk confirms that one payment covers both sales.
import { confirmDialog } from './components/modal.js';

// message: why the code looks reused (the engine's words or the screen's own).
// Cancel is the focused choice: reusing a code takes a deliberate click.
export function confirmReusedCode(message) {
  return confirmDialog({
    title: 'M-Pesa code already used',
    message: `${message} Record it again only if one M-Pesa payment covers both sales.`,
    confirmLabel: 'Record with this code', danger: true,
  });
}

// send(confirmed) posts the request; a reused-code refusal asks the clerk and,
// when confirmed, posts again with the reuse marked as intended.
// Resolves the final answer, or {ok: false, cancelled: true}.
export async function sendConfirmingReuse(send, confirmed = false) {
  const res = await send(confirmed);
  if (confirmed || res.ok || res.status !== 409 || !(res.data && res.data.reused_code)) return res;
  if (!await confirmReusedCode(res.error)) return { ok: false, cancelled: true };
  return send(true);
}
