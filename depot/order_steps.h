// The steps of writing one order row, shared by the one-order sale
// (CreateDelivery) and the sale of several lines (CreateSale): each
// check refuses with the user-facing text in `error` and writes nothing;
// the writes run inside the caller's transaction.
#pragma once

#include <cstdint>
#include <string>

#include "depot/gas_water_db.h"

namespace tovani {

// What an order has worked out so far: the row to store, the catalogue
// row it sells and the shells the customer keeps.
struct TOrderDraft {
  TDeliveryRecord order;
  TCylinderRecord item;
  TRiderRecord rider;      // when the order has one
  int32_t unreturned = 0;
  double deposit = 0;      // taken for the unreturned shells
  TEmptiesLedgerRecord ledger;  // id, owed and deposit of the customer's line for the item; id 0 when none yet
};

// Cleans who the order is for into `d`: blank name and address take the
// walk-in and counter labels. Refuses a text that is too long.
bool CheckCustomer(const TDeliveryRequest& req, TDeliveryRecord& d, std::string& error);
// The quantity, unit price and fee bounds, the item and its full stock.
// `item_now`, when given, is the item as earlier lines of the same sale
// leave it, used instead of the stored row.
bool CheckOrderItem(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error,
                    const TCylinderRecord* item_now = nullptr);
// The first order number from sequence `n` on that no order holds; `n` is
// left at its sequence. A sale numbers all its rows from one count taken
// before its first insert: counting again after an insert would keep in the
// order totals a row that a rollback then removes.
std::string FreeOrderNumber(TGasWaterDB& db, int64_t& n);

// Who did something at a workstation, as the sale and shift rows record
// it: the signed-in staff member, else the workstation's name.
std::string ActorName(const std::string& staff, const std::string& workstation);
// The settings' currency code alone: the settings row also carries the logo.
std::string DepotCurrency(TGasWaterDB& db);

// CheckCustomer, then CheckOrderItem: the order's checks before the rider's.
bool CheckOrder(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error);
// The sale type, the shells brought back and owed, and the unit price.
void PriceOrder(const TDeliveryRequest& req, TOrderDraft& sale);
// The rider (refused when the id names none) and his fee, then the
// order's payment, status, total and stamp.
bool AssignRider(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error);
// Every counter the order adds to (the item's empties, the customer's
// ledger line, the rider's figures, as `sale` holds them) must still hold
// its value afterwards.
bool CheckCountersAfter(const TOrderDraft& sale, std::string& error);
// Moves the item's full, empty and customer-held counts.
void MoveStock(TGasWaterDB& db, const TOrderDraft& sale);
// A rider's drop and, for cash and M-Pesa, the money he now carries.
void CreditRider(TGasWaterDB& db, const TDeliveryRecord& d);

}  // namespace tovani
