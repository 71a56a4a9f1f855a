/*
 * Derives from a family's protocol record how many bytes to await and how the answer received
 * measures up.
 */
#include "devkit/protocol_record.h"

namespace devkit {

size_t ExpectedLength(const ProtocolRecord* protocol, std::span<const uint8_t> request, size_t named) {
  if (named != 0) return named;
  if (protocol && protocol->answer_length) return protocol->answer_length(request);
  return 0;
}

AnswerShape ShapeOf(const ProtocolRecord& protocol, size_t received, size_t expected) {
  if (received == expected) return AnswerShape::Complete;
  // With error_length 4 and 19 expected, 4 bytes are ErrorAnswer; with 3 expected the same 4 bytes
  // are Long.
  if (protocol.error_length != 0 && received == protocol.error_length && expected > protocol.error_length)
    return AnswerShape::ErrorAnswer;
  return received < expected ? AnswerShape::Short : AnswerShape::Long;
}

bool IntegrityOk(const ProtocolRecord& protocol, std::span<const uint8_t> answer) {
  return protocol.integrity_ok == nullptr || protocol.integrity_ok(answer);
}

}  // namespace devkit
