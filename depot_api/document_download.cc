#include "depot_api/document_download.h"

#include <optional>

#include "depot/gas_water_db.h"

namespace tovani {

namespace {

// A place among the downloads running at once, given back on release.
class TDownloadPlace {
 public:
  explicit TDownloadPlace(std::shared_ptr<std::atomic<int>> in_use) : in_use_(std::move(in_use)) {}
  ~TDownloadPlace() { --*in_use_; }
  TDownloadPlace(const TDownloadPlace&) = delete;
  TDownloadPlace& operator=(const TDownloadPlace&) = delete;

 private:
  std::shared_ptr<std::atomic<int>> in_use_;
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

std::shared_ptr<THttpBodySource> TDocumentDownloads::Open(TDocumentForm form, std::string_view kind,
                                                          std::string_view from, std::string_view to) {
  if (++*in_use_ > kMaxAtOnce) {
    --*in_use_;
    return nullptr;
  }
  auto place = std::make_unique<TDownloadPlace>(in_use_);
  auto source = std::make_shared<TDocumentSource>(std::move(place), db_.OpenReader());
  source->Start(form, kind, from, to);
  return source;
}

}  // namespace tovani
