/*
 * Turns charger bytes into structures and display text, and builds the requests that ask for them.
 * The serial state and sweep parsers check length and header first, fill a local result and hand
 * it over at the end, so a refused answer leaves the caller's data as it was. A sweep that comes
 * by radio is instead assembled in place over several calls on the same ChargerSweep. Both routes
 * turn current codes into mA through ChargerCurrentMa.
 */
#include "radio/bench/charger_protocol.h"

#include <algorithm>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"

namespace radio {

namespace {

uint32_t ChargerU24(wire::ByteReader& r) {
  // The low half is read in its own statement because the operands of | have no fixed evaluation
  // order, and the reader must take the low bytes first.
  const uint32_t low = r.U16Le();
  return low | static_cast<uint32_t>(r.U8()) << 16;
}

std::string ChargerFixed(double value, int decimals, char separator) {
  std::string out = foundation::FormatFixedPoint(value, decimals);
  std::replace(out.begin(), out.end(), '.', separator);
  return out;
}

}  // namespace

// Integer division truncates: code 100 gives 2000 / 17 = 117 mA, and the highest code, 255, gives
// exactly 300.
int ChargerCurrentMa(uint8_t code) { return code * 20 / 17; }

std::string KilohertzText(uint32_t hz, char separator) { return ChargerFixed(hz * 0.001, 1, separator) + " кГц"; }

std::string ChargerVoltsText(uint16_t centivolts, char separator) {
  return ChargerFixed(centivolts * 0.01, 2, separator) + " в";
}

std::string ChargerTimeText(uint16_t seconds) {
  // The longest uint16_t time, 65535 s, prints as 18:12:15, so the buffer holds it with room to
  // spare.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

std::optional<ChargerState> ParseChargerRecord(std::span<const uint8_t> record) {
  wire::ByteReader r(record);
  const uint8_t flags = r.U8();
  const uint8_t ready = r.U8();
  ChargerState s;
  for (size_t ch = 0; ch < 2; ++ch) {
    ChargerChannelState& c = s[ch];
    // Channel 0 uses flag bits 4 and 6 and ready bit 1; channel 1 uses the bit above each.
    c.may_switch_on = (flags >> (4 + ch)) & 1;
    c.card = (flags >> (6 + ch)) & 1;
    c.ready = (ready >> (1 + ch)) & 1;
    c.card_number = ChargerU24(r);
    c.charge_cv = r.U16Le();
    c.battery_cv = r.U16Le();
    c.charge_seconds = r.U16Le();
    c.frequency_hz = r.U32Le();
    c.current_code = r.U8();
  }
  // Two flag bytes and 14 bytes per channel make 30; this one check covers all the reads above.
  if (!r.ok()) return std::nullopt;
  return s;
}

ChargerAnswerCheck ParseChargerStateAnswer(std::span<const uint8_t> answer, ChargerState& state) {
  if (answer.size() < kChargerStateSize) return ChargerAnswerCheck::kShort;
  wire::ByteReader r(answer);
  const uint8_t start = r.U8();
  const uint8_t kind = r.U8();
  if (start != 0x01 || kind != 0x03) return ChargerAnswerCheck::kHeader;
  const std::optional<ChargerState> parsed = ParseChargerRecord(r.Take(30));
  if (!parsed) return ChargerAnswerCheck::kShort;
  state = *parsed;
  return ChargerAnswerCheck::kOk;
}

ChargerAnswerCheck ParseChargerSweepAnswer(std::span<const uint8_t> answer, uint8_t channel, ChargerSweep& sweep) {
  if (answer.size() < kChargerSweepSize) return ChargerAnswerCheck::kShort;
  wire::ByteReader r(answer);
  const uint8_t start = r.U8();
  const uint8_t kind = r.U8();
  if (start != 0x01 || kind != channel) return ChargerAnswerCheck::kHeader;
  ChargerSweep out;
  for (size_t i = 0; i < kChargerPoints; ++i) {
    out.ma[i] = static_cast<uint16_t>(ChargerCurrentMa(r.U8()));
    out.hz[i] = r.U32Le();
    const uint8_t extra = r.U8();
    // A point takes six bytes, but the sixth is kept for the last point alone, as max_x.
    if (i + 1 == kChargerPoints) out.max_x = extra;
  }
  if (!r.ok()) return ChargerAnswerCheck::kShort;
  sweep = out;
  return ChargerAnswerCheck::kOk;
}

ChargerAnswerCheck ParseChargerIdAnswer(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  const uint8_t start = r.U8();
  const uint8_t kind = r.U8();
  if (!r.ok()) return ChargerAnswerCheck::kShort;
  return start == 0x01 && kind == kChargerIdChange ? ChargerAnswerCheck::kOk : ChargerAnswerCheck::kHeader;
}

std::array<uint8_t, 2> ChargerRequest(uint8_t code) { return {0x01, code}; }

std::array<uint8_t, 6> ChargerIdRequest(const BLOCK_ID& id) {
  return {0x01, kChargerIdChange, static_cast<uint8_t>(id.Number & 0xFF), static_cast<uint8_t>(id.Number >> 8),
          id.Year, 0x00};
}

std::optional<uint8_t> ApplyChargerRadioSweep(std::span<const uint8_t> packet, ChargerSweep& sweep,
                                              ChargerSweepClose* closing) {
  wire::ByteReader r(packet);
  r.Skip(11);
  const uint8_t part = r.U8();
  if (!r.ok()) return std::nullopt;
  if (part == 0x00 || part == 0x20) {
    const std::span<const uint8_t> codes = r.Take(32);
    if (!r.ok()) return std::nullopt;
    const size_t first = part == 0x00 ? 0 : 32;
    for (size_t i = 0; i < 32; ++i) {
      sweep.ma[first + i] = static_cast<uint16_t>(ChargerCurrentMa(codes[i]));
      // These parts carry no frequencies, so zeros replace whatever an earlier sweep left; part
      // 0x00 therefore has to come before the closing part, which fills hz[0].
      sweep.hz[first + i] = 0;
    }
    return part;
  }
  if (part != 0x40) return part;
  ChargerSweepClose c;
  c.start_hz = r.U32Le();
  c.end_hz = r.U32Le();
  const uint8_t end_code = r.U8();
  c.max_hz = r.U32Le();
  c.max_x = r.U8();
  const uint8_t max_code = r.U8();
  if (!r.ok()) return std::nullopt;
  sweep.ma[64] = static_cast<uint16_t>(ChargerCurrentMa(end_code));
  sweep.hz[64] = c.end_hz;
  sweep.hz[0] = c.start_hz;
  // The maximum is placed on the point grid by a quarter of max_x, so 130 lands on point 32. It is
  // written after the start frequency and replaces it when max_x is below 4.
  const size_t at = std::min<size_t>(c.max_x / 4, kChargerPoints - 1);
  sweep.ma[at] = static_cast<uint16_t>(ChargerCurrentMa(max_code));
  sweep.hz[at] = c.max_hz;
  sweep.max_x = c.max_x;
  if (closing) *closing = c;
  return part;
}

std::optional<BLOCK_ID> ReadChargerId(const std::string& text) {
  // The first dash splits the text, so "5-1234" gives year 5 and number 1234.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto year = foundation::ReadFieldInteger(std::string_view(text).substr(0, dash), 0, 255);
  const auto number = foundation::ReadFieldInteger(std::string_view(text).substr(dash + 1), 0, 65535);
  if (!year || !number) return std::nullopt;
  return BLOCK_ID{static_cast<uint16_t>(*number), static_cast<uint8_t>(*year)};
}

int ChargerStoredPort(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  const foundation::StoredChoice port = foundation::ReadStoredChoice(ini, kChargerSection, "Com", 1, std::nullopt, 1, 255, check);
  return port.value ? static_cast<int>(*port.value) : 0;
}

}  // namespace radio
