/*
 * Turns a poll step into request bytes and a received record into display texts for the CC101
 * meter. One table row ties a step together: the code and byte 5 go into the request, and the
 * length tells the caller how much answer to await. Decoding checks neither the CRC nor the
 * length, so Cc101CheckAnswer has to pass first. Nothing here keeps state between calls.
 */
#include "electricity/cc101_frames.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"

// Bytes 0..5 must be final before this call. The high byte goes first, unlike standard Modbus RTU:
// a CRC of 0x1234 is stored as 0x12, 0x34.
uint16_t Cc101FinishRequest(uint8_t request[8]) {
  const uint16_t crc = ModbusCrc16(request, 6);
  request[6] = static_cast<uint8_t>(crc >> 8);
  request[7] = static_cast<uint8_t>(crc);
  return crc;
}

// The 0 for a bad length is also a possible CRC value, so it cannot serve as a fault sign.
uint16_t Cc101AnswerCrc(const CC101_ANSWER& answer) {
  if (answer.length < 2 || answer.length > sizeof answer.buffer) return 0;
  return ModbusCrc16(answer.buffer, answer.length - 2u);
}

bool Cc101CheckAnswer(const CC101_ANSWER& answer) {
  // Tested again before indexing: a length of 0 or 1 would make length - 2 negative.
  if (answer.length < 2 || answer.length > sizeof answer.buffer) return false;
  const uint16_t crc = Cc101AnswerCrc(answer);
  return answer.buffer[answer.length - 2] == (crc >> 8) && answer.buffer[answer.length - 1] == (crc & 0xFF);
}

namespace electricity {

namespace {

// Row order is step order. The length is 4 header bytes, the data and 2 CRC bytes: step 12 has
// four floats, 4 + 16 + 2 = 22. The rows must equal the number of texts Cc101DecodeStep returns,
// and a step starts where the previous one ends: step 19 fills rows 19..21, so step 20 begins at
// 22.
const Cc101Step kCc101Table[kCc101Steps] = {
    {17, 0, 22, 1, 1}, {18, 0, 16, 2, 1}, {19, 0, 12, 3, 1},  {20, 0, 10, 4, 1},  {21, 0, 7, 5, 1},
    {22, 0, 14, 6, 1}, {23, 0, 12, 7, 1}, {24, 0, 14, 8, 1},  {25, 0, 10, 9, 1},  {26, 0, 10, 10, 1},
    {0, 0, 8, 11, 1},  {1, 0, 22, 12, 1}, {8, 1, 10, 13, 1},  {9, 1, 10, 14, 1},  {10, 1, 10, 15, 1},
    {11, 1, 10, 16, 1}, {12, 1, 10, 17, 1}, {13, 1, 10, 18, 1}, {41, 0, 10, 19, 3}, {33, 0, 10, 22, 4},
};

// The fields of an answer, read through a reader over the bytes the record
// holds (its length, at most its buffer): a field past them reads as 0.
class Cc101Fields {
 public:
  // Keeps a view, not a copy: the record must outlive this object.
  explicit Cc101Fields(const CC101_ANSWER& answer)
      : bytes_(answer.buffer, std::min<size_t>(answer.length, sizeof answer.buffer)) {}

  uint8_t U8(size_t at) const { return At(at).U8(); }
  uint16_t U16(size_t at) const { return At(at).U16Le(); }
  int32_t I32(size_t at) const { return static_cast<int32_t>(At(at).U32Le()); }
  float Float(size_t at) const {
    // The bits are copied, not converted: bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    const uint32_t bits = At(at).U32Le();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // The text from byte 4 up to the first zero before `end`.
  std::string Text(size_t end) const {
    wire::ByteReader reader = At(4);
    std::string text;
    // Callers pass the step's length less 2 as `end`, which keeps the CRC out of a text that fills
    // its whole field.
    for (size_t i = 4; i < end && reader.remaining() > 0; ++i) {
      const uint8_t c = reader.U8();
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    return text;
  }

 private:
  wire::ByteReader At(size_t at) const {
    wire::ByteReader reader(bytes_);
    reader.Skip(at);
    return reader;
  }

  std::span<const uint8_t> bytes_;
};

std::string Cc101Fixed2(float value, char separator) {
  // An exact half of the last decimal rounds away from zero.
  std::string text = foundation::FormatFixedPoint(static_cast<double>(value), 2);
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// Declared apart from the definition because GCC takes the format attribute on a declaration; it
// makes the compiler check the arguments.
std::string Cc101Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Cc101Format(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  // A result over 127 bytes is cut, still with its terminating zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

std::string Cc101PortText(int port) {
  switch (port) {
    case 0: return "Нет порта";
    case 1: return "MBUS";
    case 2: return "Токовая петля";
    case 3: return "RS485";
    default: return "";
  }
}

const Cc101Step* Cc101StepOf(int step) { return step >= 1 && step <= kCc101Steps ? &kCc101Table[step - 1] : nullptr; }

void Cc101BuildRequest(uint8_t address, int step, uint8_t request[8]) {
  // A step outside 1..20 yields the same bytes as step 11 (code 0, byte 5 zero), so the caller
  // must keep to the range.
  const Cc101Step* s = Cc101StepOf(step);
  request[0] = address;
  request[1] = 0x03;
  request[2] = s ? s->code : 0;
  request[3] = 0;
  request[4] = 0;
  request[5] = s ? s->byte5 : 0;
  Cc101FinishRequest(request);
}

std::vector<std::string> Cc101DecodeStep(int step, CC101_ANSWER answer, char separator) {
  const Cc101Fields b(answer);
  switch (step) {
    case 1: return {b.Text(20)};
    case 2: return {b.Text(14)};
    case 3:
      // Plain binary fields, seconds first: 30, 15, 9, 5, 3, 24 in bytes 4..9 show as "09:15:30
      // 05/03/2024".
      return {Cc101Format("%02d:%02d:%02d %02d/%02d/%04d  ", b.U8(6), b.U8(5), b.U8(4), b.U8(7), b.U8(8),
                          2000 + b.U8(9))};
    case 4: return {b.Text(8)};
    case 5: return {std::to_string(b.U8(4))};
    case 6: return {b.Text(12)};
    case 7: {
      static const char* const kParity[3] = {"без паритета", "контроль на нечетность", "контроль на четность"};
      std::string text = b.U8(6) <= 3 ? Cc101PortText(b.U8(6)) : std::string();
      text += Cc101Format(":%d,%d,", b.U16(4), b.U8(7));
      // The bound protects the three-entry array; an unknown parity leaves its place empty between
      // the commas.
      if (b.U8(8) <= 2) text += kParity[b.U8(8)];
      return {text + Cc101Format(",%d", b.U8(9))};
    }
    case 8: return {Cc101Format("Кпр=%d кВт*ч Ke=%d мВт*ч", b.I32(4), b.U16(8))};
    case 9:
    case 10: return {std::to_string(b.I32(4))};
    case 11: return {std::to_string(b.U16(4))};
    case 12:
      return {"E+=" + Cc101Fixed2(b.Float(4), separator) + " E-=" + Cc101Fixed2(b.Float(8), separator) +
              " R+=" + Cc101Fixed2(b.Float(12), separator) + " R-=" + Cc101Fixed2(b.Float(16), separator)};
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return {Cc101Fixed2(b.Float(4), separator)};
    case 19: {
      // The port is in bits 3 and 4: 0x18 gives 3, "RS485".
      std::string port = Cc101PortText((b.U8(4) >> 3) & 3) + (b.U8(5) & 0x02 ? ", Усред.=15 мин" : ", Усред.=30 мин");
      std::string tariffs, energies;
      static const char* const kTariffs[4] = {"T1 ", "T2 ", "T3 ", "T4 "};
      static const char* const kEnergies[4] = {"E+ ", "E- ", "R+ ", "R- "};
      for (int bit = 0; bit < 4; ++bit) {
        // The shift binds before the mask. A byte of 0x05 gives "T1 T3 "; with no bits set the
        // text is empty but still takes its row.
        if (b.U8(6) >> bit & 1) tariffs += kTariffs[bit];
        if (b.U8(7) >> bit & 1) energies += kEnergies[bit];
      }
      return {port, tariffs, energies};
    }
    case 20: {
      static const char* const kAngles[4] = {"Угол сдвига 0…90", "Угол сдвига 90…180", "Угол сдвига 180…270",
                                             "Угол сдвига 270…360"};
      std::string tariff;
      // One bit per tariff; a combination such as 3 leaves the text empty.
      switch (b.U8(5)) {
        case 1: tariff = "T1"; break;
        case 2: tariff = "T2"; break;
        case 4: tariff = "T3"; break;
        case 8: tariff = "T4"; break;
        default: break;
      }
      // Unknown values become empty texts, not missing ones, so the later texts stay in their
      // rows.
      return {b.U8(4) <= 3 ? kAngles[b.U8(4)] : "", tariff, b.U8(6) != 0 ? "Лето" : "Зима",
              b.U8(7) == 4 ? "заряд батареи 100%" : "заряд батареи 0%"};
    }
    default: return {};
  }
}

}  // namespace electricity
