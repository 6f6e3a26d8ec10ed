#include "suite/access/sessions.h"

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "suite/access/access_document.h"
#include "suite/tovani_manager.h"

namespace tovani {

constexpr size_t kTokenRandomBytes = 12;  // 24 hexadecimal digits

std::string NewSessionTokenText() { return "TVNSESS-" + AsciiUpper(RandomHex(kTokenRandomBytes)); }

std::string RawQueryParam(std::string_view query, std::string_view name) {
  while (true) {
    const size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) return Trim(piece.substr(eq + 1));
    if (amp == std::string_view::npos) return "";
    query.remove_prefix(amp + 1);
  }
}

std::string GateToken(const THttpRequest& req) {
  std::string token = RawQueryParam(req.query, "_tvn_tok");
  if (!token.empty() || Trim(req.body).empty()) return token;
  try {
    std::optional<TJson> body = ParseJsonBody(req.body);
    if (body) return Trim(DocText(*body, "_tvnToken"));
  } catch (const std::exception&) {
    // A body that is not JSON carries no token.
  }
  return "";
}

std::string TTovaniManager::NewSessionToken(const TJson& user) {
  std::string token = NewSessionTokenText();
  sessions_[token] = DocText(user, "id");
  return token;
}

const TJson* TTovaniManager::UserFromToken(const TJson& doc, const std::string& token) const {
  const std::string clean = Trim(token);
  if (clean.empty()) return nullptr;
  auto it = sessions_.find(clean);
  if (it == sessions_.end()) return nullptr;
  const TJson* user = FindStaffUser(doc, it->second);
  // A suspended account's sessions stop counting at once.
  return user && IsActive(*user) ? user : nullptr;
}

std::string TTovaniManager::SignedInName(const THttpRequest& req) {
  const std::string token = GateToken(req);
  if (token.empty()) return "";
  std::lock_guard<std::mutex> lock(lock_);
  const TJson doc = LoadAccessDocument();
  if (!DocBool(doc, "enabled")) return "";
  const TJson* user = UserFromToken(doc, token);
  return user ? Trim(DocText(*user, "name")) : "";
}

}  // namespace tovani
