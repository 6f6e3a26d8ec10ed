// Copies text for the clerk. Browsers allow the clipboard only on secure
// pages, and a phone on the depot's Wi-Fi opens plain http: there the text is
// selected instead, so Ctrl+C or the phone's own menu copies it.
import { toast } from './toast.js';

export async function copyText(text, shownIn, copiedMessage) {
  try {
    await navigator.clipboard.writeText(text);
    toast(copiedMessage);
  } catch {
    const range = document.createRange();
    range.selectNodeContents(shownIn);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    toast('Press Ctrl+C to copy the selected text.', 'info');
  }
}
