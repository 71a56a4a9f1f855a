// Arbitrary bytes as the TDV-K block's answers: the status byte and its
// complement, an EPROM read's echo, data and check byte, 'Y' 0xA6, a TRC101
// word; and as an EPROM image opened in the settings dialog, decoded and
// encoded again. Nothing reads past the bytes given; an accepted answer
// holds its check, and a decoded image encodes to values in their fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "radio/bench/tdvk_eprom.h"
#include "radio/bench/tdvk_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  if (const auto status = radio::TdvkStatusOf(answer)) {
    if (size < 2 || static_cast<uint8_t>(~data[1]) != *status) __builtin_trap();
  }
  const uint8_t address = size > 0 ? data[0] : 0;
  const uint8_t count = size > 1 ? static_cast<uint8_t>(size - 2) : 0;
  if (radio::CheckTdvkEpromAnswer(answer, address, count) == radio::TdvkReadCheck::kOk) {
    if (radio::ComplementSum(answer.first(static_cast<size_t>(count) + 1)) != data[count + 1]) __builtin_trap();
  }
  radio::CheckTdvkEpromAnswer(answer, static_cast<uint8_t>(address + 1), 128);
  radio::TdvkIsYes(answer);
  radio::TdvkTrcWordOf(answer);
  radio::TdvkAnswerLength(answer);

  radio::TdvkEprom image{};
  std::copy_n(data, std::min(size, image.size()), image.begin());
  const radio::TdvkSetupView view = radio::DecodeTdvkSetup(image);
  if (view.divider < radio::kTdvkDividerMin || view.divider > radio::kTdvkDividerMax) __builtin_trap();
  if (view.timeout < 1 || view.timeout > 20 || view.sends < 1 || view.sends > 20) __builtin_trap();
  radio::EncodeTdvkSetup(view, image);
  if (image[7] != static_cast<uint8_t>(~image[6]) || image[13] != static_cast<uint8_t>(~image[12])) __builtin_trap();
  radio::TdvkExpectedPassword(image);
  radio::TdvkEpromLines(answer);
  return 0;
}
