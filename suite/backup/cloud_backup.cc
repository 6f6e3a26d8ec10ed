// The four exchanges with the vendor service's remote backup store:
// upload (from a backup run), status, restore and delete.
#include "suite/backup/cloud_backup.h"

#include <sstream>

#include "base/digest.h"
#include "base/text.h"
#include "base/version.h"
#include "suite/backup/backup_config.h"
#include "suite/backup/backup_envelope.h"
#include "suite/backup/backups.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {
namespace {

// The proof label (19 ASCII characters), the same in every installation:
// the service knows owners only by proofs made with it.
constexpr std::string_view kProofLabel = "TOVANI-VAULT-PROOF1";
// Shortest trimmed password from which ResolveCaller makes a proof. Shorter ones leave the proof
// blank.
constexpr size_t kMinPassword = 4;

// Any 2xx counts. Status 0 is handled separately by each caller, as no connection.
bool Succeeded(int status) { return status >= 200 && status <= 299; }

// The identity fields every request carries.
TJson RequestBody(const std::string& email, const std::string& machine_id, const std::string& proof) {
  TJson b = TJson::object();
  b["email"] = email;
  b["machine_id"] = machine_id;
  // A blank proof leaves vault_proof out of the body entirely.
  if (!proof.empty()) b["vault_proof"] = proof;
  return b;
}

std::string DeviceName(TEnv& env) {
  // The first non-blank variable wins; with neither set, the fixed name is sent.
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
    std::string v = Trim(env.Var(name));
    if (!v.empty()) return v;
  }
  return "Windows PC";
}

}  // namespace

std::string VaultProof(std::string_view slug, std::string_view identity, std::string_view password) {
  return Sha256Hex(std::string(kProofLabel) + std::string(slug) + "|" + AsciiLower(Trim(identity)) + "|" +
                   Trim(password));
}

bool TBackups::UploadCloudBackup(const std::string& file_name, const std::string& email, const std::string& password,
                                 const std::string& file_path, std::string& error) {
  const std::string address = AsciiLower(Trim(email));
  // Without an e-mail the machine id serves as identity, as in ResolveCaller, so uploads and later
  // requests make the same proof. Unlike ResolveCaller, a proof is made here for a password of any
  // length.
  TJson body = RequestBody(address, manager_.MachineId(),
                           VaultProof(manager_.AppSlug(), address.empty() ? manager_.MachineId() : address, password));
  body["filename"] = file_name;
  body["device_name"] = DeviceName(Env());
  body["app_version"] = kAppVersion;
  {
    TFileSource file;
    std::string bytes;
    // The whole sealed file is read into memory. A file that cannot be opened is uploaded as an
    // empty payload, and a short read keeps only the bytes read.
    if (file.Open(file_path)) {
      bytes.resize(file.Size());
      bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    }
    body["backup_base64"] = Base64Encode(bytes);
  }
  TVendorReply reply = TVendorClient(Env(), manager_.AppSlug(), &manager_.Stopping()).CloudBackupUpload(body);
  if (reply.status == 0) {
    error = "Could not connect to Remote Cloud right now. Your backup is still saved safely on this device.";
    return false;
  }
  // Success needs an object reply, a 2xx status and ok exactly true. A 2xx reply without ok:true
  // still fails.
  if (reply.json.is_object() && Succeeded(reply.status) && reply.json.value("ok", TJson(false)) == TJson(true))
    return true;
  const std::string said = reply.json.is_object() ? Trim(BodyText(reply.json, "error")) : "";
  // The service's own error text wins. Otherwise the status is named, for example "code 500".
  error = !said.empty() ? said
                        : "Remote Cloud upload did not complete (code " + std::to_string(reply.status) + ").";
  return false;
}

namespace {

// Who a remote request speaks for: the body's e-mail and password, else
// the configured ones, and the proof (only with a password of 4 or more).
struct TCloudCaller {
  std::string email;
  std::string password;
  std::string proof;
};

// Each body member overrides its configured value on its own, so a body with only a password still
// uses the configured e-mail. The configuration is read under the lock.
TCloudCaller ResolveCaller(const TJson& body, std::mutex& lock, const TAppPaths& paths, const std::string& slug,
                           const std::string& machine_id) {
  TCloudCaller c;
  c.email = AsciiLower(Trim(BodyText(body, "cloudEmail")));
  c.password = Trim(BodyText(body, "passphrase"));
  {
    std::lock_guard<std::mutex> hold(lock);
    const TJson config = LoadBackupConfig(paths);
    if (c.email.empty()) c.email = AsciiLower(Trim(ConfigText(config, "cloudEmail")));
    if (c.password.empty()) c.password = Trim(ConfigText(config, "passphrase"));
  }
  if (c.password.size() >= kMinPassword) c.proof = VaultProof(slug, c.email.empty() ? machine_id : c.email, c.password);
  return c;
}

}  // namespace

TBackupAnswer TBackups::CloudBackupStatus(const TJson& body) {
  const TCloudCaller c = ResolveCaller(body, lock_, Paths(), manager_.AppSlug(), manager_.MachineId());
  // Without a usable password the request goes out without vault_proof.
  TVendorReply reply = TVendorClient(Env(), manager_.AppSlug(), &manager_.Stopping())
                           .CloudBackupStatus(RequestBody(c.email, manager_.MachineId(), c.proof));
  if (reply.status == 0)
    return {503, "{\"ok\":false,\"error\":\"Could not connect to Remote Cloud right now. Check your internet connection.\"}"};
  // Any reply, error or not, is passed on with its status and text. Only no connection becomes
  // 503.
  return {reply.status, reply.text};
}

TBackupAnswer TBackups::RestoreCloudBackup(const TJson& body) {
  const std::string id = Trim(BodyText(body, "backupId"));
  if (id.empty()) return {422, "{\"ok\":false,\"error\":\"Select a Remote Cloud backup to restore.\"}"};
  const TCloudCaller c = ResolveCaller(body, lock_, Paths(), manager_.AppSlug(), manager_.MachineId());
  // Refused before any network call. The same password is also needed below to open the sealed
  // file.
  if (c.proof.empty())
    return {422,
            "{\"ok\":false,\"error\":\"Enter your Backup Password (at least 4 characters) to unlock and restore this "
            "cloud backup.\"}"};
  TJson request = RequestBody(c.email, manager_.MachineId(), c.proof);
  // The file comes back inside a JSON reply, read from backup_base64 below.
  request["as_json"] = true;
  TVendorReply reply = TVendorClient(Env(), manager_.AppSlug(), &manager_.Stopping()).CloudBackupDownload(id, request);
  if (reply.status == 0)
    return {503, "{\"ok\":false,\"error\":\"Could not download backup from Remote Cloud. Check your internet connection.\"}"};
  if (!Succeeded(reply.status)) return {reply.status, reply.text};
  if (!reply.json.is_object()) return {502, "{\"ok\":false,\"error\":\"Could not read Remote Cloud backup.\"}"};
  // The reply text and JSON are dropped once the payload is taken, so the large encoded file is
  // not kept in several copies during the restore.
  reply.text.clear();
  std::string sealed = Trim(BodyText(reply.json, "backup_base64"));
  reply.json = nullptr;
  if (sealed.empty()) return {404, "{\"ok\":false,\"error\":\"Remote Cloud backup copy was empty.\"}"};
  TJson restore = TJson::object();
  restore["dataBase64"] = std::move(sealed);
  restore["passphrase"] = c.password;
  // The restore then goes through RestoreBackup like a local upload, with the same checks and the
  // one-at-a-time restore lock.
  std::stringbuf request_body(WriteJsonCompact(restore));
  restore = nullptr;
  return RestoreBackup(request_body);
}

TBackupAnswer TBackups::DeleteCloudBackup(const TJson& body) {
  const std::string id = Trim(BodyText(body, "backupId"));
  // A blank id is refused before any network call.
  if (id.empty()) return {422, "{\"ok\":false,\"error\":\"Missing backup ID.\"}"};
  const TCloudCaller c = ResolveCaller(body, lock_, Paths(), manager_.AppSlug(), manager_.MachineId());
  // Unlike restore, a delete is sent even when the proof is blank.
  TVendorReply reply = TVendorClient(Env(), manager_.AppSlug(), &manager_.Stopping())
                           .CloudBackupDelete(id, RequestBody(c.email, manager_.MachineId(), c.proof));
  if (reply.status == 0) return {503, "{\"ok\":false,\"error\":\"Could not connect to Remote Cloud right now.\"}"};
  return {reply.status, reply.text};
}

}  // namespace tovani
