#include "http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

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

struct THttpServer::TImpl {
  MHD_Daemon* daemon = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool active = false;
  bool stopped = false;
};

namespace {

constexpr size_t kConnectionStackBytes = 2u << 20;

// Per-connection state from the first byte of the request to its answer.
struct TRequestState {
  std::string raw_uri;
  std::string body;
  bool started = false;
  bool too_large = false;
};

void* OnUri(void*, const char* uri, MHD_Connection*) {
  auto* st = new TRequestState;
  if (uri) st->raw_uri = uri;
  return st;
}

void OnCompleted(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
  delete static_cast<TRequestState*>(*con_cls);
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

}  // namespace

static MHD_Result OnRequest(void* cls, MHD_Connection* con, const char* url, const char* method,
                            const char*, const char* upload_data, size_t* upload_data_size,
                            void** con_cls) {
  auto* server = static_cast<THttpServer*>(cls);
  auto* st = static_cast<TRequestState*>(*con_cls);
  if (!st) return MHD_NO;
  if (!st->started) {
    st->started = true;
    return MHD_YES;
  }
  if (*upload_data_size > 0) {
    if (!st->too_large) {
      if (st->body.size() + *upload_data_size > server->MaxBodyBytes()) {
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
  if (st->too_large) {
    res.status = 413;
    res.content_type = "application/json; charset=utf-8";
    res.body = JsonError("The request is too large.");
    res.SetHeader("Connection", "close");
    return Queue(con, res);
  }
  THttpRequest req;
  req.method = method ? method : "";
  req.path = url ? url : "";
  size_t q = st->raw_uri.find('?');
  if (q != std::string::npos) req.query = st->raw_uri.substr(q + 1);
  MHD_get_connection_values(con, MHD_GET_ARGUMENT_KIND, CollectParam, &req);
  MHD_get_connection_values(con, MHD_HEADER_KIND, CollectHeader, &req);
  req.client_address = ClientAddress(con);
  req.body = std::move(st->body);
  try {
    server->Dispatch(req, res);
  } catch (const std::exception& e) {
    res = THttpResponse();
    res.status = 500;
    res.content_type = "application/json; charset=utf-8";
    res.body = JsonError(e.what());
    res.SetHeader("Connection", "close");
  }
  return Queue(con, res);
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
  MHD_Daemon* d = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, port_, nullptr,
      nullptr, &OnRequest, this, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_URI_LOG_CALLBACK, &OnUri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(900), MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(60),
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
  {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->daemon = d;
    impl_->active = true;
    impl_->wake.wait(lock, [&] { return impl_->stop; });
    impl_->active = false;
    impl_->daemon = nullptr;
  }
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
