// FontAwesome 4 glyphs by meaning, so views name what they show.
import { h } from './dom.js';

const GLYPHS = {
  lock: '\uf023', signout: '\uf08b', staff: '\uf0c0', shield: '\uf132', key: '\uf084', audit: '\uf1da',
  ban: '\uf05e', 'user-plus': '\uf234', erase: '\uf177',
  dashboard: '\uf0e4', sale: '\uf07a', orders: '\uf03a', catalogue: '\uf1b3', riders: '\uf21c',
  empties: '\uf1b8', refills: '\uf06d', reports: '\uf080', settings: '\uf013', print: '\uf02f',
  search: '\uf002', plus: '\uf067', edit: '\uf040', check: '\uf00c', close: '\uf00d', warn: '\uf071',
  download: '\uf019', excel: '\uf1c3', csv: '\uf0f6', menu: '\uf0c9', user: '\uf007', phone: '\uf095',
  pin: '\uf041', cash: '\uf0d6', mobile: '\uf10b', undo: '\uf0e2', truck: '\uf0d1', water: '\uf043',
  info: '\uf05a', arrow: '\uf061', eye: '\uf06e', copy: '\uf0c5', upload: '\uf093', brush: '\uf1fc',
  refresh: '\uf021', calendar: '\uf073', receipt: '\uf15c', trash: '\uf1f8', store: '\uf290',
  money: '\uf0d6', fire: '\uf06d', cubes: '\uf1b3', bank: '\uf19c', clock: '\uf017', text: '\uf0f6',
  star: '\uf005', flag: '\uf024', bolt: '\uf0e7', offline: '\uf127', spinner: '\uf110',
  bell: '\uf0f3', database: '\uf1c0', history: '\uf1da', update: '\uf0aa', 'check-circle': '\uf058',
  exchange: '\uf0ec', comment: '\uf075', qrcode: '\uf029', desktop: '\uf108', wifi: '\uf1eb', link: '\uf0c1',
  external: '\uf08e', send: '\uf1d8', id: '\uf2c2', tag: '\uf02b', server: '\uf233',
};

export function icon(name, extraClass = '') {
  return h('i', { class: `fa ${extraClass}`.trim(), 'aria-hidden': 'true' }, GLYPHS[name] || '');
}
