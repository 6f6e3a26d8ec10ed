// Reports and exports streamed to clients that read slowly, stop reading or
// go away: the engine keeps selling and answering the dashboard, a download
// reads one snapshot from its first byte to its last, and every download's
// connection is given back when its client leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness/loopback_http.h"
#include "depot_api/api_fixture.h"
#include "depot_api/document_download.h"
#include "support/db_access.h"

namespace tovani::testing {
namespace {

// A download whose client reads only when told to, through a small receive
// buffer, so that a large answer stays mostly unsent while it waits.
class TSlowDownload {
 public:
  TSlowDownload(int port, const std::string& target) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = bench::RequestText("GET", target);
    EXPECT_EQ(send(fd_, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  }
  ~TSlowDownload() { Close(); }
  TSlowDownload(const TSlowDownload&) = delete;
  TSlowDownload& operator=(const TSlowDownload&) = delete;

  // Reads until at least `bytes` have come in (or the server closed).
  void ReadAtLeast(size_t bytes) {
    char buf[4096];
    while (raw_.size() < bytes) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return;
      raw_.append(buf, static_cast<size_t>(n));
    }
  }
  // The status from the answer's first line, once it has come.
  int Status() {
    ReadAtLeast(12);
    return raw_.size() >= 12 ? std::atoi(raw_.c_str() + 9) : 0;
  }
  // Reads to the end; the body, or "<cut short>" when its last chunk
  // never came.
  std::string ReadBody() {
    ReadAtLeast(SIZE_MAX);
    const size_t head_end = raw_.find("\r\n\r\n");
    if (head_end == std::string::npos) return "<no header>";
    std::string body;
    if (!bench::DecodeChunked(std::string_view(raw_).substr(head_end + 4), body)) return "<cut short>";
    return body;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  size_t Received() const { return raw_.size(); }

 private:
  int fd_ = -1;
  std::string raw_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

class DocumentDownloadsTest : public TApiTest {
 protected:
  // `orders` orders in one transaction, straight into the table: a history
  // long enough that its documents are many times the sockets' buffers.
  void SeedHistory(int orders) {
    item_ = AddCylinder({{"full_stock", 100000}});
    TGasWaterDBTestAccess::Exec(
        db_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(orders) +
                 ") INSERT INTO deliveries (order_no, customer_name, customer_phone, estate_address, cylinder_id, "
                 "cylinder_name, sale_type, qty, empties_returned, unit_price, delivery_fee, total_amount, "
                 "payment_method, mpesa_ref, rider_id, rider_name, status, created_at) SELECT 'GW-2024-' || i, "
                 "'Customer \"' || i || '\" & <Sons>', '0711' || i, 'Estate ' || (i % 50), 1, 'K-Gas 13kg', "
                 "'Refill Exchange', 1, 1, 1900, 0, 1900, 'Cash', '', 0, '', 'Delivered', "
                 "'2024-06-01 10:00:00' FROM n;");
  }

  // A sale at the counter, answered in full within a few seconds.
  void SellWithinSeconds() {
    const auto start = std::chrono::steady_clock::now();
    THttpResult r = Post("/api/delivery", TJson{{"cylinder_id", item_}, {"payment_method", "Cash"}});
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }

  // A download of `target`, asked again while it is refused 503 (downloads
  // whose clients left are released a moment later), for up to ten seconds.
  std::unique_ptr<TSlowDownload> StartOnceFree(const std::string& target) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      auto d = std::make_unique<TSlowDownload>(port_, target);
      if (d->Status() != 503 || std::chrono::steady_clock::now() > until) return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int item_ = 0;
};

// A client that stops reading a large report holds nothing the counter or
// the dashboard needs; when it reads on, it gets the whole document as it
// stood when the download began, its totals agreeing with its rows.
TEST_F(DocumentDownloadsTest, StalledReaderHoldsUpNeitherSalesNorDashboard) {
  SeedHistory(20000);
  size_t orders = 20000;
  for (const char* target : {"/api/report-preview?type=sales", "/api/export/csv?type=sales"}) {
    SCOPED_TRACE(target);
    const size_t at_start = orders;
    TSlowDownload stalled(port_, target);
    ASSERT_EQ(stalled.Status(), 200);
    stalled.ReadAtLeast(8192);
    SellWithinSeconds();
    ++orders;
    EXPECT_EQ(Get("/api/state").status, 200);
    const std::string body = stalled.ReadBody();
    ASSERT_NE(body, "<cut short>");
    if (std::string(target).find("csv") != std::string::npos) {
      EXPECT_EQ(Count(body, "\r\n"), at_start + 1) << "the header and the orders as the download began";
      continue;
    }
    // Counted in the text: parsing tens of megabytes would dwarf the test.
    EXPECT_NE(body.find("\"order_count\" : " + std::to_string(at_start) + ","), std::string::npos);
    EXPECT_EQ(Count(body, "{ \"id\" : "), at_start);
    EXPECT_EQ(Count(body, "<tr><td>"), at_start);
    EXPECT_EQ(body.substr(body.size() - 2), " }");
  }
}

// Clients that go away mid-download give their connections back: the cap on
// downloads at once answers 503 only while they are really running.
TEST_F(DocumentDownloadsTest, DownloadsBeyondTheCapWaitForOneToEnd) {
  SeedHistory(20000);
  std::vector<std::unique_ptr<TSlowDownload>> running;
  for (int i = 0; i < TDocumentDownloads::kMaxAtOnce; ++i) {
    running.push_back(std::make_unique<TSlowDownload>(port_, "/api/export/excel?type=sales"));
    ASSERT_EQ(running.back()->Status(), 200);
  }
  THttpResult busy = Get("/api/export/csv?type=sales");
  EXPECT_EQ(busy.status, 503);
  EXPECT_NE(busy.body.find("Too many reports and exports"), std::string::npos) << busy.body;
  SellWithinSeconds();

  running.front()->ReadAtLeast(100000);
  running.front()->Close();
  running.front() = StartOnceFree("/api/report-preview?type=sales");
  EXPECT_EQ(running.front()->Status(), 200) << "the abandoned download was never released";
  running.clear();
  SellWithinSeconds();
  for (int i = 0; i < TDocumentDownloads::kMaxAtOnce; ++i) {
    running.push_back(StartOnceFree("/api/export/csv?type=sales"));
    EXPECT_EQ(running.back()->Status(), 200) << "every abandoned download was released";
  }
}

}  // namespace
}  // namespace tovani::testing
