// A GSM modem on a serial port (termios, 115200 baud 8N1), spoken to with
// AT commands: the probe the hardware scan runs on each port, and sending
// one SMS in text mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovani {

// What the probe of one port found.
struct TModemInfo {
  std::string model;   // the AT+GMM answer, else "Serial / USB GSM Modem (<port>)"
  std::string port;
  std::string imei;    // the first run of 15 digits in the AT+CGSN answer, or ""
  std::string status;  // "Ready"
};

// The serial ports a modem may sit on: /dev/ttyUSB*, /dev/ttyACM* and
// /dev/ttyS*, sorted.
std::vector<std::string> SerialPortCandidates();

// Probes each port at once (500 ms read and write time-outs, AT+GMM then
// AT+CGSN) and lists those that answered either command with OK or an
// error, and those a send is using, in the order given. Never fails: a
// port that does not open, is not a terminal or does not answer is left
// out. Ends within about a second whatever the ports do.
std::vector<TModemInfo> ProbeModems(const std::vector<std::string>& ports);

// True when `port` names a character device under /dev (after resolving
// links), so nothing else can be opened and written to as a modem.
bool IsSerialDevicePath(const std::string& port);

// The message as the modem may be given it: no control character at all,
// so the text can neither end early (Ctrl-Z), be cancelled (ESC), be
// followed by commands nor carry terminal sequences (BEL, CSI and the
// like). Every C0 control, DEL, and C1 control (U+0080 to U+009F) goes,
// and so does any byte that is not part of valid UTF-8; a control sequence
// (ESC [ or CSI up to its final byte) goes whole; a run of line breaks and
// tabs becomes one blank, so lines stay apart. Other UTF-8 text is kept as
// it is.
std::string ModemSafeText(std::string_view message);

// Sends one SMS: AT+CMGF=1, AT+CMGS="<number>", the message and Ctrl-Z,
// waiting up to 300, 350 and 1500 ms after each (less when the modem has
// already answered), all within 9 s. `number` must be digits with an
// optional leading "+". True when the modem answered and no line of its
// answer is an error result (ERROR, +CMS ERROR, +CME ERROR).
bool ModemSendSms(const std::string& port, const std::string& number, std::string_view message);

}  // namespace tovani
