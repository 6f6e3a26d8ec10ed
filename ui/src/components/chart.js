// Seven-day bars of revenue with the order count as a line, as inline SVG.
import { h, svg } from '../dom.js';
import { formatMoney } from '../format.js';

export function flowChart(days, currency) {
  // A narrower drawing on phones keeps the day labels readable.
  const narrow = window.innerWidth < 600;
  const width = narrow ? 340 : 640;
  const height = narrow ? 200 : 220;
  const pad = { left: 12, right: 12, top: 26, bottom: 36 };
  const plotH = height - pad.top - pad.bottom;
  const slot = (width - pad.left - pad.right) / Math.max(days.length, 1);
  const maxRevenue = Math.max(...days.map((d) => d.revenue), 0);
  const maxOrders = Math.max(...days.map((d) => d.orders), 0);
  const barW = Math.min(slot * 0.56, 54);
  const nodes = [];
  const points = [];
  // Guide lines at a quarter, a half and three quarters of the highest day.
  for (const f of [0.25, 0.5, 0.75, 1]) {
    const y = pad.top + plotH * (1 - f);
    nodes.push(svg('line', { x1: pad.left, x2: width - pad.right, y1: y, y2: y, class: 'chart-grid' }));
  }
  days.forEach((d, i) => {
    const cx = pad.left + slot * i + slot / 2;
    const barH = maxRevenue > 0 ? (d.revenue / maxRevenue) * plotH : 0;
    const y = pad.top + plotH - barH;
    const tip = `${d.label} (${d.date}): ${d.orders} order(s), ${d.units} unit(s), ${formatMoney(d.revenue, currency)}`;
    nodes.push(svg('rect', {
      x: cx - barW / 2, y, width: barW, height: Math.max(barH, d.revenue > 0 ? 2 : 0), rx: 5,
      class: i === days.length - 1 ? 'chart-bar chart-bar-today' : 'chart-bar',
    }, svg('title', null, tip)));
    nodes.push(svg('text', { x: cx, y: height - pad.bottom + 16, class: 'chart-label', 'text-anchor': 'middle' }, d.label));
    nodes.push(svg('text', { x: cx, y: height - pad.bottom + 30, class: 'chart-sub', 'text-anchor': 'middle' },
      narrow ? String(d.orders) : `${d.orders} order${d.orders === 1 ? '' : 's'}`));
    const oy = pad.top + plotH - (maxOrders > 0 ? (d.orders / maxOrders) * plotH : 0);
    points.push([cx, oy, d]);
  });
  if (points.length) {
    nodes.push(svg('polyline', { points: points.map(([x, y]) => `${x},${y}`).join(' '), class: 'chart-line' }));
    for (const [x, y, d] of points) {
      nodes.push(svg('circle', { cx: x, cy: y, r: 4, class: 'chart-dot' }, svg('title', null, `${d.label}: ${d.orders} order(s)`)));
    }
  }
  const total = days.reduce((s, d) => s + d.revenue, 0);
  const orders = days.reduce((s, d) => s + d.orders, 0);
  return h('figure', { class: 'chart' },
    svg('svg', { class: narrow ? 'chart-narrow' : null, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': `Last seven days: ${orders} orders, ${formatMoney(total, currency)}`, preserveAspectRatio: 'xMidYMid meet' }, ...nodes),
    h('figcaption', { class: 'chart-legend' },
      h('span', null, h('i', { class: 'legend-swatch legend-bar' }), 'Revenue'),
      h('span', null, h('i', { class: 'legend-swatch legend-line' }), 'Orders'),
      h('span', { class: 'chart-total' }, `7 days: ${orders} order${orders === 1 ? '' : 's'} · ${formatMoney(total, currency)}`)));
}
