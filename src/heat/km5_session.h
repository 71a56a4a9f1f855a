#pragma once
// The KM-5 heat calculator's window work without the window: the TBN
// exchange with its 30 attempts (six without any answer byte end it
// earlier) and journal lines, the poll of commands 8, 93, 95 and 0 into the
// grid's rows, and the identification (command 0) of the searches.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "instruments/heat_meter_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace heat {

class MeterView;

inline constexpr int kKm5Rows = 31;
inline constexpr uint32_t kKm5Broadcast = 0x54535251;

// The calculator address (its serial number) typed in hexadecimal: 1 to 8
// digits, upper or lower case, with blanks around them and "0x" in front
// allowed ("12AB", "0x12AB", "ffffffff"); an empty (or blank) text is
// address 0, which is called with the letters "QRST". Nine digits or a
// character that is no hexadecimal digit is refused (nullopt): never cut to
// its last 8 characters, never read as 0.
std::optional<uint32_t> Km5AddressFromText(const std::string& text);
// Its refusal: "Значение «TEXT» не принято: введите от 1 до 8
// шестнадцатеричных цифр (0..9, A..F)"; the window names the field in front.
std::string Km5AddressRefusal(const std::string& text);
// The first failing check's text, "ОК..." when none fails.
std::string TbnAnswerErrorText(std::span<const uint8_t> answer, uint32_t address, uint8_t command);
const char* Km5RowName(int row);
std::string Km5Hex(uint32_t address);

class Km5Session {
 public:
  Km5Session(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
             const std::string& address_text);

  bool OpenPort();
  // One command of `request` into `answer` (72 bytes) with retries.
  bool Exchange(std::span<uint8_t, kTbnRequestSize> request, std::span<uint8_t, kTbnAnswerBufferSize> answer,
                int attempts = 30);
  // One poll; true after a complete read.
  bool Poll();
  // Command 0 to the address (the broadcast address for the wide search):
  // the address the calculator reports, none when it did not answer.
  std::optional<uint32_t> Identify(uint32_t address);
  // The serial number the operator set in the window (a refused opening
  // text no longer stands).
  void SetAddress(uint32_t address);

  uint32_t Address = 0;
  uint32_t SearchAddress = 0;
  int ExchangeTimeOut = 500;
  int ReadCount = 0;
  bool DataFresh = false;
  MeterChannel Channel;
  std::vector<std::string> Texts;

 private:
  void ReportLinkError(const std::string& text);
  void Write(const std::string& line);

  MeterView* view_;
  SERIAL_LOG* log_;
  // The refusal of the address text the window was opened with; while it
  // stands, a poll reports it and sends nothing.
  std::string address_refusal_;
};

}  // namespace heat
