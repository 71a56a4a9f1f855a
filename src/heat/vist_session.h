#pragma once
// The VIST window's exchanges without the window: the poll of totals,
// current values, date and time (and once the versions and serial number),
// and the front panel's display and keys. A request that cannot be sent
// and a text reply that fails go to the window's error report; a binary
// reply that fails or a meter that is not the one asked for ends the poll
// quietly, and the poll repeats.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/vist_frames.h"

class TZVDConnection;

namespace heat {

class MeterView;

enum class VistPollResult { kComplete, kQuiet, kReported };

// The network and virtual numbers of an address text "N[:V]" (no V: 0),
// each one whole decimal number 0..255 with blanks around it allowed.
// False, the numbers untouched, for any other text: never a number's low
// byte (300 is not 44) nor its leading digits.
bool VistAddress(const std::string& text, uint8_t* network, uint8_t* virtual_number);
// Its refusal: "Адрес: Значение «TEXT» не принято: введите сетевой номер
// от 0 до 255 и через двоеточие виртуальный номер от 0 до 255".
std::string VistAddressRefusal(const std::string& text);

class VistSession {
 public:
  VistSession(TZVDConnection* connection, MeterView* view, uint8_t port, const std::string& address_text);

  VistPollResult Poll(int speed_index);
  // The front panel: the meter selected, then the whole display; a key
  // pressed and the display after it.
  bool SelectDevice();
  void RenewDisplay();
  void PressKey(int code);

  bool SendRequest(const std::string& text);
  bool ReadByte(uint8_t* byte);
  bool ReadTextReply(std::string* reply);
  bool ExpectByte(uint8_t expected);
  bool ReadBinaryReply(uint8_t* kind, std::vector<uint8_t>* data, bool* checksum_ok);

  uint8_t Network = 255;
  uint8_t Virtual = 0;
  int ExchangeTimeOut = 500;
  int ReadCount = 0;
  bool DataFresh = false;
  bool DeviceInfo = false;
  MeterChannel Channel;
  std::array<double, 32> Values{};
  std::vector<std::string> Texts;
  VistDisplay Display;
  // The requests of the latest poll or panel exchange (each starts the list
  // anew, so a window polling for days does not grow it).
  std::vector<std::string> Sent;

 private:
  bool Select(VIST_REPLY& record, bool* matched);
  void ShowDisplay();
  MeterView* view_;
};

}  // namespace heat
