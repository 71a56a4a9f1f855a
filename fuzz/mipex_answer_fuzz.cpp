// What a MIPEX element answers to "F" (any bytes): the record is taken only
// at its exact length with a good check byte, its fields read unchecked
// from any length stay in bounds, and its texts never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "gas/mipex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> reply(data, size);
  if (const auto r = gas::ReadMipexRecord(reply)) {
    if (size != gas::kMipexRecordSize) std::abort();
    if (r->serial < 0 || r->status < 0 || r->temperature_code < 0) std::abort();
    (void)gas::MipexCaption(r->serial);
    (void)gas::MipexStatusLine(r->status);
    (void)gas::MipexPercentText(r->user_concentration);
    (void)gas::MipexTemperatureText(r->temperature_code);
  }
  // The same fields read unchecked from an answer of any length (the
  // GDU-31 window's element page): never negative, never past the end.
  const gas::MipexRecord fields = gas::ReadMipexFields(reply);
  if (fields.serial < 0 || fields.stz < 0 || fields.temperature_code < 0) std::abort();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto span = gas::ReadMipexSpan(text);
  if (span.command && span.command->size() != 10) std::abort();
  return 0;
}
