/*
 * A minimal HTTP/1.1 client over IPv4 loopback. RequestText builds a request asking the server to
 * close the connection. Exchange sends it on a fresh socket and reads until the close or a
 * timeout, splitting the header block from the body. DecodeChunked turns a kept chunked body into
 * plain bytes. Failures show as status 0, not as exceptions.
 */
#include "bench/harness/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovani::bench {

std::string RequestText(const std::string& method, const std::string& target, const std::string& body,
                        const std::string& content_type) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // Every POST gets both headers, even with an empty body, which then carries Content-Length: 0.
  if (method == "POST" || !body.empty())
    req += "Content-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return req + "\r\n" + body;
}

TLoopbackAnswer Exchange(int port, const std::string& request, bool keep_body, int timeout_s) {
  TLoopbackAnswer answer;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  int one = 1;
  // Sends the small request at once instead of holding it back under Nagle's algorithm.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{timeout_s, 0};
  // recv fails after timeout_s seconds of silence, which ends the read as failed.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return answer;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE; a failed send stops
    // sending, but the answer is still read.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // The header block is kept until it is complete; the body is only counted
  // unless the caller wants it.
  std::string head;
  size_t head_end = std::string::npos;
  char buf[1 << 16];
  bool failed = false;
  while (true) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) failed = true;
    if (n <= 0) break;
    if (head_end == std::string::npos) {
      head.append(buf, static_cast<size_t>(n));
      head_end = head.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        // Body bytes that came in the same read as the blank line: with 100 bytes held and the
        // blank line at 60, rest is 100 - 60 - 4 = 36.
        size_t rest = head.size() - head_end - 4;
        answer.body_bytes += rest;
        if (keep_body) answer.body.assign(head, head_end + 4, rest);
        head.resize(head_end);
      }
    } else {
      answer.body_bytes += static_cast<size_t>(n);
      if (keep_body) answer.body.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  // With no complete header block, head stays empty and status stays 0.
  if (head_end == std::string::npos) return answer;
  answer.head = std::move(head);
  // A read error or timeout keeps the head but leaves status 0.
  if (failed) return answer;
  size_t sp = answer.head.find(' ');
  // The number after the first space of the status line, so "HTTP/1.1 304 Not Modified" gives 304.
  if (sp != std::string::npos) answer.status = std::atoi(answer.head.c_str() + sp + 1);
  return answer;
}

bool DecodeChunked(std::string_view raw, std::string& body) {
  body.clear();
  size_t p = 0;
  while (p < raw.size()) {
    const size_t e = raw.find("\r\n", p);
    if (e == std::string_view::npos) return false;
    size_t len = 0;
    const std::string size_line(raw.substr(p, e - p));
    try {
      // stoul stops at a chunk extension's ';' and throws on a line with no hex digits.
      len = std::stoul(size_line, nullptr, 16);
    } catch (const std::exception&) {
      return false;
    }
    if (len == 0) return true;
    // A chunk cut short keeps the bytes that came and reports the body as incomplete.
    if (e + 2 + len > raw.size()) {
      body.append(raw.substr(e + 2));
      return false;
    }
    body.append(raw.substr(e + 2, len));
    // Steps over the chunk data and the two bytes after it, without checking that they are CRLF.
    p = e + 2 + len + 2;
  }
  // Running out of input before the zero-size chunk means the body was cut short.
  return false;
}

}  // namespace tovani::bench
