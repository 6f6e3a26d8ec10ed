// A JSON answer that carries a whole file in Base64 ("dataBase64", the last
// member), written while it is sent: the file is read a piece at a time,
// so a backup of any size costs a few pieces of memory, not the file's
// size several times over.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/json.h"
#include "http/http_server.h"

namespace tovani {

// A route's answer: the JSON text and its status, or a body source that
// writes it while it is sent.
struct TBackupAnswer {
  TBackupAnswer() = default;
  TBackupAnswer(int s, std::string b) : status(s), body(std::move(b)) {}
  int status = 200;
  std::string body;
  std::shared_ptr<THttpBodySource> stream;
};

// Status 200 and `doc` in the spaced form with "dataBase64" (the Base64 of
// the regular file at `path`) added last; when `size_member` is given, the
// file's size goes into that member first. The file is opened here without
// following a link in its last part, so the bytes sent are those of the
// file checked now even when it is replaced meanwhile. An answer without a
// stream when the file cannot be opened or is not a regular file.
TBackupAnswer StreamedFileAnswer(TJson doc, const std::string& path, const char* size_member = nullptr);

}  // namespace tovani
