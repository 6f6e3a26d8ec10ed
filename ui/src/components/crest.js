// The depot's logo: the uploaded image, or the flame-and-drop crest in the
// brand colour (the same mark the slips show).
import { h, svg } from '../dom.js';
import { brandColour } from '../theme.js';

export function depotLogo(settings, size = 40) {
  const uri = String(settings.logo_data_uri || '').trim();
  if (uri.startsWith('data:image/')) {
    return h('img', { src: uri, alt: 'Depot logo', width: size, height: size, class: 'logo-img' });
  }
  const gid = `crest-${size}`;
  return svg('svg', { width: size, height: size, viewBox: '0 0 72 72', role: 'img', 'aria-label': 'Depot logo', class: 'logo-img' },
    svg('defs', null, svg('linearGradient', { id: gid, x1: 0, y1: 0, x2: 1, y2: 1 },
      svg('stop', { offset: '0%', 'stop-color': brandColour(settings) }),
      svg('stop', { offset: '100%', 'stop-color': '#0e7490' }))),
    svg('rect', { x: 4, y: 4, width: 64, height: 64, rx: 16, fill: `url(#${gid})` }),
    svg('path', { d: 'M27 16 C32 25 38 31 38 41 C38 50 32 55 26 55 C19 55 15 49 15 41 C15 33 20 29 20 23 C23 25 24 28 24 29 C24 23 25 19 27 16 Z', fill: '#fbbf24' }),
    svg('path', { d: 'M26.5 31 C30 36 33 40 33 45 C33 50 29.5 52 26 52 C22.5 52 20 49 20 45 C20 40 23.5 35 26.5 31 Z', fill: '#fef3c7' }),
    svg('path', { d: 'M47 18 C51 27 58 35 58 43 C58 50 53 55 47 55 C41 55 36 50 36 43 C36 35 43 27 47 18 Z', fill: '#ffffff' }),
    svg('path', { d: 'M47 26 C50 32 54 37 54 43 C54 48 51 51 47 51 C43 51 40 48 40 43 C40 37 44 32 47 26 Z', fill: '#cffafe' }));
}
