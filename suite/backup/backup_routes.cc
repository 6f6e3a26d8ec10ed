// The backup routes: each reads its inputs and hands them to the backup
// subsystem, whose answer goes back as it is.
#include <fstream>
#include <sstream>

#include "http/responses.h"
#include "suite/backup/backups.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

// Copies the subsystem's status and JSON body into the response and passes its stream along, if
// any, for streamed downloads.
void Answer(THttpResponse& res, const TBackupAnswer& answer) {
  SendJson(res, answer.body, answer.status);
  res.stream = answer.stream;
}

// Only a JSON true counts: a missing key, "true" as text, or 1 all read as false.
bool BodyFlag(const TJson& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The status is built fresh on each call and is always answered with 200.
void TTovaniManager::RouteBackupStatus(TSuiteCall& call) { SendJson(call.res, backups_->BuildBackupStatus(), 200); }

void TTovaniManager::RouteBackupDownload(TSuiteCall& call) {
  // Both parameters are passed through unchanged; DownloadBackup checks the file name and chooses
  // the folder.
  Answer(call.res, backups_->DownloadBackup(call.req.Param("file"), call.req.Param("source")));
}

void TTovaniManager::RouteBackupConfig(TSuiteCall& call) { Answer(call.res, backups_->SaveBackupSettings(call.body)); }

void TTovaniManager::RouteBackupPickFolder(TSuiteCall& call) {
  Answer(call.res, backups_->PickBackupFolder(call.body));
}

void TTovaniManager::RouteBackupRunNow(TSuiteCall& call) {
  TBackupRunInputs in;
  in.password = BodyText(call.body, "passphrase");
  in.local_folder = BodyText(call.body, "localFolder");
  in.network_folder = BodyText(call.body, "networkFolder");
  in.cloud_email = BodyText(call.body, "cloudEmail");
  // When set, the answer streams the sealed file back together with the JSON.
  in.include_data = BodyFlag(call.body, "downloadBase64");
  in.upload_to_cloud = BodyFlag(call.body, "uploadToCloud");
  Answer(call.res, backups_->RunBackup(in));
}

void TTovaniManager::RouteBackupRestore(TSuiteCall& call) {
  // A backup file comes in a file of its own (the server's spool), never
  // whole in memory.
  std::filebuf spooled;
  // The body text is copied only when no spool file was written; when there is a spool file, this
  // buffer stays empty.
  std::stringbuf in_memory(call.req.body_file.empty() ? call.req.body : std::string());
  const bool from_file =
      !call.req.body_file.empty() && spooled.open(call.req.body_file, std::ios::in | std::ios::binary);
  // The cast gives both arms of the conditional the one streambuf type.
  Answer(call.res, backups_->RestoreBackup(from_file ? static_cast<std::streambuf&>(spooled) : in_memory));
}

void TTovaniManager::RouteCloudBackupStatus(TSuiteCall& call) {
  Answer(call.res, backups_->CloudBackupStatus(call.body));
}

void TTovaniManager::RouteCloudBackupRestore(TSuiteCall& call) {
  Answer(call.res, backups_->RestoreCloudBackup(call.body));
}

void TTovaniManager::RouteCloudBackupDelete(TSuiteCall& call) {
  Answer(call.res, backups_->DeleteCloudBackup(call.body));
}

void TTovaniManager::BackupTick() { backups_->Tick(); }

}  // namespace tovani
