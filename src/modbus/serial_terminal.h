#pragma once
// The built-in serial terminal without its window: the line set-up on the
// connection's transparent port, sending typed text or hexadecimal bytes with
// the chosen line ends, collecting what arrives into lines (a reply that
// comes in pieces less than one poll apart is one line, at most 1024 bytes a
// line), the history of sent lines and the exchange log "SerTerm.log".
// The window calls Send on "Послать" and Poll every 50 ms.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_hex.h"
#include "link/serial_log.h"

class TZVDConnection;
class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

// HexTextToBytes (hexadecimal text to bytes) is the foundation's.

namespace modbus {

class SerialTerminal {
 public:
  static constexpr size_t kBufferSize = 1024;
  static constexpr size_t kMaxHistory = 19;
  static constexpr size_t kMaxHexBytes = 254;
  static constexpr size_t kMaxTextBytes = 253;
  static constexpr int32_t kDefaultSpeed = 5;  // 9600
  // Speeds of the speed menu, by index.
  static const int32_t kSpeeds[10];
  // Parity menu names, by index (0 none, 1 even, 2 odd, 3 mark).
  static const char* const kParityNames[4];

  // The log on `log_path` (off until enabled).
  SerialTerminal(int32_t port_number, const std::string& log_path);

  int32_t port_number;
  int32_t speed_index = kDefaultSpeed;
  int32_t parity_index = 0;
  bool configured = false;
  bool hex_mode = false;   // "HEX данные (5A,FF,02,...)"
  bool add_cr = false;
  bool add_lf = false;
  bool text_view = false;  // received bytes as text
  bool time_stamps = false;
  std::vector<std::string> history;
  SERIAL_LOG log;
  TZVDConnection* connection = nullptr;  // null: CurrentConnection

  // Output: a line for the list, a status panel text (1..3), a failed set-up
  // ("Ошибка подключения: ..." for a box), a refused text (SendRefusal, for
  // a box).
  std::function<void(const std::string&)> on_line;
  std::function<void(int32_t panel, const std::string&)> on_status;
  std::function<void(const std::string&)> on_setup_error;
  std::function<void(const std::string&)> on_refused;

  // Chooses a speed or parity; the line is set up again at the next send.
  void SetSpeed(int32_t index);
  void SetParity(int32_t index);
  // Opens the transparent port with the settings.
  bool SetupLine();
  // "Послать" with the combo's text. A text SendRefusal refuses goes
  // nowhere: not into the history, not to the line (on_refused gets why).
  void Send(const std::string& text);
  // One tick of the receive timer.
  void Poll();
  // The bytes Send puts on the line for a text: with hex_mode at most 254
  // bytes (HexTextToBytes), otherwise at most 253 characters; nullopt for a
  // longer text, which is refused whole, never cut.
  std::optional<std::vector<uint8_t>> BytesToSend(const std::string& text) const;
  // Why Send refuses a text: "HEX данные: не более 254 байтов" or "Текст:
  // не более 253 символов"; empty for a text it sends.
  std::string SendRefusal(const std::string& text) const;

  // Settings of the window's section and the history section "SerTermLast".
  // A stored speed or parity that is no whole index of its menu ("abc",
  // empty, "7x", beyond the menu) keeps the default (9600, none), refused in
  // `check` (when given) naming its line.
  void LoadSettings(const TFastIniFile& ini, const std::string& section, bool* log_on,
                    foundation::SavedFileCheck* check = nullptr);
  void SaveSettings(TFastIniFile& ini, const std::string& section, bool log_on) const;

  size_t buffered() const { return fill_; }

 private:
  TZVDConnection* link() const;
  void Status(int32_t panel, const std::string& text);
  void Report(const std::string& text);  // panel 2 and the log
  void ShowBuffered();
  // "hh:mm:ss.mmm" when time stamps are on, else empty.
  std::string Stamp() const;

  uint8_t buffer_[kBufferSize] = {};
  size_t fill_ = 0;
};

// The choices the outside terminal's parameter window remembers in its
// window section ("PARAM1".."PARAM6" of "position.ini"): the focused port
// row, the speed text, and the indexes of the data bits, parity, stop bits
// and flow control boxes. An empty text was never stored and keeps the
// default; a damaged one ("abc", "7x", a negative index, an index beyond its
// box, a speed that is no whole number from 50 to 4000000) keeps the
// default too, refused in `check` (when given) naming its line; never taken
// through its leading digits.
struct TerminalLaunchChoice {
  int row = -1;  // no row chosen
  std::string speed = "115200";
  int bits = 3;  // 8
  int parity = 0;
  int stop_bits = 0;
  int flow = 0;
};
inline constexpr int64_t kLeastTerminalSpeed = 50;
inline constexpr int64_t kMostTerminalSpeed = 4000000;
TerminalLaunchChoice ReadTerminalLaunchChoice(const std::string remembered[6], const std::string& section,
                                              foundation::SavedFileCheck* check = nullptr);

}  // namespace modbus
