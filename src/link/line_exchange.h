#pragma once
// Line-bus exchange through a controller: the block commands and line
// commands of the exchange, and the pure steps of line-device detection that
// read the devices' answers. The exchange itself is part of TZVDConnection
// (LineExchange, DetectDeviceType, SearchLineDevices ... in line_exchange.cpp).
//
// A line command is (line address, data, command, value). The controller takes
// it with write block 32 (34 for controllers that also speak the CRC line
// protocol; the value then selects the protocol), performs it on its line and
// reports answer 1, answer 2 and status flags through read block 33.
//
// Devices that move bytes (line adapters, block interfaces, text queries)
// report their own state in answer 2: bit 1 "nothing yet, ask again", bit 0
// "not done".

#include <cstddef>
#include <cstdint>
#include <string>

namespace line {

// Value bytes of block 34 (block::kLineRequestCrc, link/block_commands.h).
inline constexpr uint8_t kValueCrc = 196;      // 0xC4: the CRC line protocol
inline constexpr uint8_t kValueClassic = 52;   // 0x34: the classic one

// Line commands.
inline constexpr uint8_t kCmdProbe1 = 1;          // with data 255
inline constexpr uint8_t kCmdProbe2 = 2;
inline constexpr uint8_t kCmdAdapterText = 3;     // next character of an adapter's text
inline constexpr uint8_t kCmdBlockByte = 4;       // one byte of a block interface
inline constexpr uint8_t kCmdProbe5 = 5;
inline constexpr uint8_t kCmdSeparateSelect = 6;
inline constexpr uint8_t kCmdProbe7 = 7;          // also the adapter query with data 0x59
inline constexpr uint8_t kCmdProbe12 = 12;
inline constexpr uint8_t kCmdAdapterOut = 14;     // a byte into an adapter's serial output
inline constexpr uint8_t kCmdId200Probe = 240;
inline constexpr uint8_t kCmdVersion = 248;
inline constexpr uint8_t kCmdSeparateStart = 252;
inline constexpr uint8_t kCmdSeparateBit = 253;
inline constexpr uint8_t kCmdSeparateEnd = 254;
inline constexpr uint8_t kCmdId = 255;
inline constexpr uint8_t kCmdAdapterReset = 61;
inline constexpr uint8_t kAdapterQueryData = 0x59;

// Status flags of read block 33.
inline constexpr uint8_t kStatusSilent = 0x01;
inline constexpr uint8_t kStatusPending = 0x02;

enum class LineStatus { kAnswered, kPending, kSilent };
// Bit 1 (ask again) decides before bit 0 (the device did not answer).
LineStatus ParseLineStatus(uint8_t flags);

// Device state in answer 2: true when bit 1 says "nothing yet".
inline bool DeviceHasNothingYet(uint8_t answer2) { return (answer2 & 0x02) != 0; }
// True when bit 0 or bit 1 says the byte was not moved.
inline bool DeviceRefused(uint8_t answer2) { return (answer2 & 0x03) != 0; }

// Model code of a device ID that needs no further exchange; -1 for the IDs
// that do: 200 (probe 240) and the line adapters 50..59.
int32_t ModelCodeForId(uint8_t id);
// Line adapters answer IDs 50..59.
bool IsAdapterId(uint8_t id);
// Adapters 50, 54, 57, 58, 59 have a serial port (and answer a text query).
bool IsPortAdapterId(uint8_t id);
// Model of an adapter when adapters are not identified further.
int32_t AdapterModelWithoutDetection(uint8_t id);
// Model of an ID-200 device from answer 1 of command 240, when it answered.
int32_t ModelCodeForId200(bool answered, uint8_t answer1);

// Model codes the detection itself decides.
inline constexpr int32_t kModelUnknown = 0;
inline constexpr int32_t kModelAdapterBlock6 = 6;
inline constexpr int32_t kModelAdapterBlock8 = 8;
inline constexpr int32_t kModelAdapterBlock9 = 9;
inline constexpr int32_t kModelAdapterChecked = 17;
inline constexpr int32_t kModelAdapterOther = 25;
inline constexpr int32_t kModelAdapterPort = 28;
inline constexpr int32_t kModelAdapterSM = 31;

// The text an adapter sends after its query, one character per command 3.
// CR is skipped, LF ends the text, at most 14 characters are kept. A device
// that never sends LF (a chattering line) ends the text after kMaxChars
// characters, so the detection always comes to an end.
class AdapterTextCollector {
 public:
  static constexpr size_t kMaxKept = 14;
  static constexpr int kMaxChars = 64;
  // Takes one character; false when the text has ended.
  bool Add(uint8_t ch);
  bool done() const { return done_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int received_ = 0;
  bool done_ = false;
};

// 31 for the text "SM" (letter case ignored), 28 for any other.
int32_t ModelCodeForAdapterText(const std::string& text);

// Block-interface probes of the adapters without a serial port; each gets
// the answers (answer 1) to the 0xFF (or 0) bytes that follow the probe byte.
// 0x14: 0x14, b1, b2, (b1 + b2) mod 256.
bool IsBlockProbe6Answer(const uint8_t answers[4]);
// 0x32: 0x32, b != 0, b.
bool IsBlockProbe8Answer(const uint8_t answers[3]);
// 0x24: 0x24 (to 0xFF), 0xFE (to 0).
bool IsBlockProbe9Answer(const uint8_t answers[2]);

// Clock of the waits and time limits of the line operations. The default is
// the system tick count and sleep; tests and the fuzz target may install a
// clock of their own (main thread only, installed before any exchange).
struct LineClock {
  uint32_t (*now)();
  void (*sleep)(uint32_t ms);
};
// Installs `clock` (null members restore the system clock); returns the old.
LineClock SetLineClock(LineClock clock);
uint32_t LineNow();
void LineSleep(uint32_t ms);

}  // namespace line
