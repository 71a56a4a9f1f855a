#pragma once
// The two-channel charger of radio cards: its serial requests (0x01 and a
// command code; 0x01 0xFE and a new identifier) and answers (a 33-byte state
// record, a 394-byte frequency sweep of 65 points, 0x01 0xFE for a new
// identifier), and its radio requests and answers ('P' parameter 200 with
// 200 + code, 254 with a new identifier, 250 to FF FF FF for a search; 'p'
// answers carrying the state record or a sweep in three parts). Answers are
// read through ByteReader on the bytes received.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "radio/block_id.h"

class TFastIniFile;

namespace foundation {
class SavedFileCheck;
}

namespace radio {

// The charger window's settings section and its stored COM port: 1..255; a
// missing key is COM1; a damaged number ("abc", "7x", 300, -1) chooses no
// port (0: none is opened until the operator chooses one), refused in
// `check` naming its line, never COM1 or its leading digits.
inline constexpr const char* kChargerSection = "Gfa";
int ChargerStoredPort(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

inline constexpr size_t kChargerSweepSize = 394;
inline constexpr size_t kChargerStateSize = 33;
inline constexpr size_t kChargerPoints = 65;
inline constexpr uint8_t kChargerIdChange = 0xFE;
inline constexpr uint8_t kChargerCommandParam = 200;
inline constexpr uint8_t kChargerSearchParam = 250;
inline constexpr uint8_t kChargerIdParam = 254;

struct ChargerChannelState {
  bool may_switch_on = false;  // "Включить" enabled
  bool card = false;
  bool ready = false;
  uint32_t card_number = 0;
  uint16_t charge_cv = 0;   // 0.01 V
  uint16_t battery_cv = 0;  // 0.01 V
  uint16_t charge_seconds = 0;
  uint32_t frequency_hz = 0;
  uint8_t current_code = 0;
};
using ChargerState = std::array<ChargerChannelState, 2>;

struct ChargerSweep {
  std::array<uint16_t, kChargerPoints> ma{};
  std::array<uint32_t, kChargerPoints> hz{};
  uint8_t max_x = 0;
};

// Current in mA of a current code: code x 20 div 17.
int ChargerCurrentMa(uint8_t code);
// "0.0 кГц" of a frequency in Hz (the decimal separator given).
std::string KilohertzText(uint32_t hz, char separator);
// "0.00 в" of hundredths of a volt.
std::string ChargerVoltsText(uint16_t centivolts, char separator);
// "%02d:%02d:%02d" of seconds.
std::string ChargerTimeText(uint16_t seconds);

// The state record from its bytes 2..31 (30 bytes; fewer: empty).
std::optional<ChargerState> ParseChargerRecord(std::span<const uint8_t> record);
enum class ChargerAnswerCheck { kOk, kShort, kHeader };
// A serial state answer (33 bytes from 0x01 0x03).
ChargerAnswerCheck ParseChargerStateAnswer(std::span<const uint8_t> answer, ChargerState& state);
// A serial sweep answer of `channel` (394 bytes from 0x01, channel).
ChargerAnswerCheck ParseChargerSweepAnswer(std::span<const uint8_t> answer, uint8_t channel, ChargerSweep& sweep);
// A serial identifier answer: 0x01 0xFE.
ChargerAnswerCheck ParseChargerIdAnswer(std::span<const uint8_t> answer);

std::array<uint8_t, 2> ChargerRequest(uint8_t code);
std::array<uint8_t, 6> ChargerIdRequest(const BLOCK_ID& id);

// A radio 'p' answer's part of a sweep (answer codes 201/202, part byte 11):
// 0x00 points 0..31, 0x20 points 32..63 (current only), 0x40 the closing
// part. Applied to `sweep`; the part byte, or empty for a packet too short.
struct ChargerSweepClose {
  uint32_t start_hz = 0;
  uint32_t end_hz = 0;
  uint32_t max_hz = 0;
  uint8_t max_x = 0;
};
std::optional<uint8_t> ApplyChargerRadioSweep(std::span<const uint8_t> packet, ChargerSweep& sweep,
                                              ChargerSweepClose* closing);

// The operator's identifier text "year-number" (each a whole number in its
// field); empty when it is not one.
std::optional<BLOCK_ID> ReadChargerId(const std::string& text);

}  // namespace radio
