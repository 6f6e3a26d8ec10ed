// A stand-in for KRA's online sales control unit on 127.0.0.1: it issues a
// communication key, registers items and takes sales and credit notes as
// the public interface describes them, and checks each request's shape and
// sums. It keeps what it took, so a test sees what KRA would hold.
//
// Modes: answer; refuse with a result code; offline (an HTTP 502 with no
// result: no answer); lose the answer (the sale is kept, the reply is a 504,
// as when the line drops on the way back); and a delay before any answer.
// An invoice number it already holds is answered "994" with the receipt it
// gave the first time, and never kept twice.
// Header-only: the test build compiles only *_test.cc files, and the
// benchmark of the sale rate with eTIMS on uses it too.
#pragma once


#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "http/http_server.h"

namespace tovani::testing {

class TFakeOscu {
 public:
  enum class TMode { kAnswer, kRefuse, kOffline, kLoseAnswer };
  static constexpr const char* kKey = "FAKEKEY0123456789ABCDEF0123456789ABCDEF012345";

  TFakeOscu() : server_([this](const THttpRequest& req, THttpResponse& res) { Handle(req, res); }) {
    server_.SetBindAddress("127.0.0.1");
    server_.SetPort(0);
    thread_ = std::thread([this] { server_.Activate(); });
    for (int i = 0; i < 2000 && !server_.Active(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~TFakeOscu() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    stopping_.notify_all();
    server_.Deactivate();
    thread_.join();
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/etims-api"; }

  void SetMode(TMode mode, std::string code = "910", std::string message = "Request parameter error") {
    std::lock_guard<std::mutex> hold(mutex_);
    mode_ = mode;
    refuse_code_ = std::move(code);
    refuse_message_ = std::move(message);
  }
  // Loses the answers of the next `n` sales it keeps, then answers again.
  void LoseNextAnswers(int n) {
    std::lock_guard<std::mutex> hold(mutex_);
    lose_next_ = n;
  }
  void SetDelayMs(int ms) {
    std::lock_guard<std::mutex> hold(mutex_);
    delay_ms_ = ms;
  }

  // The sales and credit notes kept, in the order they first arrived.
  std::vector<TJson> Sales() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return sales_;
  }
  // Every sale request received, repeats included.
  int SaleCalls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return sale_calls_;
  }
  int DuplicatesAnswered() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return duplicates_;
  }
  std::map<std::string, std::string> Items() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return items_;
  }
  int InitCalls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return init_calls_;
  }
  // Requests whose shape or sums were wrong: what and why.
  std::vector<std::string> Faults() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return faults_;
  }
  // The receipt signature it gave invoice `no`.
  std::string SignatureOf(int no) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = receipts_.find(no);
    return it == receipts_.end() ? "" : it->second.value("rcptSign", "");
  }

 private:
  static std::string Answer(const std::string& code, const std::string& message, const TJson& data = TJson()) {
    TJson doc = {{"resultCd", code}, {"resultMsg", message}, {"resultDt", "20250307140509"}};
    doc["data"] = data;
    return doc.dump();
  }

  static bool IsText(const TJson& doc, const char* name) {
    return doc.contains(name) && doc[name].is_string() && !doc[name].get<std::string>().empty();
  }
  static bool IsTaxType(const TJson& v) {
    if (!v.is_string() || v.get<std::string>().size() != 1) return false;
    const char c = v.get<std::string>()[0];
    return c >= 'A' && c <= 'E';
  }
  static double Rate(const std::string& t) { return t == "B" ? 16 : t == "E" ? 8 : 0; }
  static bool Near(double a, double b) { return std::fabs(a - b) < 0.005; }

  // Empty when the sale is well formed; else why not. Called under mutex_.
  std::string SaleFault(const TJson& doc) const {
    for (const char* name : {"tin", "bhfId", "custNm", "salesTyCd", "rcptTyCd", "pmtTyCd", "salesSttsCd", "cfmDt",
                             "salesDt"})
      if (!doc.contains(name) || !doc[name].is_string()) return std::string("missing ") + name;
    if (!doc.contains("invcNo") || !doc["invcNo"].is_number_integer() || doc["invcNo"].get<int>() < 1)
      return "invcNo must be a whole number from 1";
    const std::string type = doc["rcptTyCd"];
    if (type != "S" && type != "R") return "rcptTyCd must be S or R";
    if (type == "R" && (!doc.value("orgInvcNo", 0) || !IsText(doc, "rfdRsnCd")))
      return "a credit note needs orgInvcNo and rfdRsnCd";
    if (doc["cfmDt"].get<std::string>().size() != 14 || doc["salesDt"].get<std::string>().size() != 8)
      return "dates are yyyyMMddHHmmss and yyyyMMdd";
    if (!doc.contains("itemList") || !doc["itemList"].is_array() || doc["itemList"].empty()) return "no itemList";
    if (doc.value("totItemCnt", -1) != static_cast<int>(doc["itemList"].size())) return "totItemCnt";
    std::map<std::string, std::pair<double, double>> sums;
    double total = 0;
    for (const TJson& l : doc["itemList"]) {
      if (!IsTaxType(l.value("taxTyCd", TJson()))) return "taxTyCd must be A to E";
      const std::string t = l["taxTyCd"];
      const std::string code = l.value("itemCd", "");
      auto known = items_.find(code);
      if (known == items_.end()) return "item " + code + " was not registered";
      if (known->second != t) return "item " + code + " registered with another tax type";
      const double amount = l.value("taxblAmt", -1.0);
      const double tax = l.value("taxAmt", -1.0);
      const double rate = Rate(t);
      if (!Near(tax, std::round(amount * rate / (100 + rate) * 100) / 100)) return "taxAmt of " + code;
      if (!Near(l.value("totAmt", -1.0), amount) || !Near(l.value("qty", 0.0) * l.value("prc", 0.0), amount))
        return "amounts of " + code;
      sums[t].first += amount;
      sums[t].second += tax;
      total += amount;
    }
    for (const char* t : {"A", "B", "C", "D", "E"}) {
      if (!Near(doc.value(std::string("taxblAmt") + t, -1.0), sums[t].first)) return std::string("taxblAmt") + t;
      if (!Near(doc.value(std::string("taxAmt") + t, -1.0), sums[t].second)) return std::string("taxAmt") + t;
      if (!Near(doc.value(std::string("taxRt") + t, -1.0), Rate(t))) return std::string("taxRt") + t;
    }
    if (!Near(doc.value("totAmt", -1.0), total)) return "totAmt";
    return "";
  }

  void Handle(const THttpRequest& req, THttpResponse& res) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (delay_ms_ > 0) stopping_.wait_for(hold, std::chrono::milliseconds(delay_ms_), [this] { return stop_; });
    res.content_type = "application/json";
    if (mode_ == TMode::kOffline) {
      res.status = 502;
      res.body = "";
      return;
    }
    TJson doc = TJson::parse(req.body, nullptr, false);
    const std::string path = req.path;
    auto fault = [&](const std::string& why) {
      faults_.push_back(path + ": " + why);
      res.body = Answer("910", "Request parameter error: " + why);
    };
    if (req.method != "POST" || !doc.is_object()) return fault("not a JSON POST");
    if (req.Header("tin") != doc.value("tin", "") || req.Header("bhfId") != doc.value("bhfId", "") ||
        req.Header("tin").empty())
      return fault("the tin and bhfId headers must match the body");
    if (path == "/etims-api/selectInitOsdcInfo") {
      ++init_calls_;
      if (!IsText(doc, "dvcSrlNo")) return fault("missing dvcSrlNo");
      res.body = Answer("000", "It is succeeded", {{"info", {{"cmcKey", kKey}, {"sdcId", "KRACU0100000001"}}}});
      return;
    }
    if (req.Header("cmckey") != kKey) return fault("wrong cmcKey");
    if (mode_ == TMode::kRefuse) {
      res.body = Answer(refuse_code_, refuse_message_);
      return;
    }
    if (path == "/etims-api/saveItem") {
      for (const char* name : {"itemCd", "itemClsCd", "itemTyCd", "itemNm", "pkgUnitCd", "qtyUnitCd", "useYn"})
        if (!IsText(doc, name)) return fault(std::string("missing ") + name);
      if (!IsTaxType(doc.value("taxTyCd", TJson()))) return fault("taxTyCd must be A to E");
      items_[doc["itemCd"]] = doc["taxTyCd"];
      res.body = Answer("000", "It is succeeded");
      return;
    }
    if (path != "/etims-api/saveTrnsSalesOsdc") return fault("unknown path");
    ++sale_calls_;
    const std::string why = SaleFault(doc);
    if (!why.empty()) return fault(why);
    const int no = doc["invcNo"];
    auto known = receipts_.find(no);
    if (known != receipts_.end()) {
      ++duplicates_;
      res.body = Answer("994", "Invoice number already exists", known->second);
      return;
    }
    const int n = static_cast<int>(sales_.size()) + 1;
    std::string sign = std::to_string(100000 + n % 100000) + "SIGNABCDEF";  // 16 characters, as KRA's
    TJson data = {{"rcptNo", n},
                  {"intrlData", "INTRL" + std::to_string(100000 + n) + "XYZXYZXYZXYZXYZ"},
                  {"rcptSign", sign},
                  {"totRcptNo", n},
                  {"vsdcRcptPbctDate", "20250307140509"},
                  {"sdcId", "KRACU0100000001"},
                  {"mrcNo", "WIS00000001"}};
    receipts_[no] = data;
    sales_.push_back(doc);
    if (mode_ == TMode::kLoseAnswer || lose_next_ > 0) {
      if (lose_next_ > 0) --lose_next_;
      res.status = 504;
      res.body = "";
      return;
    }
    res.body = Answer("000", "It is succeeded", data);
  }

  THttpServer server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  TMode mode_ = TMode::kAnswer;
  std::string refuse_code_;
  std::string refuse_message_;
  int lose_next_ = 0;
  int delay_ms_ = 0;
  std::vector<TJson> sales_;
  std::map<int, TJson> receipts_;
  std::map<std::string, std::string> items_;
  std::vector<std::string> faults_;
  int sale_calls_ = 0;
  int duplicates_ = 0;
  int init_calls_ = 0;
};

}  // namespace tovani::testing
