// Prints a page through a hidden frame, so the interface itself stays put.
import { h } from '../dom.js';

function printFrame(setup) {
  const frame = h('iframe', { class: 'print-frame', title: 'Print', 'aria-hidden': 'true', tabindex: '-1' });
  frame.addEventListener('load', () => {
    try {
      frame.contentWindow.focus();
      frame.contentWindow.print();
    } finally {
      setTimeout(() => frame.remove(), 60000);
    }
  }, { once: true });
  setup(frame);
  document.body.appendChild(frame);
}

export function printUrl(url) {
  printFrame((frame) => { frame.src = url; });
}

export function printHtml(title, bodyHtml) {
  const doc = `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head>` +
    `<body style="margin:0;background:#fff">${bodyHtml}</body></html>`;
  printFrame((frame) => { frame.srcdoc = doc; });
}
