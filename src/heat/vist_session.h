#pragma once
// The VIST window's exchanges without the window: the poll of totals,
// current values, date and time (and once the versions and serial number),
// and the front panel's display and keys. A request that cannot be sent
// and a text reply that fails go to the window's error report; a binary
// reply that fails or a meter that is not the one asked for ends the poll
// quietly, and the poll repeats.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/vist_frames.h"

class TZVDConnection;

namespace heat {

class MeterView;

enum class VistPollResult { kComplete, kQuiet, kReported };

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
