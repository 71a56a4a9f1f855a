/*
 * Decodes fixed byte positions of meter packets into numbers, and formats those numbers as display
 * text. The functions keep no state, and the caller picks the one that fits the packet kind, since
 * a position changes meaning between kinds: byte 15 is a temperature for CounterTemperature but a
 * volume digit for GasVolumeLitres. Mercury values take two steps: GetMercuryElement walks a list
 * of code and value pairs, using MercuryValueSize to step over each, and the text functions then
 * choose name, scale and unit by the code.
 */
#include "radio/meter_packets.h"

#include <algorithm>

#include "foundation/number_text.h"
#include "foundation/text_hex.h"
#include "radio/packet_bytes.h"

namespace radio {

namespace {
std::string HalfDegreeText(int8_t degrees, bool half) { return std::to_string(degrees) + (half ? ",5" : ",0"); }
}  // namespace

// Bytes 10..13 count thousandths of a cubic metre and byte 14 adds the next decimal: 12345 and 6
// give 123456 * 0.0001 = 12.3456. The cast to double comes before the multiplication, which could
// overflow 32 bits.
double CounterVolume(std::span<const uint8_t> p) {
  return (static_cast<double>(U32At(p, 10)) * 10.0 + ByteAt(p, 14)) * 0.0001;
}
bool IsLongCounterPacket(std::span<const uint8_t> p) { return ByteAt(p, 0) == 30; }
// Signed thousandths, so -500 means -0.5 and makes the net volume larger than the plain one.
// Packets of another length give 0, as bytes 25..28 are read only at length 30.
double CounterCorrection(std::span<const uint8_t> p) {
  return IsLongCounterPacket(p) ? static_cast<int32_t>(U32At(p, 25)) * 0.001 : 0.0;
}
double CounterNetVolume(std::span<const uint8_t> p) {
  return IsLongCounterPacket(p) ? CounterVolume(p) - CounterCorrection(p) : CounterVolume(p);
}
std::string CounterTemperatureText(std::span<const uint8_t> p) {
  return HalfDegreeText(SignedByteAt(p, 15), ByteAt(p, 18) & 0x10);
}
double CounterTemperature(std::span<const uint8_t> p) {
  return SignedByteAt(p, 15) + ((ByteAt(p, 18) & 0x10) ? 0.5 : 0.0);
}
// Bits 2 and 3 select the scale: flags 0x08 give index 2, scale 4. The mask keeps the index inside
// the table.
int CalibrationScaleFromFlags(uint8_t flags) {
  static constexpr int kScale[] = {2, 3, 4, 6};
  return kScale[(flags >> 2) & 3];
}
int GasMessageScale(std::span<const uint8_t> p) { return CalibrationScaleFromFlags(ByteAt(p, 18)); }
double GasImpulseTime(std::span<const uint8_t> p) { return U16At(p, 16) / 64.0; }
// The cast to 16 bits keeps the difference right when the timer wraps between packets: 10 minus
// 65530 becomes 16, which is 0.25.
double GasImpulseTimeDiff(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return static_cast<uint16_t>(U16At(a, 16) - U16At(b, 16)) / 64.0;
}
// Whole litres in bytes 10..13, tenths in byte 15, and byte 14 as 1/256 parts of a tenth: 5, 3 and
// 128 give 5.3 + 0.05 = 5.35.
double GasVolumeLitres(std::span<const uint8_t> p) {
  return (static_cast<double>(U32At(p, 10)) * 10.0 + ByteAt(p, 15)) * 0.1 + ByteAt(p, 14) / 2560.0;
}
double GasVolumeM3(std::span<const uint8_t> p) { return GasVolumeLitres(p) * 0.001; }
int GasCalibrationScale(std::span<const uint8_t> p) { return CalibrationScaleFromFlags(ByteAt(p, 24)); }
// Rates 1 and 2 read bytes 22 and 23, any other rate byte 21. At scale 2 there are 1536 units per
// 100 %, so a byte of 96 gives 6.25. The scale comes from a table without zero, so the division is
// defined.
double GasCalibrationPercent(std::span<const uint8_t> p, int rate) {
  const int8_t v = SignedByteAt(p, rate == 1 ? 22 : rate == 2 ? 23 : 21);
  return v * 100.0 / GasCorrectionUnits(GasCalibrationScale(p));
}
double GasCorrectionUnits(double scale) { return 1.2 / scale * 2560.0; }
std::string GasTemperatureText(std::span<const uint8_t> p) {
  return HalfDegreeText(SignedByteAt(p, 20), ByteAt(p, 24) & 0x10);
}
double GasTemperature(std::span<const uint8_t> p) {
  return SignedByteAt(p, 20) + ((ByteAt(p, 24) & 0x10) ? 0.5 : 0.0);
}
// Which values of byte 16 mean no data depends on the version in byte 5: below 14 both 0 and 0xFF,
// for 14 and 15 only 0xFF, from 16 on neither.
bool IsGasImpulseDataValid(std::span<const uint8_t> p) {
  const uint8_t version = ByteAt(p, 5), b16 = ByteAt(p, 16);
  if (version < 16 && b16 == 0xFF) return false;
  if (version < 14 && b16 == 0) return false;
  return true;
}
double FlowIntervalSeconds(std::span<const uint8_t> p) { return U24At(p, 10) / 4096.0; }
// A raw value of 2560 is one litre: 2560 / 1536 * 0.6 = 1.
double FlowIntervalLitres(std::span<const uint8_t> p) { return U16At(p, 13) / 1536.0 * 0.6; }
// A zero interval gives zero flow instead of a division by zero. One litre in 8192 ticks (2 s)
// gives 0.5 l/s, or 1.8 m3/h.
double FlowLitresPerSecond(std::span<const uint8_t> p) {
  return U24At(p, 10) == 0 ? 0.0 : FlowIntervalLitres(p) / FlowIntervalSeconds(p);
}
double FlowCubicMetresPerHour(std::span<const uint8_t> p) { return FlowLitresPerSecond(p) * 3600.0 * 0.001; }
double FlowPeriodSeconds(std::span<const uint8_t> p) { return U24At(p, 15) / 4096.0; }

bool IsBcdCounterPacket(std::span<const uint8_t> p) { return ByteAt(p, 10) == 11; }

// The most significant byte is 17, so the loop runs downwards. Twelve digits come out, with the
// point after the seventh. The packet kind isn't tested here, unlike in BcdCounterValue.
std::string BcdCounterDigits(std::span<const uint8_t> p) {
  std::string text;
  for (int offset = 17, n = 0; offset >= 12; --offset) {
    const uint8_t b = ByteAt(p, static_cast<size_t>(offset));
    for (const int nibble : {b >> 4, b & 0xF}) {
      if (n == 7) text += '.';
      text += NibbleToHexChar(static_cast<unsigned>(nibble));
      ++n;
    }
  }
  return text;
}

double BcdCounterValue(std::span<const uint8_t> p) {
  if (!IsBcdCounterPacket(p)) return 0.0;
  double value = 0;
  for (int offset = 17; offset >= 12; --offset) {
    const uint8_t b = ByteAt(p, static_cast<size_t>(offset));
    value = value * 100 + (b >> 4) * 10 + (b & 0xF);
  }
  // Five of the twelve digits are decimals: bytes 17 down to 12 holding 00 00 12 34 56 78 give
  // 123.45678.
  return value / 100000.0;
}

// The mask limits the number to 16777215, so the text is always exactly eight digits.
std::string SerialNumber24Text(uint32_t number) { return foundation::CFormat("%08u", number & 0xFFFFFF); }

// Each byte holds two decimal digits: 00 12 34 56 gives 123456 / 100 = 1234.56.
double MercBcdToValue(std::span<const uint8_t> bytes) {
  double value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t b = ByteAt(bytes, i);
    value = value * 100 + (b >> 4) * 10 + (b & 0xF);
  }
  return value / 100.0;
}

std::string MercAddressToText(std::span<const uint8_t> bytes) {
  // The casts come before the shifts, because a byte promoted to int could reach the sign bit when
  // shifted by 24.
  const uint32_t v = (static_cast<uint32_t>(ByteAt(bytes, 0)) << 24) | (static_cast<uint32_t>(ByteAt(bytes, 1)) << 16) |
                     (static_cast<uint32_t>(ByteAt(bytes, 2)) << 8) | ByteAt(bytes, 3);
  return std::to_string(v);
}

// Number of value bytes that follow a code; 0 means an unknown code, which ends the list walk in
// GetMercuryElement.
int MercuryValueSize(uint8_t code) {
  if (code <= 4 || code == 14 || code == 15) return 4;
  if ((code >= 17 && code <= 19) || (code >= 33 && code <= 35)) return 3;
  // Monthly energy: the high digit selects the kind and the low one the month, so 0x3C is December
  // while 0x3D is unknown.
  const uint8_t high = code >> 4, month = code & 0xF;
  if ((high == 3 || high == 4 || high == 5 || high == 6 || high == 7 || high == 9) && month >= 1 && month <= 12)
    return 4;
  if (code >= 128 && code <= 131) return 3;
  if (code == 240) return 1;
  return 0;
}

bool GetMercuryElement(std::span<const uint8_t> p, int index, MercuryElement& element) {
  const size_t length = ByteAt(p, 0);
  // The minimum length also keeps length - 1 below from wrapping round.
  if (index < 0 || length < 17) return false;
  const size_t end = length - 1;  // list in bytes 15 .. length-2
  size_t at = 15;
  for (int i = 0;; ++i) {
    if (at >= end) return false;
    const uint8_t code = ByteAt(p, at);
    const int size = MercuryValueSize(code);
    // Elements differ in size, so an unknown code can't be stepped over and ends the list, as does
    // a value cut off by the end. element is left untouched on every false return.
    if (size == 0 || at + 1 + static_cast<size_t>(size) > end) return false;
    if (i == index) {
      const size_t v = at + 1;
      const uint32_t b1 = ByteAt(p, v), b2 = ByteAt(p, v + 1), b3 = ByteAt(p, v + 2), b4 = ByteAt(p, v + 3);
      element.Code = code;
      // Byte order depends on the kind. Three bytes 01 02 03 give 65536 + 3 * 256 + 2 = 66306.
      // Time and date are plain low byte first. Energies store two 16-bit halves, the high half
      // first, each low byte first: 01 00 39 30 gives 77881.
      if (size == 1) element.Value = b1;
      else if (size == 3) element.Value = b1 * 65536 + b3 * 256 + b2;
      else if (code == 14 || code == 15) element.Value = b1 | b2 << 8 | b3 << 16 | b4 << 24;
      else element.Value = b3 + b4 * 256 + b1 * 65536 + b2 * 16777216;
      return true;
    }
    at += 1 + static_cast<size_t>(size);
  }
}

std::string MillisecondsText(int32_t value) {
  // All 32 bits set means the meter has no value; otherwise 12345 reads "12,345 ".
  if (value == -1) return "НЕТ ";
  return foundation::CFormat("%d,%03d ", value / 1000, value % 1000);
}
std::string CentiValueText(uint32_t value) {
  // The no-value mark of a three-byte element is all 24 bits set.
  if (value == 0xFFFFFF) return "НЕТ ";
  return foundation::CFormat("%u,%02u ", value / 100, value % 100);
}
std::string MilliValueText(uint32_t value) {
  if (value == 0xFFFFFF) return "НЕТ ";
  return foundation::CFormat("%u,%03u ", value / 1000, value % 1000);
}
std::string MercuryPowerText(uint32_t value) {
  // Tested before the mask, which would turn the no-value mark into an ordinary number.
  if (value == 0xFFFFFF) return "НЕТ ";
  // Only the low 22 bits are the power: 0x4003E8 leaves 1000, shown as "10,00 ".
  const uint32_t v = value & 0x3FFFFF;
  return foundation::CFormat("%u,%02u ", v / 100, v % 100);
}

std::string MercuryValueText(const MercuryElement& e) {
  static const char* const kMonths[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                        "июл", "авг", "сен", "окт", "ноя", "дек"};
  const uint8_t c = e.Code;
  const int32_t signed_value = static_cast<int32_t>(e.Value);
  if (c <= 4) {
    static const char* const kNames[] = {"E=", "E1=", "E2=", "E3=", "E4="};
    return kNames[c] + MillisecondsText(signed_value);
  }
  const uint8_t high = c >> 4, month = c & 0xF;
  // The size test admits only high digits 3..7 and 9, so the index stays inside kPrefix and the
  // empty entries aren't reached: 0x95 gives "E5 май=".
  if (MercuryValueSize(c) == 4 && high >= 3 && month >= 1 && month <= 12) {
    static const char* const kPrefix[] = {"", "", "", "E ", "E1 ", "E2 ", "E3 ", "E4 ", "", "E5 "};
    return std::string(kPrefix[high]) + kMonths[month - 1] + "=" + MillisecondsText(signed_value);
  }
  // Time and date are packed decimal, so printing the bytes as hex shows their digits. The order
  // differs: 0x123456 is 12:34:56 as a time, but 56/34/12 as a date.
  if (c == 14)
    return foundation::CFormat("%02x:%02x:%02x", (e.Value >> 16) & 0xFF, (e.Value >> 8) & 0xFF, e.Value & 0xFF);
  if (c == 15)
    return foundation::CFormat("%02x/%02x/%02x", e.Value & 0xFF, (e.Value >> 8) & 0xFF, (e.Value >> 16) & 0xFF);
  if (c >= 17 && c <= 19) return foundation::CFormat("U%d=", c - 16) + CentiValueText(e.Value);
  if (c >= 33 && c <= 35) return foundation::CFormat("I%d=", c - 32) + MilliValueText(e.Value);
  if (c >= 128 && c <= 131) {
    static const char* const kNames[] = {"P=", "P1=", "P2=", "P3="};
    return kNames[c - 128] + MercuryPowerText(e.Value);
  }
  if (c == 240) return e.Value == 170 ? "Реле ВЫКЛ" : "Реле вкл";
  return std::string();
}

std::string CounterVolumeText(std::span<const uint8_t> p) { return FixedText(CounterVolume(p), 5); }
std::string GasVolumeText(std::span<const uint8_t> p) { return FixedText(GasVolumeM3(p), 5); }
std::string GasCalibrationPercentText(std::span<const uint8_t> p, int rate) {
  return FixedText(GasCalibrationPercent(p, rate), 2);
}
std::string FlowTemperatureText(std::span<const uint8_t> p) {
  return HalfDegreeText(SignedByteAt(p, 18), ByteAt(p, 22) & 0x10);
}
// Plain binary fields, with the year counted from 2000: bytes 11..14 holding 24, 3, 7, 9 give
// "07/03/2024 09:00".
std::string PacketHourText(std::span<const uint8_t> p) {
  return foundation::CFormat("%02d/%02d/%04d %02d:00", ByteAt(p, 13), ByteAt(p, 12), ByteAt(p, 11) + 2000,
                             ByteAt(p, 14));
}
std::string PacketTemperatureText(std::span<const uint8_t> p) {
  // Tenths of a degree; the cast to int16_t makes 0xFFF6 read as -1.0 instead of 6552.6.
  return FixedText(static_cast<int16_t>(U16At(p, 18)) / 10.0, 1) + " °C";
}

bool CheckSumComplement7(std::span<const uint8_t> record) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 7; ++i) sum = static_cast<uint8_t>(sum + ByteAt(record, i));
  // ~ works on an int, so the result is cut back to 8 bits before the comparison: sum 0x10 needs
  // 0xEF in byte 7. An all-zero record therefore fails.
  return static_cast<uint8_t>(~sum) == ByteAt(record, 7);
}

bool TdvkParamsChanged(std::span<const uint8_t> p, const TdvkParams& params) {
  return ByteAt(p, 10) != params.AnswerWait || ByteAt(p, 11) != params.Attempts || U16At(p, 12) != params.Period ||
         ByteAt(p, 14) != params.Inputs || ByteAt(p, 15) != params.ServicePeriod;
}

// The value without the label MercuryValueText puts before it; time and date have no label and are
// passed on to it. Codes not matched above the last line are shown in thousandths.
std::string MercuryStateText(const MercuryElement& e) {
  const uint8_t c = e.Code;
  if (c >= 33 && c <= 35) return MilliValueText(e.Value);
  if (c >= 128 && c <= 131) return MercuryPowerText(e.Value);
  if (c == 240) return e.Value == 170 ? "ВЫКЛЮЧЕНО" : "Включено";
  if (c == 14 || c == 15) return MercuryValueText(e);
  if (c >= 17 && c <= 19) return CentiValueText(e.Value);
  return MillisecondsText(static_cast<int32_t>(e.Value));
}

namespace {
const char* const kMonthNames[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                   "июл", "авг", "сен", "окт", "ноя", "дек"};
// The lower bound keeps out the other four-byte codes, 0..4, 14 and 15. For the rest the size test
// ensures a month of 1..12, so the name index is valid.
bool IsMonthly(uint8_t code) { return code >= 0x31 && MercuryValueSize(code) == 4; }
}  // namespace

std::string MercuryParamName(uint8_t c) {
  if (c == 0) return "Акт. энергия по сумме тарифов";
  if (c >= 1 && c <= 4) return foundation::CFormat("Акт. энергия по тарифу %d", c);
  if (c == 14) return "Текущее время";
  if (c == 15) return "Текущая дата";
  if (c >= 17 && c <= 19) return foundation::CFormat("Напряжение U%d", c - 16);
  if (c >= 33 && c <= 35) return foundation::CFormat("Ток I%d", c - 32);
  if (IsMonthly(c)) {
    const std::string month = kMonthNames[(c & 0xF) - 1];
    switch (c >> 4) {
      case 3: return "Акт. энергия по сумме тарифов за " + month;
      case 9: return "Акт. энергия тех. потерь за " + month;
      // High digits 4..7 are tariffs 1..4: 0x52 is tariff 2 for February.
      default: return foundation::CFormat("Акт. энергия по тарифу %d за ", (c >> 4) - 3) + month;
    }
  }
  if (c == 128) return "Cуммарная акт. мощность по фазам";
  if (c >= 129 && c <= 131) return foundation::CFormat("Cуммарная акт. мощность по фазе %d", c - 128);
  if (c == 240) return "Реле блока ТДВ-Э 03";
  return std::string();
}

std::string MercuryParamUnit(uint8_t c) {
  if (c == 14 || c == 15 || c == 240) return "";
  if (c >= 17 && c <= 19) return " В";
  if (c >= 33 && c <= 35) return " A";
  if (c >= 128 && c <= 131) return " Вт";
  // Every code not matched above gets the energy unit, even one for which MercuryParamName returns
  // an empty name.
  return " кВт*ч";
}

std::string MercuryEnergyText(std::span<const uint8_t> bytes) { return FixedText(MercBcdToValue(bytes), 2) + " квтч"; }

// The lowest byte is printed first, each byte as a decimal number: 0x04030201 gives "01020304 ".
std::string MercurySerialToText(uint32_t v) {
  return foundation::CFormat("%02u%02u%02u%02u ", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
}
std::string MercurySerialText(std::span<const uint8_t> bytes) { return MercurySerialToText(U32At(bytes, 0)); }
std::string PacketMercurySerialText(std::span<const uint8_t> p) { return MercurySerialToText(U32At(p, 11)); }

}  // namespace radio
