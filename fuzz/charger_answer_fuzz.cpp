// Arbitrary bytes as the radio-card charger's answers: a serial state, a
// serial sweep of either channel, an identifier answer, a radio 'p' packet
// with a sweep part or a state record, and a typed identifier. Nothing reads
// past the bytes given; a sweep taken has its currents in 0..300 mA.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "radio/bench/charger_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  radio::ChargerState state;
  radio::ParseChargerStateAnswer(answer, state);
  for (uint8_t channel : {1, 2}) {
    radio::ChargerSweep sweep;
    if (radio::ParseChargerSweepAnswer(answer, channel, sweep) == radio::ChargerAnswerCheck::kOk) {
      for (uint16_t ma : sweep.ma)
        if (ma > 300) __builtin_trap();
    }
  }
  radio::ParseChargerIdAnswer(answer);
  radio::ParseChargerRecord(answer);
  radio::ChargerSweep radio_sweep;
  radio::ChargerSweepClose closing;
  radio::ApplyChargerRadioSweep(answer, radio_sweep, &closing);
  for (uint16_t ma : radio_sweep.ma)
    if (ma > 300) __builtin_trap();
  radio::ReadChargerId(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
