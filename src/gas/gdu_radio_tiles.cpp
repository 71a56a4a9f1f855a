/*
 * Turns the raw bytes of a sensor packet into tile text and hints, and works out LED colours and
 * tile positions. FieldsOf does the decoding for both GduReadingOf and GduTileHint, and the hint
 * reuses the reading so that the two agree. The functions keep no state between calls.
 */
#include "gas/gdu_radio_tiles.h"

#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "gas/gdu_radio.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"

namespace gas {

namespace {

struct YFields {
  uint8_t type = 0;
  uint16_t code = 0;
  uint16_t state = 0;
  float value = 0;
  bool ok = false;
};

// The type is at offset 5, the code at 10, the state at 12 and the value at 14, the last three
// little-endian.
YFields FieldsOf(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  YFields f;
  r.Skip(5);
  f.type = r.U8();
  r.Skip(4);
  f.code = r.U16Le();
  f.state = r.U16Le();
  const uint32_t bits = r.U32Le();
  std::memcpy(&f.value, &bits, sizeof f.value);
  // Skipped before ok is read, so that the check takes in this byte too.
  r.Skip(1);  // the threshold
  f.ok = r.ok();
  return f;
}

// Two decimals above -0.1, one below.
std::string ValueText(float v) { return v > -0.1f ? FormatFloat2(v) : FormatFloat1(v); }

}  // namespace

std::string DynamentErrorText(uint16_t state) {
  static constexpr int kBits[] = {0, 2, 6, 7, 11, 12, 13, 14, 15};
  for (int k = 0; k < 9; ++k)
    if (state & (1u << kBits[k])) return "Er" + std::to_string(k + 1);
  return "Er0";
}

GduReading GduReadingOf(std::span<const uint8_t> packet) {
  GduReading r;
  const YFields f = FieldsOf(packet);
  if (!f.ok || f.type > 1) return r;
  r.shown = true;
  // These two states apply to both element types and must be tested first, or a DYNAMENT state
  // would be read as error bits.
  if (f.state == kGduNoElement) {
    r.text = "---";
  } else if (f.state == kGduAlarmSimulation) {
    r.text = FormatFloat2(f.value);
    r.grey = true;
  } else if (f.type == 0) {
    r.text = f.state != 0 ? DynamentErrorText(f.state) : ValueText(f.value);
  } else if (f.state == 51 || f.state == 90) {
    r.text = "Er9";
  } else if (f.state == 10) {
    r.text = f.value >= 0 ? FormatFloat2(f.value) : "ПРОГ";
  } else {
    r.text = ValueText(f.value);
  }
  return r;
}

std::string GduTileHint(BLOCK_ID id, std::span<const uint8_t> packet) {
  const GduReading reading = GduReadingOf(packet);
  if (!reading.shown) return "";
  // A shown reading means the fields are complete and the type is 0 or 1, so every else below
  // means MIPEX.
  const YFields f = FieldsOf(packet);
  std::string t = "Серийный номер: " + radio::BlockIdToText(id) + "\n";
  t += std::string("Датчик: ") + (f.type == 0 ? "DYNAMENT" : "MIPEX") + "\n";
  t += "Показания: " + reading.text + "\n";
  t += "Состояние ЧЭ: " + radio::GasSensorStateText(packet) + "\n";
  if (f.type == 0) {
    t += "Версия ПО ЧЭ: " + std::to_string(f.code) + "\n";
  } else {
    t += "Код температуры ЧЭ : " + std::to_string(f.code) + "\n";
    t += "Температура ЧЭ : " + FormatFloat1(static_cast<float>(MipexTemperature(f.code))) + " °C\n";
  }
  t += "Порог: " + radio::ConcentrationText(packet);
  return t;
}

uint32_t KioLedColour(uint8_t code, bool lit) {
  constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000, kYellow = 0xFFFF00, kGrey = 0x808080;
  // The low two bits choose the colour and bit 2 makes it blink; 0 and 4 are grey in both phases.
  switch (code & 7) {
    case 1: return kGreen;
    case 2: return kRed;
    case 3: return kYellow;
    case 5: return lit ? kGreen : kGrey;
    case 6: return lit ? kRed : kGrey;
    case 7: return lit ? kYellow : kGrey;
    default: return kGrey;
  }
}

std::vector<TilePlace> ArrangeTiles(int count, int w, int h, int sheet_width) {
  std::vector<TilePlace> places;
  if (count <= 0 || w <= 0) return places;
  int columns = (sheet_width - 16) / w;
  // At least one column, since the loop divides by this number.
  if (columns < 1) columns = 1;
  // Rows fill from the left: with 4 columns and tiles of 100 by 50, tile 5 goes to left 116, top
  // 66.
  for (int k = 0; k < count; ++k)
    places.push_back({8 + (k % columns) * (w + 8), 8 + (k / columns) * (h + 8)});
  return places;
}

}  // namespace gas
