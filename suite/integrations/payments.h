// Customer payments through the merchant's own gateway accounts: an M-Pesa
// prompt through Paystack (its hosted checkout as the fallback) and a
// PayPal checkout in US dollars, each with the verify call the screen polls.
// The gateways' answers are judged by their JSON content, not their HTTP
// status; the verify calls answer "pending" whenever the gateway is
// unreachable or unclear, so the polling goes on.
#pragma once

#include <string>

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

// POST /api/tovani/customer-paystack/charge: `amount`, `phone`, `email`,
// `description`, `hostedOnly`. 422 without a secret key or a positive
// finite amount; 502 when Paystack took neither the prompt nor the
// checkout.
TRouteAnswer StartPaystackPayment(const TIntegrationContext& ctx, const TJson& body, const TJson& settings);
// GET /api/tovani/customer-paystack/verify?reference=...
TRouteAnswer VerifyPaystackPayment(const TIntegrationContext& ctx, const std::string& reference,
                                   const TJson& settings);

// POST /api/tovani/customer-paypal/create: `amountUsd`, `description`,
// `openBrowser` (the approval page opens only when it is an https address).
TRouteAnswer StartPaypalPayment(const TIntegrationContext& ctx, const TJson& body, const TJson& settings);
// GET /api/tovani/customer-paypal/verify?orderId=...: captures an approved
// order.
TRouteAnswer VerifyPaypalPayment(const TIntegrationContext& ctx, const std::string& order_id,
                                 const TJson& settings);

}  // namespace tovani
