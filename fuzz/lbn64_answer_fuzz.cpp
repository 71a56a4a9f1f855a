// The ЛБН-64's answers as the window reads them: the group bytes and the
// readings judged into channel states and resistance texts, the kind cells
// unpacked, and threshold cells worked back into resistor values.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "multiline/lbn64_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  multiline::Lbn64Data d;
  uint8_t bytes[64 + 16 + 8 + 8 + 16 + 8 + 3] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  const uint8_t* p = bytes;
  std::memcpy(d.Reading.data(), p, 64), p += 64;
  std::memcpy(d.TypeBytes.data(), p, 16), p += 16;
  std::memcpy(d.NamurBitsA.data(), p, 8), p += 8;
  std::memcpy(d.NamurBitsB.data(), p, 8), p += 8;
  std::memcpy(d.FireStatus.data(), p, 16), p += 16;
  std::memcpy(d.SecurityStatus.data(), p, 8), p += 8;
  multiline::UnpackKinds(d.TypeBytes, &d.ChannelType);
  for (int c = 0; c < 64; ++c) {
    const uint8_t code = multiline::JudgeChannelState(d, c);
    if (code < 1 || code > 12 || !*multiline::StateHintText(code)) __builtin_trap();
    if (multiline::ResistanceText(d.Reading[c]).empty()) __builtin_trap();
  }
  if (multiline::PackKinds(d.ChannelType) != d.TypeBytes) __builtin_trap();
  const std::array<uint8_t, 3> codes = {p[0], p[1], p[2]};
  std::array<float, 2> resistors{};
  for (auto kind : {multiline::ThresholdKind::kNamur, multiline::ThresholdKind::kSecurity,
                    multiline::ThresholdKind::kFire})
    if (multiline::ResistorsFromCodes(kind, codes, 50.0f, &resistors))
      for (float r : resistors) (void)multiline::KiloOhmToCode(r), (void)multiline::OneDecimal(r);
  return 0;
}
