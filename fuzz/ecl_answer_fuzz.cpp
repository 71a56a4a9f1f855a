// Arbitrary bytes as an ECL Comfort 210 answer: the read and write checks
// of both framings and the error-answer test read only the bytes given; an
// accepted RTU read answer always carries its slave, function and CRC.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devkit/protocol_record.h"
#include "engineering/ecl_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  const uint8_t slave = size > 0 ? data[0] : 1;
  for (bool tcp : {false, true}) {
    const auto value = engineering::EclReadAnswerValue(answer, slave, tcp);
    if (value && !tcp && (size < 7 || data[1] != 0x04 || !engineering::EclRtuCrcOk(answer.first(7)))) std::abort();
    // A write answer accepted is the request's echo.
    const auto rtu = engineering::EclRtuWriteRequest(slave, 11178, 300);
    const auto mbap = engineering::EclTcpWriteRequest(slave, 11178, 300);
    const std::span<const uint8_t> request = tcp ? std::span<const uint8_t>(mbap) : std::span<const uint8_t>(rtu);
    if (engineering::EclWriteAnswerOk(answer, request, tcp) &&
        !std::equal(request.begin() + (tcp ? 7 : 0), request.begin() + (tcp ? 12 : 6), answer.begin() + (tcp ? 7 : 0)))
      std::abort();
  }
  (void)engineering::EclIsErrorAnswer(answer, slave);
  (void)devkit::ExpectedLength(&engineering::kEclProtocol, answer, 0);
  (void)devkit::IntegrityOk(engineering::kEclProtocol, answer);
  return 0;
}
