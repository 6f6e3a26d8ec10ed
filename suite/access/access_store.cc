// The manager's side of the access document: the file, the clock and the
// app slug. Callers hold the manager lock.
#include <filesystem>

#include "base/clock.h"
#include "suite/access/access_document.h"
#include "suite/data_files.h"
#include "suite/tovani_manager.h"

namespace tovani {

TJson TTovaniManager::LoadAccessDocument() {
  // A missing or damaged file reads as the fresh document; it reaches the
  // disk with the first save. A file that exists but cannot be read raises
  // instead: failing open would turn Staff Access off.
  std::optional<TJson> doc = ReadJsonFile(DataFilePath(Paths(), kAccessFileName), TJsonKind::kObject);
  return doc ? std::move(*doc) : DefaultAccessDocument();
}

void TTovaniManager::SaveAccessDocument(const TJson& doc) {
  if (!std::filesystem::is_directory(Paths().data)) PrepareDataFolder(Paths().data);
  WriteJsonFile(DataFilePath(Paths(), kAccessFileName), doc);
}

TJson TTovaniManager::DefaultAccessDocument() { return FreshAccessDocument(LocalStamp(env_.Now())); }

std::string TTovaniManager::HashPin(const std::string& user_id, const std::string& pin) const {
  return ComputePinHash(app_slug_, user_id, pin);
}

void TTovaniManager::AddAuditEntry(TJson& doc, const std::string& actor, const std::string& event) {
  AppendAuditEntry(doc, LocalStamp(env_.Now()), actor, event);
}

TJson TTovaniManager::AccessConfigFor(const TJson& doc, const std::string& token) const {
  // With Staff Access off the interface acts as the owner.
  const TJson* current = UserFromToken(doc, token);
  if (!current && !DocBool(doc, "enabled")) current = FindStaffUser(doc, kOwnerAccountId);
  return AccessConfigDocument(doc, current, token);
}

std::string TTovaniManager::BuildAccessConfig(const TJson& doc, const std::string& token) const {
  return WriteJsonSpaced(AccessConfigFor(doc, token));
}

}  // namespace tovani
