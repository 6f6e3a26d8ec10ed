#include "suite/access/sessions.h"

#include <algorithm>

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
  std::string token = Trim(req.Header(kSessionHeader));
  if (token.empty()) token = RawQueryParam(req.query, "_tvn_tok");
  if (!token.empty() || Trim(req.body).empty()) return token;
  try {
    std::optional<TJson> body = ParseJsonBody(req.body);
    if (body) return Trim(DocText(*body, "_tvnToken"));
  } catch (const std::exception&) {
    // A body that is not JSON carries no token.
  }
  return "";
}

int64_t SessionIdleSeconds(int64_t auto_lock_minutes) {
  constexpr int64_t kWithoutAutoLock = 12 * 60 * 60;
  constexpr int64_t kLongestAutoLock = 7 * 24 * 60;  // minutes; a typo must not keep a session for years
  return auto_lock_minutes > 0 ? std::min(auto_lock_minutes, kLongestAutoLock) * 60 : kWithoutAutoLock;
}

std::string TSessionTable::Open(const std::string& user_id, int64_t now) {
  std::string token = NewSessionTokenText();
  std::lock_guard<std::mutex> lock(mutex_);
  // Sessions left behind (a closed tab, a phone switched off) are dropped
  // as they are found idle. Past the cap the longest-unused one goes, so
  // repeated sign-ins (an account without a PIN) never sign the staff out.
  constexpr size_t kMostSessions = 4096;
  if (sessions_.size() >= kMostSessions) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.last_used < b.second.last_used;
    });
    sessions_.erase(oldest);
  }
  sessions_[token] = {user_id, now};
  return token;
}

std::string TSessionTable::Use(const std::string& token, int64_t now, int64_t idle_seconds) {
  const std::string clean = Trim(token);
  if (clean.empty()) return "";
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(clean);
  if (it == sessions_.end()) return "";
  // A clock set back counts as no time passed.
  if (now - it->second.last_used >= idle_seconds) {
    sessions_.erase(it);
    return "";
  }
  it->second.last_used = std::max(it->second.last_used, now);
  return it->second.user_id;
}

void TSessionTable::Close(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(Trim(token));
  if (it != sessions_.end()) sessions_.erase(it);
}

std::string TTovaniManager::NewSessionToken(const TJson& user) { return sessions_.Open(DocText(user, "id"), env_.Now()); }

const TJson* TTovaniManager::UserFromToken(const TJson& doc, const std::string& token) {
  const std::string id = sessions_.Use(token, env_.Now(), SessionIdleSeconds(DocInteger(doc, "autoLockMinutes")));
  if (id.empty()) return nullptr;
  const TJson* user = FindStaffUser(doc, id);
  // A suspended account's sessions stop counting at once.
  return user && IsActive(*user) ? user : nullptr;
}

std::string TTovaniManager::SignedInName(const THttpRequest& req) {
  const std::string token = GateToken(req);
  if (token.empty()) return "";
  const std::shared_ptr<const TJson> doc = CurrentAccessDocument();
  if (!DocBool(*doc, "enabled")) return "";
  const TJson* user = UserFromToken(*doc, token);
  return user ? Trim(DocText(*user, "name")) : "";
}

}  // namespace tovani
