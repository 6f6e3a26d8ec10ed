// The owner's overview: key figures, the week's flow, low stock, latest orders.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, formatCount, shortStamp } from '../format.js';
import { currency } from '../store.js';
import { flowChart } from '../components/chart.js';
import { statusBadge, emptyState } from '../components/table.js';
import { onboarding } from './onboarding.js';
import { access } from '../access/session.js';
import { backupWarning } from '../backups/backup_health.js';

function tile({ label, value, sub, iconName, href, tone = '' }) {
  // A tile leads only to a screen this account may open.
  const open = access.canSee(href.replace(/^#\//, ''));
  return h(open ? 'a' : 'div', { class: `kpi ${tone}`.trim(), href: open ? href : null, dataset: { kpi: label } },
    h('div', { class: 'kpi-icon', 'aria-hidden': 'true' }, icon(iconName)),
    h('div', { class: 'kpi-text' },
      h('div', { class: 'kpi-label' }, label),
      h('div', { class: 'kpi-value' }, value),
      sub ? h('div', { class: 'kpi-sub' }, sub) : null));
}

export function dashboardView(ctx) {
  const el = h('div', { class: 'dashboard' });
  const backups = backupWarning();
  function update(state) {
    backups.check();
    const k = state.kpis;
    const cur = currency(state);
    const fresh = state.cylinders.length === 0 || k.total_deliveries_count === 0;
    const lowItems = state.cylinders.filter((c) => c.active && c.is_low_full);
    // Money totals only for accounts that may see them.
    const money = access.showMoney;
    const tiles = h('section', { class: 'kpis', 'aria-label': 'Key figures' },
      money ? tile({ label: 'Sales today', value: formatMoney(k.sales_today, cur), sub: `${formatCount(k.deliveries_today)} order(s) today`, iconName: 'money', href: '#/orders' })
        : tile({ label: 'Orders today', value: formatCount(k.deliveries_today), sub: `${formatCount(k.total_deliveries_count)} order(s) in all`, iconName: 'orders', href: '#/orders' }),
      money ? tile({ label: 'Total sales', value: formatMoney(k.sales_revenue, cur), sub: `${formatCount(k.total_deliveries_count)} order(s) in all`, iconName: 'reports', href: '#/reports' }) : null,
      tile({ label: 'Full in stock', value: formatCount(k.full_stock_total), sub: `${formatCount(k.active_skus_count)} active item(s)`, iconName: 'cubes', href: '#/catalogue' }),
      tile({ label: 'Empties at depot', value: formatCount(k.empty_stock_total), sub: 'shells and bottles to refill', iconName: 'refills', href: '#/refills' }),
      tile({ label: 'With customers', value: formatCount(k.empties_out_total), sub: 'shells held by customers', iconName: 'empties', href: '#/empties' }),
      money ? tile({ label: 'Deposits held', value: formatMoney(k.deposit_held_total, cur), sub: 'for shells still owed', iconName: 'bank', href: '#/empties' }) : null,
      money ? tile({ label: 'Rider cash', value: formatMoney(k.rider_cash_total, cur), sub: `running total since start \u00b7 ${formatCount(k.active_riders_count)} active rider(s)`, iconName: 'cash', href: '#/riders' }) : null,
      money ? tile({ label: 'Rider M-Pesa', value: formatMoney(k.rider_mpesa_total, cur), sub: 'running total since start', iconName: 'mobile', href: '#/riders' }) : null,
      tile({ label: 'Low stock', value: formatCount(k.low_full_count), sub: `item(s) at or below ${formatCount(state.settings.low_full_alert)} full`, iconName: 'warn', href: '#/catalogue', tone: k.low_full_count > 0 ? 'kpi-alert' : '' }));

    const lowList = h('section', { class: 'card', 'aria-labelledby': 'low-title' },
      h('div', { class: 'card-head' }, h('h2', { id: 'low-title' }, icon('warn'), ' Low stock'),
        access.canSee('refills') ? h('a', { href: '#/refills', class: 'link' }, 'Record a refill') : null),
      lowItems.length
        ? h('ul', { class: 'mini-list' }, lowItems.map((c) => h('li', null,
          h('div', null, h('strong', null, c.brand_name), h('div', { class: 'muted small' }, `${c.sku} \u00b7 ${c.category}`)),
          h('div', { class: 'mini-right' }, h('span', { class: 'badge badge-danger' }, `${formatCount(c.full_stock)} full`),
            h('div', { class: 'muted small' }, `${formatCount(c.empty_stock)} empty`)))))
        : h('p', { class: 'muted' }, state.cylinders.length ? 'Every active item is above the alert level.' : 'No items in the catalogue yet.'));

    const latest = state.deliveries.slice(0, 8);
    const ordersCard = h('section', { class: 'card', 'aria-labelledby': 'latest-title' },
      h('div', { class: 'card-head' }, h('h2', { id: 'latest-title' }, icon('orders'), ' Latest orders'),
        h('a', { href: '#/orders', class: 'link' }, 'All orders')),
      latest.length
        ? h('ul', { class: 'mini-list' }, latest.map((d) => h('li', null,
          h('div', null, h('strong', null, d.order_no), ' ', statusBadge(d.status),
            h('div', { class: 'muted small' }, `${d.customer_name} \u00b7 ${d.qty} \u00d7 ${d.cylinder_name} \u00b7 ${d.rider_name}`)),
          h('div', { class: 'mini-right' }, h('strong', null, formatMoney(d.total_amount, cur)),
            h('div', { class: 'muted small' }, shortStamp(d.created_at))))))
        : emptyState({ title: 'No orders yet', text: 'Sales and deliveries appear here as soon as they are recorded.',
          actions: state.cylinders.length && access.canSee('sale') ? [h('a', { href: '#/sale', class: 'btn btn-primary' }, icon('sale'), ' New sale')] : [] }));

    const chartCard = h('section', { class: 'card chart-card', 'aria-labelledby': 'flow-title' },
      h('div', { class: 'card-head' }, h('h2', { id: 'flow-title' }, icon('reports'), ' Last seven days')),
      flowChart(state.dailyFlow, cur));

    // A depot with nothing in its catalogue sees its first steps, not empty figures.
    if (!state.cylinders.length) {
      mount(el, backups.el, onboarding(state, ctx.navigate));
      return;
    }
    mount(el,
      backups.el,
      fresh && access.can('canCreate') ? onboarding(state, ctx.navigate) : null,
      tiles,
      h('div', { class: money ? 'grid-2' : 'grid-2 grid-single' }, money ? chartCard : null, lowList),
      ordersCard);
  }
  return { el, update };
}
