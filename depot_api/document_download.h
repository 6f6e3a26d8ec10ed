// Reports and exports sent as they are written. Each download reads on a
// connection of its own, in one snapshot, held until the response is done
// with: a slow or stalled client holds no lock that sales, the dashboard or
// another download wait on. A few may run at once, each holding a
// connection and its page cache; more wait a moment for a place.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "depot_api/report_stream.h"
#include "http/http_server.h"

namespace tovani {

class TGasWaterDB;
class TDownloadPlace;

class TDocumentDownloads {
 public:
  static constexpr int kMaxAtOnce = 8;
  // How long a download waits for a place before it is refused.
  static constexpr std::chrono::seconds kPlaceWait{3};

  // `db` is the depot's database: only its file is used, by new read-only
  // connections, so no lock is needed. It must outlive every body source
  // handed out (the server releases them before the depot closes).
  explicit TDocumentDownloads(TGasWaterDB& db);

  // Opens a connection and a snapshot, and reads what the document needs
  // before its first byte (settings, totals). Nothing when kMaxAtOnce
  // downloads were running throughout kPlaceWait; raises TDbError when the
  // file cannot be read, before any byte is sent.
  std::shared_ptr<THttpBodySource> Open(TDocumentForm form, std::string_view kind, std::string_view from,
                                        std::string_view to);

  // The report's workbook, written whole to a file beside the database in
  // its own snapshot before the first byte is sent, then read from that
  // file as the client takes it. Nothing when no place came free, as Open;
  // raises TDbError or std::runtime_error before any byte is sent.
  std::shared_ptr<THttpBodySource> OpenWorkbook(std::string_view kind, std::string_view from, std::string_view to);

  // The count of places taken, and its lock (document_download.cc).
  struct TPlaces;

 private:
  TGasWaterDB& db_;
  // A place among kMaxAtOnce, waited for; nothing when none came free.
  std::unique_ptr<TDownloadPlace> TakePlace();

  // Shared with the body sources, which give their place back when released.
  std::shared_ptr<TPlaces> places_;
};

}  // namespace tovani
