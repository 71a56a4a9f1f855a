/*
 * Builds the logger's request frames and takes its answers apart, with no input or output of its
 * own. The request builders put down a letter and its fields and finish through KvfSealed, which
 * adds the checksum. For answers, KvfAnswerLength tells from the request how many bytes to wait
 * for, while KvfVarLength and KvfVarData open the answers that carry their own length.
 */
#include "logger/kvf_frames.h"

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace logger {

void KvfSetChecksum(std::span<uint8_t> bytes) {
  if (bytes.empty()) return;
  // The last byte is the negated sum of the others: for 'V', 2 the sum is 0x58, so 0xA8 follows
  // and the total wraps to 0.
  bytes.back() = static_cast<uint8_t>(0u - Sum8(bytes.first(bytes.size() - 1)));
}

bool KvfChecksumValid(std::span<const uint8_t> bytes) { return !bytes.empty() && Sum8(bytes) == 0; }

namespace {

std::vector<uint8_t> KvfSealed(std::vector<uint8_t> request) {
  // Room for the checksum; KvfSetChecksum overwrites this byte and leaves it out of the sum.
  request.push_back(0);
  KvfSetChecksum(request);
  return request;
}

void KvfPut32(std::vector<uint8_t>& out, uint32_t value) {
  // Low byte first: 0x5AA5 goes out as A5 5A 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> KvfBareRequest(char letter) { return KvfSealed({static_cast<uint8_t>(letter)}); }

std::vector<uint8_t> KvfValueRequest(uint8_t index) { return KvfSealed({'V', index}); }

std::vector<uint8_t> KvfSetRequest(uint8_t index, uint32_t argument) {
  std::vector<uint8_t> request{'Z', index};
  KvfPut32(request, argument);
  return KvfSealed(std::move(request));
}

std::vector<uint8_t> KvfChannelReadRequest(uint8_t index) { return KvfSealed({'M', index}); }

std::vector<uint8_t> KvfBlockRequest(char letter, std::span<const uint8_t> block) {
  std::vector<uint8_t> request{static_cast<uint8_t>(letter)};
  request.insert(request.end(), block.begin(), block.end());
  return KvfSealed(std::move(request));
}

std::optional<std::vector<uint8_t>> KvfFieldRequest(char letter, std::span<const uint8_t> field) {
  if (field.size() > kKvfMaxField) return std::nullopt;
  // The length byte also counts the letter, itself and the checksum, so 252 field bytes give 255,
  // the most it can hold.
  std::vector<uint8_t> request{static_cast<uint8_t>(letter), static_cast<uint8_t>(field.size() + 3)};
  request.insert(request.end(), field.begin(), field.end());
  return KvfSealed(std::move(request));
}

size_t KvfVarLength(std::span<const uint8_t> head) {
  wire::ByteReader reader(head);
  reader.Skip(1);
  const uint16_t length = reader.U16Le();
  return reader.ok() ? length : 0;
}

std::span<const uint8_t> KvfVarData(std::span<const uint8_t> answer) {
  // Guards the unsigned subtraction below. Exactly 4 bytes are a valid answer with no data.
  if (answer.size() < 4) return {};
  return answer.subspan(3, answer.size() - 4);
}

std::string KvfModemText(std::span<const uint8_t> answer) {
  std::string text;
  for (uint8_t b : KvfVarData(answer)) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

size_t KvfAnswerLength(std::span<const uint8_t> request) {
  if (request.empty()) return 0;
  switch (request[0]) {
    case 'C':
      return kKvfMainAnswerLength;
    case 'D':
      return kKvfAdcAnswerLength;
    case 'E':
      return kKvfInterfaceAnswerLength;
    case 'H':
      return kKvfDumpAnswerLength;
    case 'J':
      return kKvfUbatAnswerLength;
    case 'M':
      return kKvfChannelAnswerLength;
    case 'S':
      return kKvfStateAnswerLength;
    case 'V':
      return kKvfValueAnswerLength;
    case 'A':
    case 'F':
    case 'L':
    case 'N':
    case 'P':
    case 'U':
    case 'W':
    case 'X':
    case 'Y':
    case 'Z':
      return kKvfAckLength;
    // Q, R and T end here, their answers having no fixed length.
    default:
      return 0;
  }
}

namespace {
bool KvfAnswerSumOk(std::span<const uint8_t> answer) { return KvfChecksumValid(answer); }
}  // namespace

const devkit::ProtocolRecord kKvfProtocol = {"ЕЗМ-GSM", KvfAnswerLength, 0, KvfAnswerSumOk};

}  // namespace logger
