#include "suite/integrations/modem.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "base/utf8.h"

namespace tovani {
namespace {

using TClockPoint = std::chrono::steady_clock::time_point;

constexpr int kProbeTimeoutMs = 500;
constexpr int kSendTimeoutMs = 3000;
constexpr int kSendLimitMs = 9000;

int MsUntil(TClockPoint deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

TClockPoint MsFromNow(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// One line of a modem's answer that is a final error result.
bool IsErrorLine(const std::string& line) {
  return line == "ERROR" || StartsWith(line, "+CMS ERROR") || StartsWith(line, "+CME ERROR");
}

// The lines of `text` (split at CR and LF), trimmed, blank ones dropped.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool HasErrorLine(std::string_view text) {
  for (const std::string& line : Lines(text))
    if (IsErrorLine(line)) return true;
  return false;
}

// The modem gave its final result (OK or an error) to the command whose
// answer starts at `from`.
bool FinalResultAfter(const std::string& reply, size_t from) {
  for (const std::string& line : Lines(std::string_view(reply).substr(std::min(from, reply.size()))))
    if (line == "OK" || IsErrorLine(line)) return true;
  return false;
}

// One exchange at a time per port: two sends interleaving their AT
// commands on one modem would garble both messages.
std::mutex& PortLock(const std::string& port) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(guard);
  auto& lock = locks[port];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

// A serial port open in raw mode at 115200 baud, 8 data bits, no parity,
// one stop bit, no flow control.
class TSerialPort {
 public:
  explicit TSerialPort(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    if (!isatty(fd_) || tcgetattr(fd_, &tio) != 0) {
      Close();
      return;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
      Close();
      return;
    }
    // Whatever an earlier exchange left unread is not this one's answer.
    tcflush(fd_, TCIOFLUSH);
  }
  ~TSerialPort() { Close(); }
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Writes all of `bytes`, waiting at most `timeout_ms` for the port to
  // take each piece.
  bool Write(std::string_view bytes, int timeout_ms) {
    while (!bytes.empty()) {
      pollfd p{fd_, POLLOUT, 0};
      int ready = ::poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (p.revents & (POLLERR | POLLNVAL))) return false;
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Appends what arrives to `reply` for up to `wait_ms` (never past
  // `deadline`), returning early once `done(reply)` holds.
  template <class Done>
  void ReadFor(int wait_ms, TClockPoint deadline, std::string& reply, Done&& done) {
    const TClockPoint until = std::min(MsFromNow(wait_ms), deadline);
    char buf[512];
    while (!done(reply)) {
      int left = MsUntil(until);
      if (left <= 0) return;
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, left);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;
      if (ready == 0) continue;
      if (!(p.revents & POLLIN)) {
        // The far side hung up or errored: wait out the time, nothing more comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
        continue;
      }
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) reply.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

TModemInfo ProbeOne(const std::string& port, bool& opened) {
  TModemInfo info{"Serial / USB GSM Modem (" + port + ")", port, "", "Ready"};
  opened = false;
  std::unique_lock<std::mutex> busy(PortLock(port), std::try_to_lock);
  if (!busy.owns_lock()) {
    // A send is using the modem right now: listed, not asked.
    opened = true;
    return info;
  }
  TSerialPort serial(port);
  if (!serial.IsOpen()) return info;
  opened = true;
  const TClockPoint deadline = MsFromNow(4 * kProbeTimeoutMs);
  auto answered = [](size_t from) { return [from](const std::string& r) { return FinalResultAfter(r, from); }; };
  std::string r1, r2;
  if (serial.Write("AT+GMM\r\n", kProbeTimeoutMs)) serial.ReadFor(180, deadline, r1, answered(0));
  if (serial.Write("AT+CGSN\r\n", kProbeTimeoutMs)) serial.ReadFor(220, deadline, r2, answered(0));
  // A port that opens but gives no final result to either command is a
  // serial line with no modem behind it: not listed as a ready modem.
  if (!FinalResultAfter(r1, 0) && !FinalResultAfter(r2, 0)) {
    opened = false;
    return info;
  }

  size_t run = 0;
  for (size_t i = 0; i < r2.size(); ++i) {
    run = (r2[i] >= '0' && r2[i] <= '9') ? run + 1 : 0;
    if (run == 15) {
      info.imei = r2.substr(i - 14, 15);
      break;
    }
  }
  if (!Trim(r1).empty() && !Contains(r1, "ERROR")) {
    std::string model = r1;
    for (const char* noise : {"AT+GMM", "OK", "\r", "\n"}) model = ReplaceAll(model, noise, "");
    model = Trim(model);
    if (!model.empty()) info.model = model;
  }
  return info;
}

}  // namespace

std::vector<std::string> SerialPortCandidates() {
  std::vector<std::string> ports;
  for (const char* pattern : {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"}) {
    glob_t found{};
    if (::glob(pattern, 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) ports.emplace_back(found.gl_pathv[i]);
    globfree(&found);
  }
  return ports;
}

std::vector<TModemInfo> ProbeModems(const std::vector<std::string>& ports) {
  struct TSlot {
    TModemInfo info;
    bool opened = false;
  };
  std::vector<TSlot> slots(ports.size());
  std::vector<std::thread> probes;
  probes.reserve(ports.size());
  // In parallel: a machine has dozens of ttyS entries, each worth a
  // time-out when something is behind it.
  for (size_t i = 0; i < ports.size(); ++i)
    probes.emplace_back([&slots, &ports, i] { slots[i].info = ProbeOne(ports[i], slots[i].opened); });
  for (std::thread& t : probes) t.join();
  std::vector<TModemInfo> modems;
  for (TSlot& slot : slots)
    if (slot.opened) modems.push_back(std::move(slot.info));
  return modems;
}

bool IsSerialDevicePath(const std::string& port) {
  if (!StartsWith(port, "/dev/")) return false;
  char* real = ::realpath(port.c_str(), nullptr);
  if (!real) return false;
  const std::string resolved = real;
  std::free(real);
  struct stat st {};
  return StartsWith(resolved, "/dev/") && ::stat(resolved.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string ModemSafeText(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  bool gap = false;  // a line break or tab waits to be written as one blank
  size_t i = 0;
  while (i < message.size()) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    const size_t length = Utf8SequenceLength(message, i);
    // A C1 control is U+0080 to U+009F: 0xC2 and a second byte up to 0x9F.
    const unsigned char c1 = c == 0xC2 && length == 2 ? static_cast<unsigned char>(message[i + 1]) : 0;
    if (length == 1 && c >= 0x20 && c != 0x7F) {
      if (gap && !out.empty() && out.back() != ' ' && c != ' ') out += ' ';
      gap = false;
      out += static_cast<char>(c);
      ++i;
    } else if (length > 1 && !(c1 >= 0x80 && c1 <= 0x9F)) {
      if (gap && !out.empty() && out.back() != ' ') out += ' ';
      gap = false;
      out.append(message.substr(i, length));
      i += length;
    } else if ((c == 0x1B && i + 1 < message.size() && message[i + 1] == '[') || c1 == 0x9B) {
      // A control sequence (ESC [ or CSI, parameters, one final byte) goes
      // whole, so no "[31m" is left in the text.
      i += 2;
      while (i < message.size() && message[i] >= 0x20 && message[i] <= 0x3F) ++i;
      if (i < message.size() && message[i] >= 0x40 && message[i] <= 0x7E) ++i;
    } else {
      if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c1 == 0x85) gap = true;
      i += length == 0 ? 1 : length;
    }
  }
  return out;
}

bool ModemSendSms(const std::string& port, const std::string& number, std::string_view message) {
  const std::string digits = number.size() > 0 && number[0] == '+' ? number.substr(1) : number;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (!IsSerialDevicePath(port)) return false;
  std::lock_guard<std::mutex> exclusive(PortLock(port));
  const TClockPoint deadline = MsFromNow(kSendLimitMs);
  TSerialPort serial(port);
  if (!serial.IsOpen()) return false;

  std::string reply;
  size_t from = 0;
  auto answered = [&from](const std::string& r) { return FinalResultAfter(r, from); };
  if (!serial.Write("AT+CMGF=1\r", kSendTimeoutMs)) return false;
  serial.ReadFor(300, deadline, reply, answered);

  from = reply.size();
  if (!serial.Write("AT+CMGS=\"" + number + "\"\r", kSendTimeoutMs)) return false;
  serial.ReadFor(350, deadline, reply, [&from](const std::string& r) {
    return r.find('>', from) != std::string::npos || HasErrorLine(std::string_view(r).substr(from));
  });

  // Refused: the modem is back in command mode, where the message's lines
  // would run as commands.
  if (HasErrorLine(std::string_view(reply).substr(from))) return false;
  from = reply.size();
  if (!serial.Write(ModemSafeText(message) + '\x1A', kSendTimeoutMs)) return false;
  serial.ReadFor(1500, deadline, reply, answered);
  // Silence is not success: no modem answered on this port.
  return !Trim(reply).empty() && !HasErrorLine(reply);
}

}  // namespace tovani
