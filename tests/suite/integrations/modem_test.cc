// The GSM modem against a pseudo-terminal with a small fake modem on its
// far side answering AT commands: the scan's probe, and SMS through the
// "modem" channel of POST /api/tovani/sms/send.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine_fixture.h"
#include "suite/integrations/modem.h"

namespace tovani {
namespace {

using testing::THttpResult;

// A modem in text mode on the master side of a pseudo-terminal. It echoes
// each command as a real modem does, answers AT+CMGF, AT+CMGS (with the
// "> " prompt, then +CMGS and OK after Ctrl-Z), AT+GMM and AT+CGSN, and
// ERROR to anything else or to a number it is told to refuse.
class TFakeModem {
 public:
  TFakeModem() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
    port_ = ptsname(master_);
    // Held open so the master never sees a hang-up between two sends.
    hold_ = open(port_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    tcgetattr(hold_, &tio);
    cfmakeraw(&tio);
    tcsetattr(hold_, TCSANOW, &tio);
    thread_ = std::thread([this] { Run(); });
  }
  ~TFakeModem() {
    stop_ = true;
    thread_.join();
    close(hold_);
    close(master_);
  }

  const std::string& Port() const { return port_; }
  void Refuse(const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    refused_.insert(number);
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  // Forgets the commands so far (a scan's probe).
  void ClearCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
  }
  // (number, text) of every message taken.
  std::vector<std::pair<std::string, std::string>> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  void Run() {
    char buf[256];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) Feed(buf[i]);
    }
  }
  void Reply(const std::string& text) {
    if (write(master_, text.data(), text.size()) < 0) ADD_FAILURE() << "fake modem cannot answer";
  }
  void Feed(char c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text_mode_) {
      if (c == 26) {
        messages_.emplace_back(number_, text_);
        text_mode_ = false;
        Reply(text_ + "\r\n+CMGS: 7\r\n\r\nOK\r\n");
      } else if (c == 27) {
        text_mode_ = false;
        Reply("\r\nOK\r\n");
      } else {
        text_ += c;
      }
      return;
    }
    if (c == 26 || c == 27) {
      line_.clear();
    } else if (c == '\r' || c == '\n') {
      if (!line_.empty()) Command(line_);
      line_.clear();
    } else {
      line_ += c;
    }
  }
  void Command(const std::string& line) {
    commands_.push_back(line);
    Reply(line + "\r");
    const std::string cmgs = "AT+CMGS=\"";
    if (line == "AT+CMGF=1") {
      Reply("\r\nOK\r\n");
    } else if (line.rfind(cmgs, 0) == 0 && line.back() == '"') {
      number_ = line.substr(cmgs.size(), line.size() - cmgs.size() - 1);
      if (refused_.count(number_)) {
        Reply("\r\nERROR\r\n");
      } else {
        text_mode_ = true;
        text_.clear();
        Reply("\r\n> ");
      }
    } else if (line == "AT+GMM") {
      Reply("\r\nSIM800 R14.18\r\n\r\nOK\r\n");
    } else if (line == "AT+CGSN") {
      Reply("\r\n865067021234567\r\n\r\nOK\r\n");
    } else {
      Reply("\r\nERROR\r\n");
    }
  }

  int master_ = -1;
  int hold_ = -1;
  std::string port_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<std::string> refused_;                               // guarded by mutex_
  std::vector<std::string> commands_;                           // guarded by mutex_
  std::vector<std::pair<std::string, std::string>> messages_;  // guarded by mutex_
  std::string line_, number_, text_;
  bool text_mode_ = false;
};

TEST(ModemProbeTest, FindsModelAndImeiAndSkipsWhatIsNoModem) {
  TFakeModem modem;
  // A terminal with nothing behind it, as a board's /dev/ttyS0 is.
  int silent = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(grantpt(silent), 0);
  ASSERT_EQ(unlockpt(silent), 0);
  std::vector<TModemInfo> found = ProbeModems({"/dev/null", ptsname(silent), modem.Port(), "/dev/ttyUSB-none"});
  close(silent);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].model, "SIM800 R14.18");
  EXPECT_EQ(found[0].port, modem.Port());
  EXPECT_EQ(found[0].imei, "865067021234567");
  EXPECT_EQ(found[0].status, "Ready");
  EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"AT+GMM", "AT+CGSN"}));
}

TEST(ModemProbeTest, PortMustBeACharacterDeviceUnderDev) {
  TFakeModem modem;
  EXPECT_TRUE(IsSerialDevicePath(modem.Port()));
  EXPECT_TRUE(IsSerialDevicePath("/dev/null"));
  for (const char* port : {"COM3", "/etc/passwd", "/dev/../etc/passwd", "/dev", "/dev/no-such-tty", ""})
    EXPECT_FALSE(IsSerialDevicePath(port)) << port;
}

// No control character reaches the modem, whatever its form, and the text
// stays readable: UTF-8 whose bytes look like C1 codes is kept.
TEST(ModemProbeTest, SafeTextHasNoControlCharacters) {
  struct TCase {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"Ctrl-Z and ESC", std::string("a\x1A" "b\x1B" "c'd", 7), "abc'd"},
      {"BEL and NUL", std::string("ring\x07 now\x00!", 11), "ring now!"},
      {"CSI sequences whole", "\x1B[2J\x1B[31mRED\x1B[0m", "RED"},
      {"the C1 CSI", "a\xC2\x9B" "2Jb", "ab"},
      {"other C1 codes and DEL", "x\xC2\x80y\xC2\x9Fz\x7F", "xyz"},
      {"line breaks and tabs as one blank", "Line 1\r\nLine 2\tend\xC2\x85last\n", "Line 1 Line 2 end last"},
      {"no doubled blank", "a\r\n b", "a b"},
      {"UTF-8 kept", "Caf\xC3\xA9 \xE2\x80\x94 KSh \xE2\x82\xAC \xF0\x9F\x9A\x9A", "Caf\xC3\xA9 \xE2\x80\x94 KSh \xE2\x82\xAC \xF0\x9F\x9A\x9A"},
      {"bytes that are not UTF-8", "a\x9B" "b\xC2" "c\xE2\x80", "abc"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ModemSafeText(c.in), c.out) << c.what;
}

// The engine's modem is the pseudo-terminal, found by a scan of it alone
// and saved as the settings screen does.
class ModemSendTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override {
    env_.SetVar("TOVANI_SERIAL_PORTS", modem_.Port());
    StartServer();
    ASSERT_EQ(Scan(), 1u);
    ASSERT_EQ(Post("/api/tovani/integrations", TJson{{"modemPort", modem_.Port()}}.dump()).status, 200);
    modem_.ClearCommands();
  }
  // The number of modems the scan found.
  size_t Scan() {
    THttpResult r = Post("/api/tovani/hardware/scan", "");
    EXPECT_EQ(r.status, 200) << r.body;
    return TJson::parse(r.body)["modems"].size();
  }
  THttpResult Send(const std::string& recipient, const std::string& message) {
    TJson body{{"channel", "modem"}, {"recipient", recipient}, {"message", message}};
    return Post("/api/tovani/sms/send", body.dump());
  }

  TFakeModem modem_;
};

TEST_F(ModemSendTest, ApostropheReachesTheModemIntact) {
  THttpResult r = Send("0712345678", "Tom's 13kg refill is ready");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"ok\":true,\"channel\":\"modem\",\"sentCount\":1,\"totalCount\":1,\"message\":\"1 of 1 "
                    "message(s) sent through the GSM modem on " + modem_.Port() + ".\"}");
  EXPECT_EQ(modem_.Messages(),
            (std::vector<std::pair<std::string, std::string>>{{"+254712345678", "Tom's 13kg refill is ready"}}));
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"AT+CMGF=1", "AT+CMGS=\"+254712345678\""}));
  TJson log = TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_sms_log.json"));
  EXPECT_EQ(WriteJsonCompact(log[0]), "{\"createdAt\":\"2025-03-07 14:05:09\",\"channel\":\"GSM Modem (" +
                                          modem_.Port() +
                                          ")\",\"recipients\":1,\"status\":\"Sent\",\"summary\":\"1 of 1 message(s) "
                                          "sent\"}");
}

// Ctrl-Z would end the message early and let the rest run as commands;
// ESC would cancel it; BEL and CSI would reach whatever terminal is on the
// port. None of them reaches the modem.
TEST_F(ModemSendTest, ControlCharactersNeverReachTheModem) {
  THttpResult r = Send("0712345678", "Paid\x1A" "AT+CFUN=0\r\x1B" "done \x07\x1B[2J\xC2\x9B" "1mKSh 1,900");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(modem_.Messages(),
            (std::vector<std::pair<std::string, std::string>>{{"+254712345678", "PaidAT+CFUN=0 done KSh 1,900"}}));
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"AT+CMGF=1", "AT+CMGS=\"+254712345678\""}));
}

// The port is the one the last scan found and the settings chose; a port
// in the request is never used.
TEST_F(ModemSendTest, OnlyTheScannedStoredPortIsUsed) {
  TFakeModem other;
  TJson body{{"channel", "modem"}, {"modemPort", other.Port()}, {"recipient", "0712345678"}, {"message", "hi"}};
  THttpResult r = Post("/api/tovani/sms/send", body.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(modem_.Messages().size(), 1u);
  EXPECT_TRUE(other.Messages().empty());
  EXPECT_TRUE(other.Commands().empty()) << "the named port was never opened";

  const std::string settings = (AppPath() / "data" / "tovani_integrations.json").string();
  struct TCase {
    const char* what;
    TJson stored;
    int status;
    std::string answer;
  } cases[] = {
      {"no scan yet", {{"modemPort", modem_.Port()}}, 409,
       R"({"ok":false,"error":"Scan for the GSM modem first: click Scan Connected Hardware Now."})"},
      {"a port the scan did not find", {{"modemPort", other.Port()}, {"modemScanPorts", TJson::array({modem_.Port()})}}, 409,
       "{\"ok\":false,\"error\":\"The last hardware scan found no GSM modem on " + other.Port() +
           ". Connect it and click Scan Connected Hardware Now.\"}"},
      {"a scan that found nothing", {{"modemPort", modem_.Port()}, {"modemScanPorts", TJson::array()}}, 409,
       "{\"ok\":false,\"error\":\"The last hardware scan found no GSM modem on " + modem_.Port() +
           ". Connect it and click Scan Connected Hardware Now.\"}"},
      {"not a serial device", {{"modemPort", "/etc/passwd"}, {"modemScanPorts", TJson::array({"/etc/passwd"})}}, 422,
       R"({"ok":false,"error":"The GSM modem port /etc/passwd is not a serial device. Click Scan Connected Hardware Now."})"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(settings, c.stored.dump());
    r = Send("0712345678", "hi");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.answer);
  }
  EXPECT_EQ(modem_.Messages().size(), 1u);
  EXPECT_TRUE(other.Messages().empty());

  // The save route cannot add a port to the scan's list; a new scan that
  // finds the other modem makes it usable.
  testing::WriteFile(settings, TJson{{"modemPort", other.Port()}, {"modemScanPorts", TJson::array({modem_.Port()})}}.dump());
  ASSERT_EQ(Post("/api/tovani/integrations", TJson{{"modemScanPorts", TJson::array({other.Port()})}}.dump()).status, 200);
  EXPECT_EQ(Send("0712345678", "hi").status, 409);
  env_.SetVar("TOVANI_SERIAL_PORTS", modem_.Port() + ":" + other.Port() + ":/dev/null");
  EXPECT_EQ(Scan(), 2u);
  EXPECT_EQ(Send("0712345678", "to the other").status, 200);
  ASSERT_EQ(other.Messages().size(), 1u);
  EXPECT_EQ(other.Messages()[0].second, "to the other");
}

TEST_F(ModemSendTest, FourItemsTwoNumbersAndAnErrorReply) {
  THttpResult r = Send("0712345678, +254 733 000 111,, no digits", "Delivery on the way");
  ASSERT_EQ(r.status, 200) << r.body;
  TJson a = TJson::parse(r.body);
  EXPECT_EQ(a["sentCount"], 2);
  EXPECT_EQ(a["totalCount"], 4);
  ASSERT_EQ(modem_.Messages().size(), 2u);
  EXPECT_EQ(modem_.Messages()[1].first, "+254733000111");
  TJson log = TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_sms_log.json"));
  EXPECT_EQ(log[0]["recipients"], 4);
  EXPECT_EQ(log[0]["summary"], "2 of 4 message(s) sent");

  // A number the modem answers ERROR for is not sent.
  modem_.Refuse("+254733000111");
  a = TJson::parse(Send("0712345678,0733000111", "Second notice").body);
  EXPECT_EQ(a["sentCount"], 1);
  EXPECT_EQ(a["totalCount"], 2);
  r = Send("0733000111", "Third notice");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"The GSM modem on " + modem_.Port() +
                        " did not respond to AT+CMGS. Check SIM card & signal.\"}");
  EXPECT_EQ(modem_.Messages().size(), 3u);
}

TEST_F(ModemSendTest, StoredChannelIsTheDefault) {
  ASSERT_EQ(Post("/api/tovani/integrations", R"({"defaultSmsChannel":"modem"})").status, 200);
  THttpResult r = Post("/api/tovani/sms/send", R"({"recipient":"0712345678","message":"hi"})");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(modem_.Messages().size(), 1u);
}

// A port where nothing answers is not a success.
TEST(ModemSilenceTest, SilentPortSendsNothing) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  EXPECT_FALSE(ModemSendSms(ptsname(master), "+254712345678", "hi"));
  EXPECT_FALSE(ModemSendSms("/dev/null", "+254712345678", "hi"));
  close(master);
}

}  // namespace
}  // namespace tovani
