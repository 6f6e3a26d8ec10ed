/*
 * Works the eTIMS queue on its own thread. Run calls Step over and over: it goes straight on after
 * an invoice is answered for good, and otherwise sleeps kIdleMs or until Stop. Each Step reads the
 * settings and the first pending invoice and alerts when it has waited too long. It then gets the
 * device key from the key file or from KRA's initialisation, registers unknown items and posts the
 * sale, writing outcomes back through with_db_ between the calls to KRA.
 */
#include "app/etims_sender.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "depot/etims.h"
#include "depot/gas_water_db.h"
#include "suite/background.h"
#include "suite/data_files.h"
#include "suite/service_urls.h"

namespace tovani {

TEtimsSender::TEtimsSender(TEnv& env, TWithDb with_db, TAlert alert)
    : env_(env), with_db_(std::move(with_db)), alert_(std::move(alert)) {}

TEtimsSender::~TEtimsSender() { Stop(); }

void TEtimsSender::Start() {
  // A second Start while the thread runs does nothing; after Stop has joined it, Start clears
  // stop_ and runs a fresh thread.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TEtimsSender::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set under the mutex so Run cannot test the predicate, miss the notify and then sleep the
    // full kIdleMs.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TEtimsSender::Run() {
  while (!stop_) {
    // A failed look at the queue is logged and tried again on the next round.
    bool more = false;
    RunGuarded("eTIMS sender", [&] { more = Step(); });
    // After an invoice is settled, the next one is tried at once, without the idle wait.
    if (more) continue;
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait_for(hold, std::chrono::milliseconds(kIdleMs), [this] { return stop_.load(); });
  }
}

THttpReply TEtimsSender::Post(const std::string& path, const std::string& body, const TEtimsSettings& s,
                              const std::string& key) {
  THttpCall call;
  call.method = "POST";
  call.url = EtimsBaseUrl(env_, s.environment == "production") + path;
  call.body = body;
  call.content_type = "application/json";
  call.accept = "application/json";
  call.headers = {"tin: " + s.tin, "bhfId: " + s.branch_id};
  if (!key.empty()) call.headers.push_back("cmcKey: " + key);
  // Stop's flag doubles as the call's cancel flag, so Stop can give up a call in flight.
  call.cancel = &stop_;
  return env_.HttpRequest(call);
}

std::string TEtimsSender::DeviceKey(const TEtimsSettings& s, std::string& why) {
  const std::string file = DataFilePath(env_.Paths(), kKeyFile);
  // The key belongs to one PIN, branch and device: another asks KRA again.
  if (auto stored = ReadJsonFile(file, TJsonKind::kObject)) {
    // An empty stored key also falls through to a new initialisation.
    if (JsonText(*stored, "tin", "", "") == s.tin && JsonText(*stored, "bhfId", "", "") == s.branch_id &&
        JsonText(*stored, "dvcSrlNo", "", "") == s.device_serial) {
      std::string key = JsonText(*stored, "cmcKey", "", "");
      if (!key.empty()) return key;
    }
  }
  const THttpReply reply = Post(kOscuInitPath, OscuInitBody(s), s, "");
  const TOscuAnswer answer = ReadOscuAnswer(reply.ok, reply.status, reply.body);
  std::string key;
  if (answer.data.is_object() && answer.data.contains("info") && answer.data["info"].is_object())
    key = JsonText(answer.data["info"], "cmcKey", "", "");
  if (key.empty()) {
    why = answer.answered ? "KRA did not initialise the device (" + answer.code + "): " + answer.message
                          : answer.message;
    return "";
  }
  TJson doc = TJson::object();
  doc["tin"] = s.tin;
  doc["bhfId"] = s.branch_id;
  doc["dvcSrlNo"] = s.device_serial;
  doc["cmcKey"] = key;
  // Saved for later Steps, so KRA is asked only while no matching key is stored.
  WriteJsonFile(file, doc);
  return key;
}

void TEtimsSender::CheckWaiting(std::time_t now, const TEtimsSettings& s) {
  if (!alert_ || s.enabled == 0) return;
  TEtimsInvoiceRecord oldest;
  bool found = false;
  with_db_([&](TGasWaterDB& db) { found = db.NextEtimsInvoice(oldest); });
  // Alerts once per invoice number. Queued at 1000 and looked at 4600, it has waited 3600 seconds
  // and is alerted; later rounds skip it until another invoice is the oldest.
  if (!found || oldest.invoice_no == alerted_wait_no_ || now - oldest.queued_at < kAlertAfterSeconds) return;
  alerted_wait_no_ = oldest.invoice_no;
  alert_("eTIMS invoices waiting",
         "Invoice " + std::to_string(oldest.invoice_no) + " (" + oldest.sale_ref +
             ") has waited more than an hour for KRA. Last: " + (oldest.message.empty() ? "not sent yet" : oldest.message));
}

bool TEtimsSender::Step() {
  TEtimsSettings s;
  TEtimsInvoiceRecord inv;
  bool found = false;
  const std::time_t now = env_.Now();
  with_db_([&](TGasWaterDB& db) {
    db.GetEtimsSettings(s);
    if (s.enabled != 0) found = db.NextEtimsInvoice(inv);
  });
  CheckWaiting(now, s);
  // Nothing due: false lets Run sleep before the next look.
  if (!found || inv.next_try_at > now) return false;

  // Until a call comes back with an answer, the invoice waits a little longer each time.
  auto postpone = [&](const std::string& why) {
    inv.attempts += 1;
    // attempts counts this try: 1 waits 5 s, 2 waits 10, 4 waits 40 and 7 waits 320. From 8 on the
    // wait would be 640 or 1280 and is held to 600; the shift stops at 8.
    const int wait = std::min(kLongestWaitSeconds, 5 << std::min(inv.attempts - 1, 8));
    inv.next_try_at = static_cast<int32_t>(now + wait);
    inv.message = why;
    with_db_([&](TGasWaterDB& db) { db.SaveEtimsOutcome(inv); });
    return false;
  };
  auto refuse = [&](const std::string& code, const std::string& message) {
    inv.attempts += 1;
    inv.status = kEtimsRefused;
    inv.result_code = code;
    inv.message = message;
    inv.answered_at = LocalStamp(now);
    with_db_([&](TGasWaterDB& db) { db.SaveEtimsOutcome(inv); });
    if (alert_)
      alert_("eTIMS invoice refused",
             "KRA refused invoice " + std::to_string(inv.invoice_no) + " (" + inv.sale_ref + "): " + message);
    // A refusal is final for this invoice, so true lets the next go at once.
    return true;
  };

  std::string why;
  const std::string key = DeviceKey(s, why);
  if (key.empty()) return postpone(why);

  // Items first: KRA takes a sale only of items it knows with their tax type.
  auto stored = ParseJsonBody(inv.request);
  // Each item line is checked against the registrations kept in the database; an item saved here
  // is not posted again for later invoices.
  if (stored && stored->is_object() && stored->contains("itemList"))
    for (const TJson& line : (*stored)["itemList"]) {
      const std::string code = line.value("itemCd", "");
      const std::string type = line.value("taxTyCd", "");
      bool known = false;
      with_db_([&](TGasWaterDB& db) { known = db.EtimsItemRegistered(code, type); });
      if (known) continue;
      const THttpReply reply = Post(kOscuItemPath, OscuItemBody(line, s), s, key);
      const TOscuAnswer answer = ReadOscuAnswer(reply.ok, reply.status, reply.body);
      if (!answer.answered) return postpone(answer.message);
      // A refused item refuses the whole invoice; an unanswered one postpones it.
      if (answer.code != kOscuOk) return refuse(answer.code, "Item " + code + ": " + answer.message);
      with_db_([&](TGasWaterDB& db) { db.SaveEtimsRegistration(code, type); });
    }

  const THttpReply reply = Post(kOscuSalePath, OscuSaleBody(inv, s), s, key);
  const TOscuAnswer answer = ReadOscuAnswer(reply.ok, reply.status, reply.body);
  if (!answer.answered) return postpone(answer.message);
  // A duplicate answer means KRA kept an earlier send whose answer was lost, so it is recorded as
  // accepted.
  if (answer.code != kOscuOk && answer.code != kOscuDuplicate) return refuse(answer.code, answer.message);
  inv.attempts += 1;
  inv.status = kEtimsAccepted;
  inv.result_code = answer.code;
  inv.message = answer.code == kOscuDuplicate ? "KRA already had this invoice: " + answer.message : answer.message;
  inv.answered_at = LocalStamp(now);
  if (answer.data.is_object()) TakeOscuReceipt(answer.data, s, inv);
  with_db_([&](TGasWaterDB& db) { db.SaveEtimsOutcome(inv); });
  return true;
}

}  // namespace tovani
