/*
 * Builds and checks the controller's frames, and maps profile entries and link states to output
 * words and texts. The exchange record and ParseKapriumReply share KapriumReplyCrcOk, so both
 * judge a reply by the same length and CRC rule. The functions keep no state between calls.
 */
#include "gasstand/kaprium_frames.h"

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace gasstand {

uint8_t KapriumCrc8(std::span<const uint8_t> bytes) {
  return foundation::OneWireCrc8(bytes.data(), static_cast<int>(bytes.size()));
}

// For 0x1440 the bytes are 5A 40 14, followed by the CRC of those three; the last byte is 0 only
// until that CRC is known.
std::array<uint8_t, kKapriumRequestSize> BuildKapriumRequest(uint16_t output_word) {
  std::array<uint8_t, kKapriumRequestSize> request{kKapriumLead, static_cast<uint8_t>(output_word & 0xFF),
                                                   static_cast<uint8_t>(output_word >> 8), 0};
  request[3] = KapriumCrc8(std::span<const uint8_t>(request.data(), 3));
  return request;
}

// The length test must come first: first() and the index below need all eleven bytes.
bool KapriumReplyCrcOk(std::span<const uint8_t> reply) {
  if (reply.size() != kKapriumReplySize) return false;
  return KapriumCrc8(reply.first(kKapriumReplySize - 1)) == reply[kKapriumReplySize - 1];
}

std::optional<KapriumReply> ParseKapriumReply(std::span<const uint8_t> bytes) {
  if (!KapriumReplyCrcOk(bytes)) return std::nullopt;
  wire::ByteReader r(bytes);
  // The lead byte is not compared with anything, though the CRC covers it.
  r.Skip(1);
  KapriumReply reply;
  reply.state_word = r.U16Le();
  reply.temp1_code = r.U16Le();
  reply.temp2_code = r.U16Le();
  reply.pressure_code = r.U16Le();
  // A raw flag byte of 0xFA becomes 0x02, START of ramp 2 alone.
  reply.buttons = static_cast<uint8_t>(r.U8() & (kButtonStart1 | kButtonStart2 | kButtonStop));
  if (!r.ok()) return std::nullopt;
  return reply;
}

// The answer is 0 when the lead byte or the four-byte length does not match.
size_t KapriumAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader r(request);
  return r.U8() == kKapriumLead && request.size() == kKapriumRequestSize ? kKapriumReplySize : 0;
}

const devkit::ProtocolRecord kKapriumProtocol = {"KAPRIUM", KapriumAnswerLength, 0, KapriumReplyCrcOk};

const std::array<uint16_t, kStandProfileCount> STAND_OUTPUT_WORDS = {
    0x1440, 0x1300, 0x13C0, 0x1312, 0x1310, 0x1390, 0x1391, 0x1392, 0x3314, 0x1340,
    0x1440, 0x0C80, 0x0DC0, 0x0C8A, 0x0C88, 0x0D88, 0x0D89, 0x0D8A, 0x4C8C, 0x0CC0,
};

// Both ramps share ten names: entry 16 gives 16 % 10 = 6, "Тест Qmax".
const char* StandProfileName(int entry) {
  static const char* const kNames[10] = {
      "Останов обеих рамп",
      "Начало",
      "Измерение атмосферного давления",
      "Накачка проверки герметичности",
      "Проверка герметичности",
      "Сброс давления после проверки герметичности",
      "Тест Qmax",
      "Тест 0.2 Qmax",
      "Тест Qmin",
      "Завершение",
  };
  if (entry < 0 || entry >= kStandProfileCount) return "";
  return kNames[entry % 10];
}

std::optional<uint16_t> StandProfileWord(int entry) {
  // The test guards the cast below: -1 as size_t would index far past the table.
  if (entry < 0 || entry >= kStandProfileCount) return std::nullopt;
  return STAND_OUTPUT_WORDS[static_cast<size_t>(entry)];
}

// kLinkNone has no text of its own and gets the empty default, as unknown numbers do.
const char* LinkStateText(int state) {
  switch (state) {
    case kLinkOk: return "Стенд KAPRIUM подключён...";
    case kLinkNoCount: return "Не удается определить количество принятых байт...";
    case kLinkNoAnswer: return "Нет ответа от KAPRIUM...";
    case kLinkLength: return "Ошибка длины в ответе KAPRIUM...";
    case kLinkNotRead: return "Не прочитан ответ KAPRIUM...";
    case kLinkCrc: return "Ошибка CRC в ответе KAPRIUM...";
    default: return "";
  }
}

}  // namespace gasstand
