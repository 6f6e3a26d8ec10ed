// A QR code drawn as SVG in the page, so it needs no network and stays sharp
// at any size and in print.
import { qrcode } from 'qrcode-generator';
import { svg } from '../dom.js';

const QUIET_ZONE = 4; // modules of white around the code, as scanners expect

// text must be ASCII (addresses are); label is what a screen reader says.
export function qrCode(text, { label, className = 'qr' } = {}) {
  const qr = qrcode(0, 'M'); // smallest version that fits, medium error correction
  qr.addData(String(text));
  qr.make();
  const count = qr.getModuleCount();
  const size = count + QUIET_ZONE * 2;
  let path = '';
  for (let row = 0; row < count; row += 1) {
    for (let col = 0; col < count; col += 1) {
      if (qr.isDark(row, col)) path += `M${col + QUIET_ZONE} ${row + QUIET_ZONE}h1v1h-1z`;
    }
  }
  return svg('svg', {
    class: className, viewBox: `0 0 ${size} ${size}`, role: 'img', 'aria-label': label || text,
    'shape-rendering': 'crispEdges', 'data-modules': count,
  },
  svg('rect', { width: size, height: size, fill: '#fff' }),
  svg('path', { d: path, fill: '#0f172a' }));
}
