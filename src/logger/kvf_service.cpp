/*
 * Builds the byte requests for the logger and turns its answers, and the bytes of a firmware file,
 * into values and operator texts. The functions keep no state between calls, so a caller carries
 * the dump address, the block offset and the channel record from one call to the next. A trial
 * read goes from request to decode with the same slave and channel, because the decoder rebuilds
 * the request to learn what to expect. A firmware load reads the head, checks that the image is
 * whole, asks for the blocks by offset and ends with the finish request.
 */
#include "logger/kvf_service.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"
#include "foundation/text_hex.h"
#include "logger/kvf_frames.h"

namespace logger {

namespace {

std::string Hex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The decimal point is put in after formatting, so the pattern itself is written with '.' whatever
// `point` is.
std::string Pattern(const char* pattern, double value, char point) {
  std::string text = foundation::FormatFloatPattern(pattern, value);
  for (char& c : text)
    if (c == '.') c = point;
  return text;
}

// A float or double cut toward zero into 64 bits (values beyond the range
// are held at its ends instead of being undefined).
int64_t Truncated(double value) {
  // Converting NaN to an integer is undefined in C++, so it becomes 0 before the range tests,
  // which NaN would pass through unnoticed.
  if (std::isnan(value)) return 0;
  // The limit sits a little below 2^63 (about 9.223e18), so a double that rounds up to 2^63 cannot
  // reach the cast.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(value));
}

}  // namespace

KvfModbusTrial KvfModbusTrialRequest(uint8_t slave, const KVF_CHANNEL& channel) {
  KvfModbusTrial trial;
  // RegSetup is a bit field: bits 0-1 the kind, 2-3 the register count code, 4-5 the number type,
  // 6 the byte swap, 7 the register swap. The decoder unpacks it the same way, so both must change
  // together.
  const uint8_t kind = channel.RegSetup & 3;
  const uint8_t count_code = (channel.RegSetup >> 2) & 3;
  const bool bits = kind < 2;
  // Codes 1 and 2 ask for two and four registers, codes 0 and 3 for one; a bit read ignores the
  // code and asks for one bit.
  const uint8_t count = bits ? 1 : count_code == 1 ? 2 : count_code == 2 ? 4 : 1;
  // Kinds 0 to 3 become the Modbus read functions 1 to 4: coils, discrete inputs, holding
  // registers, input registers.
  trial.function = static_cast<uint8_t>(kind + 1);
  trial.request = {slave, trial.function, static_cast<uint8_t>(channel.Adr >> 8), static_cast<uint8_t>(channel.Adr & 0xFF),
                   0, count};
  const uint16_t crc = ModbusCrc16(trial.request.data(), trial.request.size());
  trial.request.push_back(static_cast<uint8_t>(crc & 0xFF));
  trial.request.push_back(static_cast<uint8_t>(crc >> 8));
  // Slave, function, byte count and CRC take 5 bytes. One data byte makes 6 for a bit; one, two or
  // four registers make 7, 9 or 13.
  trial.expected = bits ? 6 : 7 + (count == 2 ? 2 : count == 4 ? 6 : 0);
  return trial;
}

KvfModbusResult KvfModbusTrialDecode(std::span<const uint8_t> answer, uint8_t slave, const KVF_CHANNEL& channel,
                                     char point) {
  KvfModbusResult result;
  // Gives the function and the length this channel's answer must have, so the channel must be the
  // one the request was made from.
  const KvfModbusTrial trial = KvfModbusTrialRequest(slave, channel);
  const size_t count = answer.size();
  wire::ByteReader head(answer);
  // These reads may run past a short answer; the length checks below return before a missing byte
  // is used as a value.
  const uint8_t from = head.U8();
  const uint8_t function = head.U8();
  const uint8_t third = head.U8();
  if (count == 0) {
    result.status = "Нет ответа от прибора...";
    return result;
  }
  if (from != slave) {
    result.status = "Ошибка в ответе: Slave=" + std::to_string(from);
    return result;
  }
  // Needs at least two bytes, which holds at both calls: one has exactly 5, the other the expected
  // length of 6 or more. The carried CRC is low byte first.
  const auto crc_fault = [&] {
    const uint16_t carried = static_cast<uint16_t>(answer[count - 2] | answer[count - 1] << 8);
    if (ModbusCrc16(answer.data(), count - 2) == carried) return false;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", carried);
    result.status = std::string("Ошибка CRC: ") + text;
    return true;
  };
  if (count == 5) {
    // The exception answer is checked as any other: a garbled one names no
    // error of the device.
    if (crc_fault()) return result;
    // A Modbus exception is 5 bytes: slave, function with its high bit set, code, CRC. No good
    // answer is that short, so the length alone tells them apart.
    result.status = (function & 0x80) ? "Exclusive Error " + std::to_string(third) : "Ошибка в ответе";
    return result;
  }
  if (count < 6) {
    result.status = "Получено мало байтов (" + std::to_string(count) + ")";
    return result;
  }
  if (count != trial.expected) {
    result.status = "Принято байтов " + std::to_string(count) + " вместо " + std::to_string(trial.expected);
    return result;
  }
  if (crc_fault()) return result;
  if (function != trial.function) {
    result.status = "Ошибка функции: " + std::to_string(function);
    return result;
  }

  wire::ByteReader r(answer);
  r.Skip(3);
  const uint8_t kind = channel.RegSetup & 3;
  const uint8_t count_code = (channel.RegSetup >> 2) & 3;
  const uint8_t type = (channel.RegSetup >> 4) & 3;
  const bool swap_bytes = channel.RegSetup & 0x40;
  const bool swap_registers = channel.RegSetup & 0x80;
  enum { kInt, kUint, kFloat, kDouble };
  // The value as the logger reads it: a signed or unsigned integer, or a
  // real number.
  bool integer = true, is_signed = false;
  int64_t whole = 0;
  double real = 0;
  if (kind < 2) {
    // A bit answer packs its bits from the lowest up, so the single bit asked for is bit 0.
    whole = r.U8() & 1;
    result.reg_text = std::to_string(whole);
  } else {
    const size_t registers = count_code == 1 ? 2 : count_code == 2 ? 4 : 1;
    uint8_t bytes[8] = {};
    (void)r.Read(std::span<uint8_t>(bytes, registers * 2));
    // The bytes are joined lowest first further down, while Modbus sends a register high byte
    // first. Received 12 34 (hex) gives 3412h as it stands and 1234h with the swap.
    for (size_t i = 0; swap_bytes && i < registers; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
    // Registers change places in pairs, so four of them, 0 1 2 3, become 1 0 3 2 and not the full
    // reverse.
    for (size_t i = 0; swap_registers && registers > 1 && i + 1 < registers; i += 2) {
      std::swap(bytes[2 * i], bytes[2 * i + 2]);
      std::swap(bytes[2 * i + 1], bytes[2 * i + 3]);
    }
    uint64_t raw = 0;
    for (size_t i = 0; i < registers * 2; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    // Leaves `ok` false but keeps a `reg_text` already set, so a NaN still shows in the register
    // label beside the error.
    const auto refuse = [&result](const char* text) {
      result.status = text;
      return result;
    };
    if (registers == 1) {
      // The register count limits the type: one register holds only an integer, two an integer or
      // a float, four only a double.
      if (type == kFloat) return refuse("Ошибка float !");
      if (type == kDouble) return refuse("Ошибка double !");
      is_signed = type == kInt;
      // The cast through 16 bits sets the sign: FFFFh reads as -1 when signed and 65535 when
      // unsigned.
      whole = is_signed ? static_cast<int16_t>(raw) : static_cast<uint16_t>(raw);
      result.reg_text = std::to_string(whole);
    } else if (registers == 2) {
      if (type == kDouble) return refuse("Ошибка double !");
      if (type == kFloat) {
        float f = 0;
        const uint32_t bits = static_cast<uint32_t>(raw);
        std::memcpy(&f, &bits, 4);
        if (std::isnan(f)) {
          result.reg_text = "NaN";
          return refuse("Ошибка float !");
        }
        integer = false;
        real = f;
        result.reg_text = Pattern("0.0####", real, point);
      } else {
        is_signed = type == kInt;
        whole = is_signed ? static_cast<int32_t>(raw) : static_cast<uint32_t>(raw);
        result.reg_text = std::to_string(whole);
      }
    } else {
      if (type == kInt) return refuse("Ошибка int !");
      if (type == kUint) return refuse("Ошибка UINT !");
      if (type == kFloat) return refuse("Ошибка float !");
      double d = 0;
      std::memcpy(&d, &raw, 8);
      if (std::isnan(d)) {
        result.reg_text = "NaN";
        return refuse("Ошибка double !");
      }
      integer = false;
      real = d;
      result.reg_text = Pattern("0.0######", real, point);
    }
  }
  // Tested once for both branches, before `ok` is set, so a text made from a failed read is
  // dropped.
  if (!r.ok()) {
    result.reg_text.clear();
    result.status = "Ошибка в ответе";
    return result;
  }
  result.ok = true;
  result.status = "ОК";
  const double as_real = integer ? static_cast<double>(whole) : real;
  const int64_t cut = integer ? whole : Truncated(real);
  switch (channel.ChanSetup & 7) {
    // Integer codes keep just the low bits of the cut value: 300 sent as one byte shows 44.
    case 0: result.chan_text = std::to_string(static_cast<uint8_t>(cut)); break;
    case 1: result.chan_text = std::to_string(static_cast<int16_t>(cut)); break;
    // Here the multiplier applies to real values alone, and before the cut: 2.5 with Mul 10 gives
    // 25, while an integer register goes out unscaled.
    case 2:
      result.chan_text = std::to_string(
          integer ? static_cast<uint16_t>(whole) : static_cast<uint16_t>(Truncated(real * channel.Mul)));
      break;
    case 3: result.chan_text = std::to_string(static_cast<int32_t>(cut)); break;
    case 4: result.chan_text = std::to_string(static_cast<uint32_t>(cut)); break;
    case 5: result.chan_text = Pattern("0.0####", static_cast<float>(as_real), point); break;
    // Unlike code 2, this one scales integers as well.
    case 6: result.chan_text = Pattern("0.0######", as_real * channel.Mul, point); break;
    // Code 7 leaves the channel text empty although the read itself counts as good.
    default: break;
  }
  (void)is_signed;
  return result;
}

std::string KvfLoopVerdict(std::span<const uint8_t> back) {
  const size_t count = back.size();
  if (count == 0) return "Нет ответа от прибора...";
  if (count < 4) return "Получено мало байтов (" + std::to_string(count) + ")";
  if (count > 4) return "Принято байтов " + std::to_string(count) + " вместо 4";
  // Stops at the first byte that differs, so the text names one pair even when several are wrong.
  for (size_t i = 0; i < 4; ++i)
    if (back[i] != kKvfLoopBytes[i]) return "Принят байт 0x" + Hex2(back[i]) + " вместо 0x" + Hex2(kKvfLoopBytes[i]);
  return {};
}

std::vector<uint8_t> KvfDumpRequest(uint32_t address) {
  const uint8_t block[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
  return KvfBlockRequest('H', block);
}

std::string KvfDumpAddressText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%8X", address);
  return text;
}

std::optional<uint32_t> KvfHexFieldValue(const std::string& text) { return ReadHexField(text, 8); }

std::optional<std::vector<std::string>> KvfDumpLines(std::span<const uint8_t> answer, uint32_t* next) {
  wire::ByteReader r(answer);
  const uint8_t letter = r.U8();
  uint32_t address = r.U32Le();
  const std::span<const uint8_t> data = r.Take(256);
  if (!r.ok() || letter != 'H') return std::nullopt;
  std::vector<std::string> lines{"", "           00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F", ""};
  std::string line;
  for (size_t i = 0; i < data.size(); ++i) {
    // A line opens at every sixteenth byte and is stored after its last one; 256 bytes therefore
    // leave no unfinished line.
    if (i % 16 == 0) line = KvfDumpAddressText(address) + ":  ";
    line += Hex2(data[i]) + " ";
    if (i % 16 == 7) line += "  ";
    ++address;
    if (i % 16 == 15) lines.push_back(line);
  }
  // Reached only for a good answer, so a failed dump leaves the caller's address where it was.
  if (next) *next = address;
  return lines;
}

KvfFirmware KvfReadFirmwareHead(std::span<const uint8_t> file) {
  KvfFirmware firmware;
  wire::ByteReader r(file);
  const std::span<const uint8_t> signature = r.Take(8);
  // A file too short for the signature, length or check value returns with the default head,
  // kUnreadable.
  if (!r.ok()) return firmware;
  if (std::memcmp(signature.data(), "KVF_FILE", 8) != 0) {
    firmware.head = KvfFirmwareHead::kNotFirmware;
    return firmware;
  }
  firmware.length = r.U32Le();
  if (!r.ok()) return firmware;
  if (firmware.length < kKvfFirmwareMin || firmware.length > kKvfFirmwareMax) {
    firmware.head = KvfFirmwareHead::kBadLength;
    return firmware;
  }
  firmware.check = r.U32Le();
  if (!r.ok()) return firmware;
  firmware.head = KvfFirmwareHead::kGood;
  return firmware;
}

bool KvfFirmwareImageWhole(std::span<const uint8_t> file, const KvfFirmware& firmware) {
  if (firmware.head != KvfFirmwareHead::kGood) return false;
  wire::ByteReader r(file);
  // The image starts after 16 bytes: 8 of signature, 4 of length, 4 of check value.
  r.Skip(16);
  r.Take(firmware.length);
  return r.ok();
}

std::optional<std::vector<uint8_t>> KvfFirmwareBlockRequest(std::span<const uint8_t> file, uint32_t length,
                                                            uint32_t offset) {
  if (offset >= length) return std::nullopt;
  // For a length of 4100 the block at offset 4096 has 4 image bytes, and 124 bytes of FFh fill it.
  const size_t n = std::min<size_t>(kKvfFirmwareBlock, length - offset);
  wire::ByteReader r(file);
  r.Skip(16 + offset);
  const std::span<const uint8_t> image = r.Take(n);
  if (!r.ok()) return std::nullopt;
  // The offset travels in 16 bits, enough because a length accepted by the head check is at most
  // 59392.
  std::vector<uint8_t> block{static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>(offset >> 8)};
  block.insert(block.end(), image.begin(), image.end());
  block.resize(2 + kKvfFirmwareBlock, 0xFF);
  return KvfBlockRequest('A', block);
}

std::vector<uint8_t> KvfFirmwareFinishRequest(uint32_t length, uint32_t check) {
  uint8_t block[8];
  // Both numbers go low byte first, the length in bytes 0-3 and the check value in 4-7.
  for (int i = 0; i < 4; ++i) {
    block[i] = static_cast<uint8_t>(length >> (8 * i));
    block[4 + i] = static_cast<uint8_t>(check >> (8 * i));
  }
  return KvfBlockRequest('F', block);
}

std::string KvfFirmwareHeadText(KvfFirmwareHead head) {
  switch (head) {
    case KvfFirmwareHead::kGood: return {};
    case KvfFirmwareHead::kUnreadable: return "Не удалось прочитать из файла прошивки...";
    case KvfFirmwareHead::kNotFirmware: return "Ошибочный файл прошивки...";
    case KvfFirmwareHead::kBadLength: return "Ошибочная длина файла прошивки...";
  }
  return {};
}

std::optional<float> KvfCalibrationDivider(int16_t zero, int32_t code, double reference) {
  // Written as a negated comparison so that a NaN reference is refused too; an infinite one would
  // give a divider of 0.
  if (zero >= code || !(reference > 0) || !std::isfinite(reference)) return std::nullopt;
  // A code of 1200 with zero 200 at a reference of 5 gives 200, and KvfCalibratedValue then turns
  // the same code back into 5.
  return static_cast<float>((code - zero) / reference);
}

float KvfCalibratedValue(int32_t code, int16_t zero, float divider) {
  const float difference = static_cast<float>(code - zero);
  return divider == 0.0f ? difference : difference / divider;
}

}  // namespace logger
