// The texts the line-block windows make of their blocks' answer bytes, on
// arbitrary bytes: the first byte chooses the block's ID, the others are
// taken in pairs as the two answer bytes of an exchange. Every text must
// come out whole (no read past the input, no out-of-range conversion).
// The same bytes as the panel's status answers (4 bytes from each
// position), as a calibration memory image (slots of 6 bytes) and as
// the lines of a calibration table the operator typed, as a ДРБФ byte
// packet the operator typed, as the emergency-call blocks' voltages,
// currents, temperatures, uptimes, keys and link-test answers, as the gas
// sensors' measurements, the ЦЭ6827М1's address and password texts and a
// КЗА panel's name file.

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "foundation/text_hex.h"
#include "lines/adapter_instruments.h"
#include "lines/calibration_table.h"
#include "lines/device_zodv.h"
#include "lines/drbf_test.h"
#include "lines/gas_sensor_tests.h"
#include "lines/gpn_test.h"
#include "lines/kza_panel.h"
#include "lines/gev_test.h"
#include "lines/tuo_test.h"
#include "lines/uvl_test.h"
#include "lines/zdt_test.h"
#include "lines/zmi_test.h"
#include "lines/zod_test.h"
#include "lines/zodv_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t id = data[0];
  for (size_t i = 1; i + 1 < size; i += 2) {
    const uint8_t a1 = data[i], a2 = data[i + 1];
    const std::string text = lines::TuoTest::InputVoltageText(id, a2);
    if (text.empty()) std::abort();
    const double line = lines::TuoTest::LineVoltage(id, static_cast<uint16_t>(a1 * 256u + a2), a1 % 9, a2);
    const double mains = lines::TuoTest::MainsVoltage(id, a1 % 9, a2);
    if (!(line >= 0 && line < 256) || !(mains >= 0 && mains < 256)) std::abort();
    if (lines::TuoTest::Quality(a1, a2) > 100) std::abort();
    if (lines::ZmiTest::TemperatureText(a2).rfind("T= ", 0) != 0) std::abort();
    uint8_t on = a1, blink = a2;
    // Four steps bring a lamp's two bits back where they were.
    for (int k = 0; k < 4; ++k) lines::ZmiTest::Step(static_cast<uint8_t>(1u << (id % 8)), &on, &blink);
    if (on != a1 || blink != a2 || !lines::ZmiTest::BuzzerText(on, blink)) std::abort();
    const auto count = static_cast<uint16_t>(a1 + 256u * a2);
    if (lines::ZodTest::BlockVoltageText(a2).rfind("U= ", 0) != 0) std::abort();
    if (lines::ZodTest::CurrentText(count).find(" mA") == std::string::npos) std::abort();
    if (lines::ZodTest::ControllerVoltageText(a2).empty()) std::abort();
    const std::string temperature = lines::ZodvSetup::TemperatureText(a2);
    if (temperature.empty() || (temperature[0] != '-' && temperature[0] != '+')) std::abort();
    if (lines::ZodvSetup::UptimeText(count, a1, a2, id).empty()) std::abort();
    if (lines::ZdtTest::StateText(a2).empty() || lines::GpnTest::ErrorLines(a1).size() > 8) std::abort();
    const auto bits = static_cast<int32_t>((uint32_t{a1} << 24) | (uint32_t{a2} << 16) | (uint32_t{id} << 8) | a1);
    if (lines::GpnTest::CounterText(bits, a2 / 7.0).empty()) std::abort();
    if (lines::RvkTest::ConcentrationText(a1, a2).rfind(" %НКПР=", 0) != 0) std::abort();
    if (lines::RvkTest::ChannelText(id % 4, count).empty()) std::abort();
    if (lines::CoTest::ChannelText(count).find(" mV") == std::string::npos) std::abort();
    if (lines::CoTest::ChannelHint(count).rfind("0x ", 0) != 0) std::abort();
    const auto colours = lines::NztTest::IndicatorColours(a1);
    if (colours[5] != lines::Colour::kGrey && colours[5] != lines::Colour::kLime) std::abort();
  }
  if (size >= 8) {
    std::array<uint8_t, 8> key{};
    for (size_t k = 0; k < 8; ++k) key[k] = data[k];
    if (lines::ZodTest::KeyText(key).size() != std::string("Cчитан ключ ").size() + 18) std::abort();
    if (lines::ZdtTest::KeyText(key).size() != 18) std::abort();
  }
  {
    // The factor cells and zone edits the operator types.
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const double factor = lines::GpnTest::FactorOf(typed);
    (void)factor;
    (void)lines::GpnTest::ZoneNumber(typed);
    const size_t half = size / 2;
    std::string address_text;
    if (lines::Ce6827AddressText(typed.substr(0, half), typed.substr(half), &address_text) &&
        address_text.find(',') == std::string::npos)
      std::abort();
    for (const std::string& name : lines::PanelNamesFromBytes(typed))
      if (name.find('\n') != std::string::npos) std::abort();
  }
  if (lines::ZodvLinkAnswerOk(std::span<const uint8_t>(data, size)) && size != 3) std::abort();
  for (size_t at = 0; at < size; ++at) {
    const auto bits = lines::UvlTest::StatusBits(std::span<const uint8_t>(data + at, size - at));
    if (bits && (size - at < 4 || data[at] != 0x14)) std::abort();
  }
  KALIBPARAM table;
  for (size_t at = 1; at < size; at += KALIBPARAM::kSlotSize) {
    const auto point = KALIBPARAM::ReadSlot(std::span<const uint8_t>(data + at, size - at));
    if (!point) break;
    table.SetPoint(point->code, point->value);
  }
  for (size_t i = 1; i < table.points.size(); ++i)
    if (table.points[i - 1].code >= table.points[i].code) std::abort();
  (void)table.Interpolate(static_cast<uint16_t>(id * 257));
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> rows;
  for (size_t from = 0; from <= text.size();) {
    const size_t end = text.find('\n', from);
    rows.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  table.FromStrings(rows);
  (void)table.ToStrings();
  (void)lines::GevTest::TypedByte(text);
  // A ДРБФ packet typed by the operator: at most 254 bytes, and never more
  // than one byte per comma plus one; refused exactly when the text holds
  // more bytes, never cut to the first 254.
  const auto packet = lines::DrbfTest::ParsePacket(text);
  size_t commas = 0;
  for (char c : text) commas += c == ',';
  const auto whole = CommaHexTextToBytes(text, text.size() + 1);
  if (!whole || packet.has_value() != (whole->size() <= 254)) std::abort();
  if (packet && (packet->size() > 254 || packet->size() > commas + 1 || *packet != *whole)) std::abort();
  const auto params = lines::DrbfSerialParams::FromByte(id);
  if (params.ToByte() != id) std::abort();
  if (lines::DrbfTest::VoltageText(id).rfind("U= ", 0) != 0 || lines::DrbfTest::SwitchTimeText(id).empty())
    std::abort();
  return 0;
}
