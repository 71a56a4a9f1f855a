// Firmware files come from the operator's disk: the Intel HEX and S-record
// loaders, the lift controllers' HEXFILE and the file-name and hex-text
// helpers must refuse any input cleanly and never write past the image; an
// accepted image holds no ambiguous byte and nothing above its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "controllers/firmware_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // A small limit makes "beyond the image" reachable; the guard bytes after
  // it must stay untouched.
  constexpr uint32_t kLimit = 0x12000;
  std::vector<uint8_t> image(kLimit + 16, 0xA5);
  uint8_t config[kHexConfigSize];
  const FirmwareLoad hex = controllers::ParseHexImage(bytes, image.data(), config, kLimit);
  if (hex.ok && (hex.length > kLimit || hex.oversized || hex.conflict)) std::abort();
  // An accepted image has nothing above its length but the fill.
  if (hex.ok)
    for (uint64_t i = hex.length; i < kLimit; ++i)
      if (image[i] != 0xFF) std::abort();
  const FirmwareLoad srec = controllers::ParseSRecordImage(bytes, image.data(), kLimit);
  if (srec.ok && srec.length > kLimit) std::abort();
  for (uint32_t i = kLimit; i < image.size(); ++i)
    if (image[i] != 0xA5) std::abort();

  HEXFILE file(size > 0 ? data[0] * 64u : 0);
  const bool loaded = file.LoadBytes(bytes);
  if (loaded && file.Length > file.Capacity()) std::abort();
  // A refusal always says why; a load never leaves a reason behind.
  if (loaded != file.Error.empty()) std::abort();

  const std::string text(reinterpret_cast<const char*>(data), size);
  uint8_t out[16];
  if (HexPairsToBytes(text.c_str(), out, sizeof out) > static_cast<int>(sizeof out)) std::abort();
  int32_t identity = 0, version = 0;
  (void)ParseFirmwareFileName(text, identity, version);
  return 0;
}
