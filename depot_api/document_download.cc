/*
 * Caps how many report and workbook downloads run at once and gives each one its own reading
 * connection. Open and OpenWorkbook first take a place from a counter shared with every
 * TDownloadPlace; the place is given back when the body source holding it is destroyed. A report
 * source keeps its read snapshot open for its whole life and streams rows from it. A workbook is
 * built whole under a snapshot that then ends, and only its file is streamed.
 */
#include "depot_api/document_download.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "depot/gas_water_db.h"
#include "depot_api/workbook_export.h"

namespace tovani {

// Places taken so far, under the mutex; each release wakes one waiter on freed. Places share it,
// so a place given back after the downloads object is gone still finds the counter.
struct TDocumentDownloads::TPlaces {
  std::mutex mutex;
  std::condition_variable freed;
  int in_use = 0;
};

using TPlaces = TDocumentDownloads::TPlaces;

// A place among the downloads running at once, given back on release.
class TDownloadPlace {
 public:
  explicit TDownloadPlace(std::shared_ptr<TPlaces> places) : places_(std::move(places)) {}
  ~TDownloadPlace() {
    std::lock_guard<std::mutex> lock(places_->mutex);
    --places_->in_use;
    places_->freed.notify_one();
  }
  TDownloadPlace(const TDownloadPlace&) = delete;
  TDownloadPlace& operator=(const TDownloadPlace&) = delete;

 private:
  std::shared_ptr<TPlaces> places_;
};

namespace {

// Members are released in reverse: the stream's statement, then the
// snapshot, then the connection, then the place.
class TDocumentSource : public THttpBodySource {
 public:
  TDocumentSource(std::unique_ptr<TDownloadPlace> place, std::unique_ptr<TGasWaterDB> reader)
      : place_(std::move(place)), reader_(std::move(reader)) {
    reader_->BeginRead();
  }
  ~TDocumentSource() override {
    // EndRead runs in the body, before members are destroyed, so the stream's statement has to be
    // reset by hand first.
    stream_.reset();
    reader_->EndRead();
  }
  TDocumentSource(const TDocumentSource&) = delete;
  TDocumentSource& operator=(const TDocumentSource&) = delete;

  void Start(TDocumentForm form, std::string_view kind, std::string_view from, std::string_view to) {
    stream_.emplace(*reader_, form, kind, from, to);
  }

  // Open calls Start before handing the source out, so stream_ is set here.
  bool Next(std::string& piece) override { return stream_->Next(piece); }

 private:
  std::unique_ptr<TDownloadPlace> place_;
  std::unique_ptr<TGasWaterDB> reader_;
  std::optional<TReportStream> stream_;
};

// The workbook's file is read while the client takes it; the place is held
// until then, since the file is the download's own.
class TWorkbookSource : public THttpBodySource {
 public:
  TWorkbookSource(std::unique_ptr<TDownloadPlace> place, std::unique_ptr<TWorkbookFile> file)
      : place_(std::move(place)), file_(std::move(file)) {}

  bool Next(std::string& piece) override {
    piece.clear();
    return file_->Next(piece);
  }

 private:
  std::unique_ptr<TDownloadPlace> place_;
  std::unique_ptr<TWorkbookFile> file_;
};

}  // namespace

TDocumentDownloads::TDocumentDownloads(TGasWaterDB& db) : db_(db), places_(std::make_shared<TPlaces>()) {}

std::unique_ptr<TDownloadPlace> TDocumentDownloads::TakePlace() {
  std::unique_lock<std::mutex> lock(places_->mutex);
  // Waits at most kPlaceWait for the count to drop below kMaxAtOnce; on timeout no place is taken
  // and the caller gets null.
  if (!places_->freed.wait_for(lock, kPlaceWait, [&] { return places_->in_use < kMaxAtOnce; })) return nullptr;
  ++places_->in_use;
  lock.unlock();
  return std::make_unique<TDownloadPlace>(places_);
}

std::shared_ptr<THttpBodySource> TDocumentDownloads::Open(TDocumentForm form, std::string_view kind,
                                                          std::string_view from, std::string_view to) {
  std::unique_ptr<TDownloadPlace> place = TakePlace();
  if (!place) return nullptr;
  // If Start throws, the source is destroyed, which ends the snapshot and gives the place back.
  auto source = std::make_shared<TDocumentSource>(std::move(place), db_.OpenReader());
  source->Start(form, kind, from, to);
  return source;
}

std::shared_ptr<THttpBodySource> TDocumentDownloads::OpenWorkbook(std::string_view kind, std::string_view from,
                                                                  std::string_view to) {
  std::unique_ptr<TDownloadPlace> place = TakePlace();
  if (!place) return nullptr;
  std::unique_ptr<TGasWaterDB> reader = db_.OpenReader();
  reader->BeginRead();
  std::unique_ptr<TWorkbookFile> file;
  // On failure the snapshot ends before rethrowing; the place is given back when its unique_ptr is
  // destroyed.
  try {
    file = std::make_unique<TWorkbookFile>(*reader, kind, from, to);
  } catch (...) {
    reader->EndRead();
    throw;
  }
  // The snapshot ends once the file is built, and the reader closes on return, since only the file
  // is streamed.
  reader->EndRead();
  return std::make_shared<TWorkbookSource>(std::move(place), std::move(file));
}

}  // namespace tovani
