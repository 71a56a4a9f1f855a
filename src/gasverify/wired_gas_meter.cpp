/*
 * Builds the request frames of the wired gas meter, checks and decodes its answers, plans EPROM
 * writes and forms the texts shown to the operator. It does no input or output itself: a caller
 * sends the frame and passes back the bytes received. Requests and answers share one rule, that
 * all bytes of a frame add up to 0 modulo 256. CheckGazAnswer must accept an answer before
 * ReadGazCurrent or ReadGazSerial decodes it, since those two test only that enough bytes are
 * there. Only GazSearch carries state from call to call.
 */
#include "gasverify/wired_gas_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "radio/meter_packets.h"

namespace gasverify {

uint8_t GazByteSum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

// Here n is the place of the checksum byte, and the bytes before it are summed. A sum of 0x19
// gives 0xE7, and together they make 0x100, which is 0 in a byte. When n lies outside the span the
// frame stays unchanged.
void SetFrameChecksum(std::span<uint8_t> bytes, size_t n) {
  if (n >= bytes.size()) return;
  bytes[n] = static_cast<uint8_t>(0u - GazByteSum(bytes.first(n)));
}

std::vector<uint8_t> BuildGazRequest(GazCommand command, uint32_t address, std::span<const uint8_t> params) {
  // The seven fixed bytes are the length, the command, four of address and the checksum.
  // Parameters that would overrun the buffer limit give an empty vector, which the caller must
  // test before sending.
  const size_t length = 7 + params.size();
  if (length > kGazRequestBuffer) return {};
  std::vector<uint8_t> frame(length);
  frame[0] = static_cast<uint8_t>(length);
  frame[1] = static_cast<uint8_t>(command);
  // The address goes low byte first: serial 3-1000 has address 0x000303E8 and is sent as E8 03 03
  // 00.
  for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<uint8_t>(address >> (8 * i));
  for (size_t i = 0; i < params.size(); ++i) frame[6 + i] = params[i];
  SetFrameChecksum(frame, length - 1);
  return frame;
}

// The probe carries a one-byte address and no parameters, so it cannot go through BuildGazRequest,
// whose address takes four bytes. The last 0 only holds the place of the checksum.
std::array<uint8_t, 4> BuildGazProbe(uint8_t address) {
  std::array<uint8_t, 4> frame{4, static_cast<uint8_t>(GazCommand::Probe), address, 0};
  SetFrameChecksum(frame, 3);
  return frame;
}

// Gives the whole frame length, checksum included. Only EpromRead uses count: 16 bytes make an
// answer of 25. The single byte that answers a probe is too short for CheckGazAnswer, which needs
// at least seven.
size_t GazAnswerLength(GazCommand command, uint8_t count) {
  switch (command) {
    case GazCommand::Current: return 27;
    case GazCommand::Serial: return 12;
    case GazCommand::EpromRead: return static_cast<size_t>(count) + 9;
    case GazCommand::EpromWrite: return 10;
    case GazCommand::SetClock: return 12;
    case GazCommand::Initialise: return 8;
    case GazCommand::RamBank: return 9;
    case GazCommand::RamRead: return 41;
    case GazCommand::Valve: return 9;
    case GazCommand::Probe: return 1;
  }
  return 0;
}

int GazTries(GazCommand command) {
  switch (command) {
    case GazCommand::EpromWrite:
    case GazCommand::SetClock:
    case GazCommand::Initialise: return 5;
    case GazCommand::Probe: return 1;
    default: return 3;
  }
}

uint32_t GazAddressOfSerial(uint8_t prefix, uint16_t number) {
  return static_cast<uint32_t>(number) + static_cast<uint32_t>(prefix) * 65536u;
}

bool CheckGazAnswer(std::span<const uint8_t> answer, GazCommand command, uint32_t address, size_t expected_length) {
  wire::ByteReader r(answer);
  const uint8_t length = r.U8();
  const uint8_t marker = r.U8();
  const uint32_t from = r.U32Le();
  const uint8_t echo = r.U8();
  if (!r.ok()) return false;
  // For the two memory reads expected_length is not compared; the stated length need only fit the
  // bytes received, so their caller must check how much data came.
  const bool stated_length = command == GazCommand::EpromRead || command == GazCommand::RamRead;
  if (!stated_length && length != expected_length) return false;
  // The sum runs over the length the answer states; a length past the bytes
  // received is refused rather than summed over stale buffer bytes.
  if (length < 7 || length > answer.size()) return false;
  if (GazByteSum(answer.first(length)) != 0) return false;
  if (marker != 0xFF || from != address) return false;
  // An answer to Current has no command echo: its byte 6 is already the first byte of the reading.
  if (command != GazCommand::Current && echo != static_cast<uint8_t>(command)) return false;
  return true;
}

// The fields fill bytes 6 to 25 in a fixed order, and with the checksum they make the 27 bytes
// GazAnswerLength gives. A skip or read added here shifts every later field.
std::optional<GazCurrentData> ReadGazCurrent(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  r.Skip(6);
  const auto bcd = r.Take(5);
  r.Skip(1);
  GazCurrentData data;
  data.temperature = static_cast<int8_t>(r.U8());
  data.half_degree = (r.U8() & 0x80) != 0;
  r.Skip(1);
  data.battery_tenths = r.U8();
  for (auto& c : data.corrections) c = static_cast<int8_t>(r.U8());
  // Counters are 24 bits, low byte first: 10 27 01 is 10000 + 65536 = 75536 hours. The low part is
  // read in its own statement because the operands of | have no fixed order of evaluation.
  const uint32_t run_low = r.U16Le();
  data.run_hours = run_low | (static_cast<uint32_t>(r.U8()) << 16);
  const uint32_t sabotage_low = r.U16Le();
  data.sabotage_hours = sabotage_low | (static_cast<uint32_t>(r.U8()) << 16);
  data.version = r.U8();
  // Must come before the loop, which indexes all five bytes of bcd.
  if (!r.ok()) return std::nullopt;
  // The highest digits come last, so the loop runs backwards and puts the point after six digits:
  // 50 34 12 00 00 becomes "000012.3450".
  for (int i = 4; i >= 0; --i) {
    data.reading += static_cast<char>('0' + (bcd[i] >> 4));
    data.reading += static_cast<char>('0' + (bcd[i] & 0x0F));
    if (i == 2) data.reading += '.';
  }
  return data;
}

std::optional<uint32_t> ReadGazSerial(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  r.Skip(7);
  const uint32_t record = r.U32Le();
  if (!r.ok()) return std::nullopt;
  return record;
}

// Bits 16 to 23 are the prefix and the low 16 bits the number, as in GazAddressOfSerial; the top
// byte is ignored. 0x000303E8 gives "3-1000".
std::string GazSerialText(uint32_t record) {
  return std::to_string((record >> 16) & 0xFF) + "-" + std::to_string(record & 0xFFFF);
}

double CorrectionToPercent(int8_t value, double s) { return value * 100.0 / radio::GasCorrectionUnits(s); }

std::optional<int8_t> PercentToGazCorrection(double percent) {
  // Truncation goes towards zero, so the stored correction is never larger in size than the
  // percentage asked for.
  const double value = std::trunc(percent * 0.01 * radio::GasCorrectionUnits(2));
  // The range is tested before the cast, as converting a double that does not fit is undefined.
  // The negated form also refuses NaN.
  if (!(value >= -128.0 && value <= 127.0)) return std::nullopt;
  return static_cast<int8_t>(value);
}

std::optional<std::vector<GazEpromWrite>> GazAddressWrites(const std::string& serial_text) {
  const size_t dash = serial_text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto prefix = foundation::ReadFieldInteger(serial_text.substr(0, dash), 0, 255);
  const auto number = foundation::ReadFieldInteger(serial_text.substr(dash + 1), 0, 65535);
  if (!prefix || !number || (*prefix == 0 && *number == 0)) return std::nullopt;
  const uint8_t pp = static_cast<uint8_t>(*prefix);
  const uint8_t low = static_cast<uint8_t>(*number & 0xFF);
  const uint8_t high = static_cast<uint8_t>(*number >> 8);
  // Makes the five bytes of a copy add up to 0. For "3-1000" the bytes 03, E8 and 03 sum to 0xEE,
  // so the check is 0x12.
  const uint8_t check = static_cast<uint8_t>(0u - static_cast<uint8_t>(pp + low + high));
  std::vector<GazEpromWrite> writes;
  // The address is stored in three copies of five bytes. From base upwards each holds low, high,
  // prefix, 0 and check, and the check is listed last.
  for (uint8_t base : {36, 41, 46}) {
    writes.push_back({static_cast<uint8_t>(base + 3), 0});
    writes.push_back({static_cast<uint8_t>(base + 2), pp});
    writes.push_back({static_cast<uint8_t>(base + 1), high});
    writes.push_back({base, low});
    writes.push_back({static_cast<uint8_t>(base + 4), check});
  }
  return writes;
}

std::vector<GazEpromWrite> GazCorrectionWrites(const std::array<int8_t, 3>& corrections) {
  std::vector<GazEpromWrite> writes;
  for (int i = 0; i < 3; ++i) {
    const auto value = static_cast<uint8_t>(corrections[i]);
    writes.push_back({static_cast<uint8_t>(20 + 2 * i), value});
    // Each correction is followed by its complement: -5 puts FB at 20 and 04 at 21. The cast is
    // needed because ~ works on an int.
    writes.push_back({static_cast<uint8_t>(21 + 2 * i), static_cast<uint8_t>(~value)});
  }
  return writes;
}

// Writes count as confirmed from the front of the list, so they must have been sent in its order.
// With 2 of 6 confirmed, the first two are shown with values and the other four by address alone.
std::string GazCorrectionPartText(const std::vector<GazEpromWrite>& writes, size_t confirmed) {
  confirmed = std::min(confirmed, writes.size());
  std::string text = confirmed == 0 ? "Коррекция не записана." : "Коррекция записана не полностью.";
  text += "\nПодтверждена запись: ";
  for (size_t i = 0; i < confirmed; ++i) {
    char item[32];
    std::snprintf(item, sizeof item, "%sEPROM[%u]=%02Xh", i ? ", " : "", writes[i].address, writes[i].value);
    text += item;
  }
  if (confirmed == 0) text += "нет";
  if (confirmed < writes.size()) {
    text += "\nНе подтверждена: ";
    for (size_t i = confirmed; i < writes.size(); ++i)
      text += (i > confirmed ? ", EPROM[" : "EPROM[") + std::to_string(writes[i].address) + "]";
  }
  return text;
}

namespace {

std::string Fixed(double value, int decimals, char separator) {
  std::string out = foundation::FormatFixedPoint(value, decimals);
  for (char& c : out)
    if (c == '.') c = separator;
  return out;
}

}  // namespace

// The separator reaches only the battery and the corrections; the reading and the temperature keep
// their full stop. A battery value of 36 with a comma gives "3,6 В".
GazCurrentRows GazRowsOf(const GazCurrentData& data, char separator) {
  GazCurrentRows rows;
  rows.reading = data.reading;
  rows.temperature = std::to_string(data.temperature) + (data.half_degree ? ".5" : ".0");
  rows.battery = Fixed(data.battery_tenths * 0.1, 1, separator) + " В";
  rows.run_time = std::to_string(data.run_hours) + " час";
  rows.sabotage = std::to_string(data.sabotage_hours) + " час";
  rows.version = std::to_string(data.version);
  rows.correction = "мин=" + Fixed(CorrectionToPercent(data.corrections[0], 2), 2, separator) + " %   ср=" +
                    Fixed(CorrectionToPercent(data.corrections[1], 2), 2, separator) + " %  макс=" +
                    Fixed(CorrectionToPercent(data.corrections[2], 2), 2, separator) + " %";
  return rows;
}

std::vector<GazEpromWrite> GazProductionDateWrites(uint32_t seconds) {
  std::vector<GazEpromWrite> writes;
  for (int i = 0; i < 4; ++i)
    writes.push_back({static_cast<uint8_t>(1 + i), static_cast<uint8_t>(seconds >> (8 * i))});
  return writes;
}

std::array<uint8_t, 4> GazClockParams(uint64_t seconds) {
  // The clock counts units of four seconds, so up to three seconds are dropped: 1000 s is sent as
  // 250, or FA 00 00 00.
  const auto quarter = static_cast<uint32_t>(seconds / 4);
  return {static_cast<uint8_t>(quarter), static_cast<uint8_t>(quarter >> 8), static_cast<uint8_t>(quarter >> 16),
          static_cast<uint8_t>(quarter >> 24)};
}

std::string GazDumpColumnTitle(int column, uint32_t base) {
  char text[8];
  // Column 1 shows the byte at base itself, so with base 0x14 it is titled "x4".
  std::snprintf(text, sizeof text, "x%X", static_cast<unsigned>((column - 1 + base) % 16));
  return text;
}

std::string GazDumpRowTitle(int row, uint32_t base) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xx", static_cast<unsigned>(((base + 16u * row - 16u) / 16u) % 256u));
  return text;
}

std::array<std::string, 3> GazDumpCellTexts(std::span<const uint8_t, 256> bytes, uint32_t base, int index) {
  const int i = index & 0xFF;
  // The low byte comes first, so E8 03 reads as 1000. The last cell pairs with byte 0, which keeps
  // the index inside the span.
  const unsigned word = bytes[i] + 256u * bytes[(i + 1) % 256];
  char a[64], b[64], c[64];
  std::snprintf(a, sizeof a, "Адрес: %u  [0x%02X]", static_cast<unsigned>(base + i), static_cast<unsigned>(base + i));
  std::snprintf(b, sizeof b, "Значение: %u  [0x%02X]", bytes[i], bytes[i]);
  std::snprintf(c, sizeof c, "Значение int: %u  [0x%04X]", word, word);
  return {a, b, c};
}

std::string GazSearchResultText(std::span<const uint8_t> found) {
  if (found.empty()) return "Счетчики не найдены...";
  std::string text = "Найдены счетчики: ";
  for (size_t i = 0; i < found.size(); ++i) {
    if (i) text += ",";
    text += std::to_string(found[i]);
  }
  return text;
}

std::optional<uint8_t> GazSearch::Next() {
  const uint8_t a = last_++;
  // The last address given is 254. The caller must stop at the empty result, because a further
  // call would return 0.
  if (a == 254) return std::nullopt;
  return static_cast<uint8_t>(a + 1);
}

}  // namespace gasverify
