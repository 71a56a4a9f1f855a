// Arbitrary bytes as APC Smart-UPS answers: the line assembly keeps alert
// characters, carriage returns and line feeds out of the answer and stops at
// the first line feed; every text of an answer is made from it alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engineering/apc_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string answer;
  size_t alerts = 0;
  const bool ended = engineering::ApcTakeAnswerBytes(std::span<const uint8_t>(data, size), &answer,
                                                     [&](uint8_t c) {
                                                       if (!engineering::ApcAlertText(c)) std::abort();
                                                       ++alerts;
                                                     });
  if (answer.size() + alerts > size) std::abort();
  for (char c : answer)
    if (c == '\n' || c == '\r' || engineering::ApcAlertText(static_cast<uint8_t>(c))) std::abort();
  (void)ended;
  (void)engineering::ApcSensitivityText(answer);
  (void)engineering::ApcTransferReason(answer);
  (void)engineering::ApcBatteryResultText(answer);
  return 0;
}
