// "Request M-Pesa payment": a Paystack prompt on the customer's phone, then
// the verify route polled with a visible countdown until the gateway says
// paid, refused, or time runs out.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney } from '../format.js';
import { withBusy } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { integrationsApi } from './client.js';

const POLL_MS = 3000;
const WAIT_SECONDS = 120;
// Gateway words after which waiting longer cannot help.
const FINAL = new Set(['failed', 'abandoned', 'reversed']);

function countdownText(seconds) {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// Shows the prompt's progress; onPaid(reference) when the customer has paid.
function watchPayment(start, amountText, onPaid) {
  const status = h('p', { class: 'mpesa-status', role: 'status', 'aria-live': 'polite' });
  const clock = h('p', { class: 'mpesa-clock', 'aria-label': 'Time left' });
  const extra = h('div', { class: 'stack' });
  const again = h('button', { type: 'button', class: 'btn', hidden: true }, icon('refresh'), ' Keep waiting');
  const modal = openModal({
    title: 'M-Pesa payment',
    body: h('div', { class: 'stack mpesa-watch' }, h('p', null, h('strong', null, amountText)), status, clock, extra,
      h('div', { class: 'form-actions' }, again)),
    onClose: () => stop(),
  });
  let timer = null;
  let deadline = 0;
  let polling = false;

  function stop() {
    clearInterval(timer);
    timer = null;
  }

  function tick() {
    const left = Math.max(0, Math.ceil((deadline - Date.now()) / 1000));
    clock.textContent = `${countdownText(left)} left`;
    if (left <= 0) {
      stop();
      status.textContent = 'No confirmation yet. Ask the customer to check their phone, then keep waiting.';
      again.hidden = false;
    }
  }

  async function poll() {
    if (polling || !timer) return;
    polling = true;
    try {
      const res = await integrationsApi.verifyPaystack(start.reference);
      if (!timer) return;
      const d = res.data || {};
      if (d.paid) {
        stop();
        modal.close();
        onPaid(start.reference);
        toast(`M-Pesa payment confirmed: ${start.reference}`);
      } else if (FINAL.has(String(d.status || '').toLowerCase())) {
        stop();
        status.textContent = `The payment did not go through (${d.gateway_response || d.status}).`;
        clock.textContent = '';
      }
    } finally {
      polling = false;
    }
  }

  function wait() {
    again.hidden = true;
    status.textContent = start.message || 'Waiting for the customer to confirm on their phone\u2026';
    deadline = Date.now() + WAIT_SECONDS * 1000;
    let lastPoll = Date.now();
    timer = setInterval(() => {
      tick();
      if (timer && Date.now() - lastPoll >= POLL_MS) {
        lastPoll = Date.now();
        poll();
      }
    }, 250);
    tick();
  }
  again.addEventListener('click', wait);

  if (start.fallback_checkout && /^https:\/\//i.test(start.authorization_url || '')) {
    mount(extra, h('p', { class: 'hint' }, 'The phone prompt could not be sent; the customer can pay on the Paystack page.'),
      h('a', { class: 'btn', href: start.authorization_url, target: '_blank', rel: 'noopener' }, icon('external'), ' Open the payment page'));
  }
  wait();
}

// get(): {amount, phone, currency, problem} of the sale on screen.
export function mpesaRequestButton(get, onPaid) {
  const button = h('button', { type: 'button', class: 'btn btn-sm', 'data-action': 'request-mpesa',
    disabled: !access.can('canCreate'), title: access.denial('canCreate') || null }, icon('mobile'), ' Request M-Pesa payment');
  button.addEventListener('click', async () => {
    const sale = get();
    if (sale.problem) return toast(sale.problem, 'error');
    const res = await withBusy(button, 'Sending prompt\u2026', () => integrationsApi.chargeMpesa({ amount: sale.amount, phone: sale.phone }));
    if (!res.ok) return toast(res.error, 'error');
    watchPayment(res.data, formatMoney(sale.amount, sale.currency), onPaid);
  });
  return button;
}
