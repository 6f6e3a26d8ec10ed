#include "platform/curl_http.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "base/text.h"
#include "base/version.h"
#include "platform/platform.h"

namespace tovani::platform {

namespace {

// How often a transfer in flight looks at its cancel flag.
constexpr int kCancelCheckMs = 50;
// Redirects followed in one request.
constexpr int kMaxRedirects = 50;

std::string UserAgent() { return std::string("TovaniSuite/") + kAppVersion + " (" + OsLabel() + ")"; }

size_t AppendToString(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A download's file and how much it may still take.
struct TDownloadSink {
  FILE* file;
  uint64_t written;
  uint64_t max_bytes;  // 0: no limit
};

size_t AppendToFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TDownloadSink*>(user);
  const size_t n = size * count;
  sink->written += n;
  // Short of what was given: libcurl ends the transfer as failed.
  if (sink->max_bytes > 0 && sink->written > sink->max_bytes) return 0;
  return std::fwrite(data, 1, n, sink->file);
}

// libcurl's own sockets lack close-on-exec; a child started meanwhile on
// another thread must not inherit a connection.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// One easy handle with what every transfer shares; released with its
// header list.
class TTransfer {
 public:
  TTransfer(const std::string& url, int limit_ms) : handle_(curl_easy_init()) {
    if (!handle_) return;
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    // Addresses come from settings and peers' redirects: never let one
    // reach a local file or another protocol.
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_ms));
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, UserAgent().c_str());
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(handle_, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  }
  ~TTransfer() {
    curl_slist_free_all(headers_);
    if (handle_) curl_easy_cleanup(handle_);
  }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  CURL* Handle() const { return handle_; }
  void AddHeader(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }

  // Runs the transfer to its end, or until *cancel turns true. True when it
  // completed; otherwise Error() tells why.
  bool Run(const std::atomic<bool>* cancel) {
    if (headers_) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    // The multi interface lets the wait wake up often enough to see the
    // cancel flag; a plain perform may sit a whole second in an idle wait.
    CURLM* multi = curl_multi_init();
    if (!multi) return Fail("cannot start an HTTP transfer");
    curl_multi_add_handle(multi, handle_);
    CURLcode code = CURLE_OK;
    bool cancelled = false;
    while (true) {
      if (cancel && cancel->load()) {
        cancelled = true;
        break;
      }
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_OUT_OF_MEMORY;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
          if (msg->msg == CURLMSG_DONE) code = msg->data.result;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, kCancelCheckMs, nullptr);
    }
    curl_multi_remove_handle(multi, handle_);
    curl_multi_cleanup(multi);
    if (cancelled) return Fail("The request was cancelled.");
    if (code != CURLE_OK) return Fail(error_[0] ? error_ : curl_easy_strerror(code));
    return true;
  }
  const std::string& Error() const { return failure_; }

 private:
  bool Fail(std::string why) {
    failure_ = std::move(why);
    return false;
  }

  CURL* handle_;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  std::string failure_;
};

bool HoldsLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A line break in a header or the method would let text from a setting
// add header lines or whole requests of its own.
bool SafeToSend(const std::string& method, const THttpCall& call) {
  if (method.empty()) return false;
  for (char c : method)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  if (HoldsLineBreak(call.accept) || HoldsLineBreak(call.content_type)) return false;
  for (const auto& line : call.headers)
    if (HoldsLineBreak(line)) return false;
  return true;
}

}  // namespace

void InitOutboundHttp() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// scheme://host:port of a URL, the port spelled out; empty when it does
// not parse.
std::string OriginOf(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string origin;
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
    origin = AsciiLower(std::string(scheme) + "://" + host + ":" + port);
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(u);
  return origin;
}

// One exchange with `url`; `next` gets the address a redirect names when
// `follow` is off (libcurl follows it itself otherwise).
THttpReply RequestOnce(const THttpCall& call, const std::string& method, const std::string& url, bool follow,
                       int limit_ms, std::string& next);

}  // namespace

THttpReply CurlRequest(const THttpCall& call, int limit_ms) {
  InitOutboundHttp();
  std::string method = AsciiUpper(Trim(call.method));
  if (method.empty()) method = "GET";
  if (!SafeToSend(method, call)) {
    THttpReply reply;
    reply.body = "The request holds a line break or an invalid method.";
    return reply;
  }
  // Headers of the call's own carry keys and tokens: they must never reach
  // another host, so such a call follows a redirect only within its origin
  // and answers a redirect elsewhere as it came.
  if (call.headers.empty()) {
    std::string unused;
    return RequestOnce(call, method, call.url, true, limit_ms, unused);
  }
  const std::string origin = OriginOf(call.url);
  std::string url = call.url;
  for (int hop = 0;; ++hop) {
    std::string next;
    THttpReply reply = RequestOnce(call, method, url, false, limit_ms, next);
    if (next.empty() || hop >= kMaxRedirects || origin.empty() || OriginOf(next) != origin) return reply;
    url = next;
    // As libcurl does: after 301, 302 and 303 a POST goes on as a GET.
    if (method == "POST" && reply.status >= 301 && reply.status <= 303) method = "GET";
  }
}

namespace {

THttpReply RequestOnce(const THttpCall& call, const std::string& method, const std::string& url, bool follow,
                       int limit_ms, std::string& next) {
  THttpReply reply;
  TTransfer transfer(url, limit_ms);
  CURL* h = transfer.Handle();
  if (!h) {
    reply.body = "cannot start an HTTP transfer";
    return reply;
  }
  if (!follow) curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (!call.accept.empty()) transfer.AddHeader("Accept: " + call.accept);
  for (const auto& line : call.headers)
    if (!Trim(line).empty()) transfer.AddHeader(line);
  if (method != "GET" && !call.body.empty()) {
    if (!call.content_type.empty()) transfer.AddHeader("Content-Type: " + call.content_type);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.data());
  }
  if (method == "HEAD")
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (method != "GET")
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  std::string body;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

  if (!transfer.Run(call.cancel)) {
    reply.body = transfer.Error();
    return reply;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.body = Trim(body);
  reply.ok = !reply.body.empty() || reply.status > 0;
  char* location = nullptr;
  if (!follow && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) next = location;
  return reply;
}

}  // namespace

bool CurlDownload(const std::string& url, const std::string& target, const std::atomic<bool>* cancel,
                  int limit_ms, uint64_t max_bytes) {
  InitOutboundHttp();
  const std::string scratch = target + ".part";
  FILE* file = std::fopen(scratch.c_str(), "wbe");  // "e": close-on-exec
  if (!file) return false;
  bool ok = false;
  {
    TTransfer transfer(url, limit_ms);
    if (CURL* h = transfer.Handle()) {
      curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
      TDownloadSink sink{file, 0, max_bytes};
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToFile);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
      if (max_bytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
      ok = transfer.Run(cancel);
    }
  }
  if (std::fclose(file) != 0) ok = false;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(scratch, target, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(scratch, ec);
  return ok && std::filesystem::exists(target, ec);
}

}  // namespace tovani::platform
