#include "http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <new>
#include <thread>
#include <mutex>
#include <stdexcept>

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"

namespace tovani {

std::string THttpRequest::Param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string THttpRequest::Header(const std::string& name) const {
  auto it = headers.find(AsciiLower(name));
  return it == headers.end() ? std::string() : it->second;
}

void THttpResponse::SetHeader(const std::string& name, const std::string& value) {
  for (auto& h : headers)
    if (h.first == name) {
      h.second = value;
      return;
    }
  headers.emplace_back(name, value);
}

size_t THttpServer::BodyLimitFor(const std::string& path) const {
  auto it = large_bodies_.find(path);
  return it == large_bodies_.end() ? max_body_ : it->second;
}

struct THttpServer::TImpl {
  MHD_Daemon* daemon = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool active = false;
  bool stopped = false;

  std::atomic<bool> large_busy{false};  // a large-body request is in progress

  // Connections still sending their request headers, watched so that a
  // client dribbling them cannot hold a connection for long.
  struct TWatch {
    int fd = -1;
    int64_t deadline_ms = 0;
  };
  std::mutex watch_mutex;
  std::condition_variable watch_wake;
  std::map<MHD_Connection*, TWatch> watched;
  bool watch_stop = false;
  std::thread watchdog;
  unsigned header_deadline_s = 10;
};

namespace {

constexpr size_t kConnectionStackBytes = 2u << 20;

// Per-connection state from the first byte of the request to its answer.
struct TRequestState {
  std::string raw_uri;
  std::string body;
  size_t body_limit = 0;
  bool started = false;
  bool too_large = false;
  bool busy = false;  // a large upload while another is in progress
  bool out_of_memory = false;  // the body could not be kept: answered 503 once it is in
  bool holds_large_slot = false;  // released once the handler is done
  THttpServer::TImpl* impl = nullptr;
  int spool_fd = -1;        // the large body's file while it comes in
  std::string spool_path;   // removed when the request is done
  size_t spooled = 0;

  void ReleaseLargeSlot() {
    if (!holds_large_slot) return;
    holds_large_slot = false;
    impl->large_busy = false;
  }
  void DropSpool() {
    if (spool_fd >= 0) close(spool_fd);
    spool_fd = -1;
    if (!spool_path.empty()) unlink(spool_path.c_str());
    spool_path.clear();
  }
  ~TRequestState() { DropSpool(); }
};

// A new owner-only file for a large body in `folder`; -1 when none can be made.
int OpenSpool(const std::string& folder, std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "upload_" + RandomHex(8) + ".part";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) path.clear();
      return fd;
    }
  }
  path.clear();
  return -1;
}

// Appends to the spool file; false when the disk takes no more.
bool WriteSpool(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Closes the reading side of every watched connection past its deadline;
// its thread then sees the end of the stream and lets the connection go.
void RunWatchdog(THttpServer::TImpl* impl) {
  std::unique_lock<std::mutex> lock(impl->watch_mutex);
  while (!impl->watch_stop) {
    impl->watch_wake.wait_for(lock, std::chrono::milliseconds(500));
    int64_t now = NowMs();
    for (auto it = impl->watched.begin(); it != impl->watched.end();) {
      if (now < it->second.deadline_ms) {
        ++it;
        continue;
      }
      // The descriptor is still open: the close notice removes the entry
      // under this lock before the server closes it.
      shutdown(it->second.fd, SHUT_RDWR);
      it = impl->watched.erase(it);
    }
  }
}

void OnConnection(void* cls, MHD_Connection* con, void**, MHD_ConnectionNotificationCode code) {
  auto* impl = static_cast<THttpServer::TImpl*>(cls);
  std::lock_guard<std::mutex> lock(impl->watch_mutex);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    impl->watched.erase(con);
    return;
  }
  const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info) impl->watched[con] = {info->connect_fd, NowMs() + int64_t{impl->header_deadline_s} * 1000};
}

void HeadersDone(THttpServer::TImpl* impl, MHD_Connection* con) {
  std::lock_guard<std::mutex> lock(impl->watch_mutex);
  impl->watched.erase(con);
}

THttpResponse JsonAnswer(int status, std::string_view message) {
  THttpResponse res;
  res.status = status;
  res.content_type = "application/json; charset=utf-8";
  res.body = JsonError(message);
  res.SetHeader("Connection", "close");
  return res;
}

// Fixed text, sent from static memory: it must go out when no memory is left.
constexpr char kOutOfMemory[] =
    "{\"ok\":false,\"error\":\"The engine is short of memory for this request. Please try again in a moment.\"}";

void* OnUri(void*, const char* uri, MHD_Connection*) {
  // Nothing may escape into the C library: without memory for the state
  // the request is answered 503 (OnRequest).
  try {
    auto* st = new TRequestState;
    if (uri) st->raw_uri = uri;
    return st;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void OnCompleted(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
  auto* st = static_cast<TRequestState*>(*con_cls);
  if (st) st->ReleaseLargeSlot();
  delete st;
  *con_cls = nullptr;
}

MHD_Result CollectParam(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* req = static_cast<THttpRequest*>(cls);
  req->params.emplace(key ? key : "", value ? value : "");
  return MHD_YES;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* req = static_cast<THttpRequest*>(cls);
  req->headers.emplace(AsciiLower(key ? key : ""), value ? value : "");
  return MHD_YES;
}

std::string ClientAddress(MHD_Connection* con) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
  return text;
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// A body source being sent: the piece in hand and how much of it has gone.
struct TStreamPump {
  std::shared_ptr<THttpBodySource> source;
  std::string piece;
  size_t sent = 0;
  bool last = false;  // `piece` is the body's last
};

// How much the server asks of the source at a time.
constexpr size_t kStreamBlockBytes = 64u << 10;

ssize_t ReadStream(void* cls, uint64_t, char* buf, size_t max) {
  auto* pump = static_cast<TStreamPump*>(cls);
  while (pump->sent == pump->piece.size()) {
    if (pump->last) return MHD_CONTENT_READER_END_OF_STREAM;
    pump->sent = 0;
    pump->piece.clear();
    // Nothing may escape into the C library; a failure mid-way can only
    // cut the body short, which chunked encoding lets the client see.
    try {
      pump->last = !pump->source->Next(pump->piece);
    } catch (...) {
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }
  const size_t n = std::min(max, pump->piece.size() - pump->sent);
  std::memcpy(buf, pump->piece.data() + pump->sent, n);
  pump->sent += n;
  return static_cast<ssize_t>(n);
}

// Called once the response is done with, however it ended.
void FreeStream(void* cls) { delete static_cast<TStreamPump*>(cls); }

MHD_Result Queue(MHD_Connection* con, THttpResponse& res) {
  MHD_Response* r = nullptr;
  if (!res.file_path.empty()) {
    int fd = open(res.file_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sb {};
    if (fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
      // libmicrohttpd sends the file from the descriptor and closes it when
      // the response is done: the file is never read whole into memory.
      r = MHD_create_response_from_fd(static_cast<size_t>(sb.st_size), fd);
    } else if (fd >= 0) {
      close(fd);
    }
    if (!r) {
      THttpResponse missing;
      missing.status = 404;
      missing.body = "Not found";
      return Queue(con, missing);
    }
  } else if (res.stream) {
    auto* pump = new TStreamPump{std::move(res.stream), {}, 0, false};
    r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlockBytes, ReadStream, pump, FreeStream);
    if (!r) delete pump;
  } else {
    // The body is handed over, not copied: documents and exports run to
    // megabytes. The response frees it when it has been sent.
    auto* body = new std::string(std::move(res.body));
    r = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), FreeBody, body);
    if (!r) delete body;
  }
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE,
                          res.content_type.empty() ? "text/html" : res.content_type.c_str());
  for (const auto& [name, value] : res.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
  MHD_Result ok = MHD_queue_response(con, static_cast<unsigned>(res.status), r);
  MHD_destroy_response(r);
  return ok;
}

MHD_Result QueueOutOfMemory(MHD_Connection* con) {
  MHD_Response* r =
      MHD_create_response_from_buffer(sizeof kOutOfMemory - 1, const_cast<char*>(kOutOfMemory), MHD_RESPMEM_PERSISTENT);
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json; charset=utf-8");
  MHD_add_response_header(r, "Connection", "close");
  MHD_Result ok = MHD_queue_response(con, 503, r);
  MHD_destroy_response(r);
  return ok;
}

// The first call, once the headers are in: the deadline for them is over,
// and the body's limit is known. A refused body is still read and dropped,
// so that the client sending it gets to read the answer.
MHD_Result StartRequest(THttpServer* server, MHD_Connection* con, const char* url, TRequestState* st) {
  st->started = true;
  st->impl = &server->Impl();
  HeadersDone(st->impl, con);
  const std::string path = url ? url : "";
  st->body_limit = server->BodyLimitFor(path);
  if (server->IsLargeBodyPath(path)) {
    st->busy = st->impl->large_busy.exchange(true);
    st->holds_large_slot = !st->busy;
    if (st->holds_large_slot && !server->SpoolFolder().empty()) {
      st->spool_fd = OpenSpool(server->SpoolFolder(), st->spool_path);
      if (st->spool_fd < 0) st->out_of_memory = true;
    }
  }
  return MHD_YES;
}

MHD_Result HandleRequest(THttpServer* server, MHD_Connection* con, const char* url, const char* method,
                         const char* upload_data, size_t* upload_data_size, TRequestState* st) {
  if (!st->started) return StartRequest(server, con, url, st);
  if (*upload_data_size > 0) {
    if (st->spool_fd >= 0 && !st->too_large) {
      st->spooled += *upload_data_size;
      if (st->spooled > st->body_limit) {
        st->too_large = true;
        st->DropSpool();
      } else if (!WriteSpool(st->spool_fd, upload_data, *upload_data_size)) {
        st->out_of_memory = true;
        st->DropSpool();
      }
    } else if (!st->too_large && !st->busy && !st->out_of_memory) {
      if (st->body.size() + *upload_data_size > st->body_limit) {
        st->too_large = true;
        st->body.clear();
        st->body.shrink_to_fit();
      } else {
        st->body.append(upload_data, *upload_data_size);
      }
    }
    *upload_data_size = 0;
    return MHD_YES;
  }

  THttpResponse res;
  if (st->too_large || st->busy || st->out_of_memory) st->ReleaseLargeSlot();
  if (st->too_large) {
    res = JsonAnswer(413, "The request is too large.");
    return Queue(con, res);
  }
  if (st->busy) {
    res = JsonAnswer(503, "Another file is being received. Please try again when it has finished.");
    return Queue(con, res);
  }
  if (st->out_of_memory) return QueueOutOfMemory(con);
  THttpRequest req;
  req.method = method ? method : "";
  req.path = url ? url : "";
  size_t q = st->raw_uri.find('?');
  if (q != std::string::npos) req.query = st->raw_uri.substr(q + 1);
  MHD_get_connection_values(con, MHD_GET_ARGUMENT_KIND, CollectParam, &req);
  MHD_get_connection_values(con, MHD_HEADER_KIND, CollectHeader, &req);
  req.client_address = ClientAddress(con);
  req.body = std::move(st->body);
  if (st->spool_fd >= 0) {
    close(st->spool_fd);
    st->spool_fd = -1;
    req.body_file = st->spool_path;
  }
  try {
    server->Dispatch(req, res);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    res = JsonAnswer(500, e.what());
  }
  // The next large body may come as soon as this answer is read: the slot
  // is free before the answer goes out, not when the connection closes.
  st->DropSpool();
  st->ReleaseLargeSlot();
  return Queue(con, res);
}

}  // namespace

static MHD_Result OnRequest(void* cls, MHD_Connection* con, const char* url, const char* method,
                            const char*, const char* upload_data, size_t* upload_data_size,
                            void** con_cls) {
  auto* st = static_cast<TRequestState*>(*con_cls);
  if (!st) return QueueOutOfMemory(con);
  // Nothing may escape into the C library. An allocation that fails inside
  // a request ends that request with 503; the engine keeps serving.
  // The last call: the whole request is in and the answer is due.
  const bool answering = st->started && *upload_data_size == 0;
  try {
    return HandleRequest(static_cast<THttpServer*>(cls), con, url, method, upload_data, upload_data_size, st);
  } catch (const std::bad_alloc&) {
    st->body.clear();
    st->body.shrink_to_fit();
    if (!answering) {
      // The rest of the body is read and dropped, and the answer goes out
      // once it is in. Answered now, the server would close with the
      // client still sending, and the client would see its connection
      // reset instead of the answer.
      st->started = true;
      st->out_of_memory = true;
      *upload_data_size = 0;
      return MHD_YES;
    }
    return QueueOutOfMemory(con);
  } catch (...) {
    return MHD_NO;
  }
}

THttpServer::THttpServer(THttpHandler handler) : handler_(std::move(handler)), impl_(std::make_unique<TImpl>()) {}

THttpServer::~THttpServer() { Deactivate(); }

void THttpServer::Dispatch(const THttpRequest& req, THttpResponse& res) { handler_(req, res); }

void THttpServer::Activate() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  if (inet_pton(AF_INET, bind_address_.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("Cannot listen on address " + bind_address_);
  impl_->header_deadline_s = header_deadline_s_;
  MHD_Daemon* d = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, port_, nullptr,
      nullptr, &OnRequest, this, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_URI_LOG_CALLBACK, &OnUri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &OnConnection,
      impl_.get(), MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(900), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      per_address_, MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(60),
      // Every connection has a thread of its own. With the default 8 MiB
      // stacks, the C library keeps only a handful of finished stacks for
      // reuse, and under a steady stream of requests most of the time went
      // into mapping and unmapping fresh ones. 2 MiB is ample for the
      // handlers (nothing in them recurses on input) and lets the cache
      // hold a stack for each of a busy depot's connections.
      MHD_OPTION_THREAD_STACK_SIZE, static_cast<size_t>(kConnectionStackBytes),
      // No MHD_OPTION_LISTENING_ADDRESS_REUSE: its "off" value also drops
      // SO_REUSEADDR, and then a restarted engine cannot bind its own port
      // while the closed connections of the last run sit in TIME_WAIT.
      // Plain SO_REUSEADDR (the default) still refuses a second listener.
      MHD_OPTION_END);
  if (!d) throw std::runtime_error("Cannot listen on port " + std::to_string(port_));
  if (const MHD_DaemonInfo* info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT)) port_ = info->port;
  impl_->watch_stop = false;
  impl_->watchdog = std::thread(RunWatchdog, impl_.get());
  {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->daemon = d;
    impl_->active = true;
    impl_->wake.wait(lock, [&] { return impl_->stop; });
    impl_->active = false;
    impl_->daemon = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->watch_mutex);
    impl_->watch_stop = true;
    impl_->watch_wake.notify_all();
  }
  impl_->watchdog.join();
  MHD_stop_daemon(d);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stopped = true;
  impl_->wake.notify_all();
}

void THttpServer::Deactivate() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->stop = true;  // also stops an Activate that has not bound yet
  impl_->wake.notify_all();
  // Wait until the listening socket is closed and Activate is on its way out.
  if (impl_->active) impl_->wake.wait(lock, [&] { return impl_->stopped; });
}

bool THttpServer::Active() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->active;
}

}  // namespace tovani
