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

TEST(ModemProbeTest, FindsModelAndImeiAndSkipsWhatIsNotATerminal) {
  TFakeModem modem;
  std::vector<TModemInfo> found = ProbeModems({"/dev/null", modem.Port(), "/dev/ttyUSB-none"});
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
  EXPECT_EQ(ModemSafeText(std::string("a\x1A" "b\x1B" "c'd", 7)), "abc'd");
}

class ModemSendTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }
  THttpResult Send(const std::string& recipient, const std::string& message) {
    TJson body{{"channel", "modem"}, {"modemPort", modem_.Port()}, {"recipient", recipient}, {"message", message}};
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
// ESC would cancel it. Neither reaches the modem.
TEST_F(ModemSendTest, ControlBytesCannotEndTheMessageOrAddCommands) {
  THttpResult r = Send("0712345678", "Paid\x1A" "AT+CFUN=0\r\x1B" "done");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(modem_.Messages(),
            (std::vector<std::pair<std::string, std::string>>{{"+254712345678", "PaidAT+CFUN=0\rdone"}}));
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"AT+CMGF=1", "AT+CMGS=\"+254712345678\""}));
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

TEST_F(ModemSendTest, StoredPortAndChannelAreTheDefaults) {
  TJson settings{{"modemPort", modem_.Port()}, {"defaultSmsChannel", "modem"}};
  ASSERT_EQ(Post("/api/tovani/integrations", settings.dump()).status, 200);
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
