// The newest SMS sends through mSpace and the GSM modem, as the engine logged them.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { shortStamp } from '../format.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { sectionCard } from './section.js';

function statusBadge(status) {
  const text = String(status || '');
  return badge(text, /^(sent|dispatched)/i.test(text) ? 'ok' : 'danger');
}

export function smsLogSection() {
  const body = h('div', { class: 'sms-log', 'aria-live': 'polite' });
  return {
    el: sectionCard('sms-log', 'SMS log', 'history', body),
    render(entries) {
      const rows = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
      mount(body, dataTable({
        caption: 'SMS log',
        columns: [
          { label: 'When', cell: (r) => shortStamp(String(r.createdAt || '')) },
          { label: 'Route', cell: (r) => String(r.channel || '') },
          { label: 'Recipients', num: true, cell: (r) => String(r.recipients ?? '') },
          { label: 'Status', cell: (r) => statusBadge(r.status) },
          { label: 'Summary', cell: (r) => String(r.summary || '') },
        ],
        rows,
        empty: emptyState({ iconNode: icon('comment'), title: 'No SMS sent yet', text: 'Messages sent through mSpace or the GSM modem are listed here, newest first.' }),
      }));
    },
  };
}
