#pragma once
// The protocol record of a device family, in the manner of libmodbus's
// backend table: what the exchange loop and the answer checks need to know
// of a family's frames, written once beside its frame functions:
//
//   - the answer length a request expects (libmodbus's
//     compute_response_length_from_request), 0 when the request alone does
//     not tell and the caller names the length;
//   - the length of the device's error answer, which ends the wait for a
//     longer answer early (0: the device has none);
//   - the integrity check of an answer (a sum or a CRC from
//     foundation/checksums.h), null when the frames carry none.
//
//   const devkit::ProtocolRecord kMerc230Protocol = {"Меркурий-230", Merc230AnswerLength, 4, Merc230AnswerCrcOk};
//   devkit::ByteExchange exchange(connection, &kMerc230Protocol);
//
// Every function takes the bytes as a span and reads them through
// wire::ByteReader; none reads past what it is given.

#include <cstddef>
#include <cstdint>
#include <span>

namespace devkit {

struct ProtocolRecord {
  const char* name;  // the family's device, for journals
  size_t (*answer_length)(std::span<const uint8_t> request);
  size_t error_length;
  bool (*integrity_ok)(std::span<const uint8_t> answer);
};

// The length to wait for: `named` when not 0, else what the record says of
// the request (0 when neither tells).
size_t ExpectedLength(const ProtocolRecord* protocol, std::span<const uint8_t> request, size_t named);

// What the length of an answer (`received` bytes) says against the
// expected one.
enum class AnswerShape {
  Complete,     // exactly the expected length
  ErrorAnswer,  // the record's error-answer length where more was expected
  Short,        // fewer bytes (the error answer's length excepted)
  Long,         // more bytes than expected
};
AnswerShape ShapeOf(const ProtocolRecord& protocol, size_t received, size_t expected);

// True when the record has no integrity check or the answer passes it.
bool IntegrityOk(const ProtocolRecord& protocol, std::span<const uint8_t> answer);

}  // namespace devkit
