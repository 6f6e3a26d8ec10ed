#include "depot_api/document_download.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "depot/gas_water_db.h"

namespace tovani {

struct TDocumentDownloads::TPlaces {
  std::mutex mutex;
  std::condition_variable freed;
  int in_use = 0;
};

namespace {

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

// Members are released in reverse: the stream's statement, then the
// snapshot, then the connection, then the place.
class TDocumentSource : public THttpBodySource {
 public:
  TDocumentSource(std::unique_ptr<TDownloadPlace> place, std::unique_ptr<TGasWaterDB> reader)
      : place_(std::move(place)), reader_(std::move(reader)) {
    reader_->BeginRead();
  }
  ~TDocumentSource() override {
    stream_.reset();
    reader_->EndRead();
  }
  TDocumentSource(const TDocumentSource&) = delete;
  TDocumentSource& operator=(const TDocumentSource&) = delete;

  void Start(TDocumentForm form, std::string_view kind, std::string_view from, std::string_view to) {
    stream_.emplace(*reader_, form, kind, from, to);
  }

  bool Next(std::string& piece) override { return stream_->Next(piece); }

 private:
  std::unique_ptr<TDownloadPlace> place_;
  std::unique_ptr<TGasWaterDB> reader_;
  std::optional<TReportStream> stream_;
};

}  // namespace

TDocumentDownloads::TDocumentDownloads(TGasWaterDB& db) : db_(db), places_(std::make_shared<TPlaces>()) {}

std::shared_ptr<THttpBodySource> TDocumentDownloads::Open(TDocumentForm form, std::string_view kind,
                                                          std::string_view from, std::string_view to) {
  {
    std::unique_lock<std::mutex> lock(places_->mutex);
    if (!places_->freed.wait_for(lock, kPlaceWait, [&] { return places_->in_use < kMaxAtOnce; })) return nullptr;
    ++places_->in_use;
  }
  auto place = std::make_unique<TDownloadPlace>(places_);
  auto source = std::make_shared<TDocumentSource>(std::move(place), db_.OpenReader());
  source->Start(form, kind, from, to);
  return source;
}

}  // namespace tovani
