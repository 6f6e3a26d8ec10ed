// The manager's side of the access document: the file, the clock and the
// app slug. Callers hold the manager lock.
#include <sys/stat.h>

#include <filesystem>

#include "base/clock.h"
#include "suite/access/access_document.h"
#include "suite/data_files.h"
#include "suite/tovani_manager.h"

namespace tovani {

namespace {

// What tells one version of the file from another: every save replaces the
// file by a rename, so the inode changes even within one clock tick.
TFileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::shared_ptr<const TJson> TTovaniManager::CurrentAccessDocument() {
  const std::string path = DataFilePath(Paths(), kAccessFileName);
  const TFileStamp stamp = StampOf(path);
  {
    std::lock_guard<std::mutex> lock(access_cache_mutex_);
    if (access_cache_ && stamp == access_cache_stamp_) return access_cache_;
  }
  // A missing or damaged file reads as the fresh document; it reaches the
  // disk with the first save. A file that exists but cannot be read raises
  // instead: failing open would turn Staff Access off.
  std::optional<TJson> read = ReadJsonFile(path, TJsonKind::kObject);
  auto doc = std::make_shared<const TJson>(read ? std::move(*read) : DefaultAccessDocument());
  std::lock_guard<std::mutex> lock(access_cache_mutex_);
  access_cache_ = doc;
  access_cache_stamp_ = stamp;
  return doc;
}

TJson TTovaniManager::LoadAccessDocument() { return *CurrentAccessDocument(); }

void TTovaniManager::SaveAccessDocument(const TJson& doc) {
  if (!std::filesystem::is_directory(Paths().data)) PrepareDataFolder(Paths().data);
  const std::string path = DataFilePath(Paths(), kAccessFileName);
  WriteJsonFile(path, doc);
  std::lock_guard<std::mutex> lock(access_cache_mutex_);
  access_cache_ = std::make_shared<const TJson>(doc);
  access_cache_stamp_ = StampOf(path);
}

TJson TTovaniManager::DefaultAccessDocument() { return FreshAccessDocument(LocalStamp(env_.Now())); }

std::string TTovaniManager::HashPin(const std::string& user_id, const std::string& pin) const {
  return ComputePinHash(app_slug_, user_id, pin);
}

void TTovaniManager::AddAuditEntry(TJson& doc, const std::string& actor, const std::string& event) {
  const std::string stamp = LocalStamp(env_.Now());
  AppendAuditEntry(doc, stamp, actor, event);
  if (!audit_history_) return;
  const TJson& added = doc["auditLog"].front();  // as the document wrote it
  pending_audit_.push_back({0, stamp, DocText(added, "actor"), event});
}

void TTovaniManager::FlushAuditHistory() {
  if (!audit_history_) return;
  // One flush at a time keeps the entries in their order; the depot lock
  // is taken only here, never under the manager lock.
  std::lock_guard<std::mutex> order(audit_flush_mutex_);
  std::vector<TAuditLine> lines;
  {
    std::lock_guard<std::mutex> lock(lock_);
    lines.swap(pending_audit_);
  }
  if (lines.empty()) return;
  try {
    audit_history_->Append(lines);
  } catch (const std::exception&) {
    // The database refuses writes (moved away, disk full): the entries
    // stay in the access file, and the depot's own alert says why.
  }
}

TJson TTovaniManager::AccessConfigFor(const TJson& doc, const std::string& token) {
  // With Staff Access off the interface acts as the owner.
  const TJson* current = UserFromToken(doc, token);
  if (!current && !DocBool(doc, "enabled")) current = FindStaffUser(doc, kOwnerAccountId);
  return AccessConfigDocument(doc, current, token);
}

std::string TTovaniManager::BuildAccessConfig(const TJson& doc, const std::string& token) {
  return WriteJsonSpaced(AccessConfigFor(doc, token));
}

}  // namespace tovani
