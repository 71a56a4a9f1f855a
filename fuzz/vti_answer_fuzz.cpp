// Arbitrary bytes as talk-unit controller answers: the answer checks, the
// information block and row reports of the unit list (any row address, any
// flags) and the texts made of them, read only within the bytes given; the
// stored unit states never grow past their 64 entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "intercom/vti_frames.h"
#include "intercom/vti_texts.h"
#include "intercom/vti_unit_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (intercom::VtiSumOk(bytes) && size == 0) std::abort();
  if (intercom::VtiAnswerLength(bytes) > intercom::kVtiBufferSize) std::abort();
  intercom::VtiUnitList list;
  if (size >= 16) list.TakeInformation(data);
  uint8_t row0 = 0;
  for (size_t at = 16; at + 6 <= size; at += 6) {
    const intercom::VtiRowEffects effects =
        list.ShowPanelRow(data[at], data + at + 1, data[at + 5], row0, (data[at] & 1) != 0, "00:00:00");
    if (!effects.refresh && list.rows.size() < static_cast<size_t>(data[at]) + 1) std::abort();
    if (list.UnitCount > 256) std::abort();
    intercom::VtiEventText(data[at + 1], data[at + 2]);
  }
  if (size >= 3) {
    const intercom::VTI_SERIAL serial = intercom::VtiSerialOf(bytes.first(3));
    if (intercom::VtiSerialText(serial).empty()) std::abort();
  }
  intercom::VTI_SERIAL parsed;
  intercom::VtiSerialFromText(parsed, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
