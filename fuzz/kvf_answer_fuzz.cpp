// Arbitrary bytes as an EZM-GSM logger answer (fixed and variable frames,
// modem texts), as a modem answer text for the IP address, and as a
// ".uspd" settings file: nothing is read past the bytes given, a variable
// answer's data never reach beyond it, and every text field of the loaded
// record ends inside its field.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger/kvf_check.h"
#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> answer(bytes);
  (void)logger::KvfChecksumValid(answer);
  (void)logger::KvfAnswerLength(answer);
  const size_t announced = logger::KvfVarLength(answer);
  if (size < 3 && announced != 0) std::abort();
  const std::span<const uint8_t> var = logger::KvfVarData(answer);
  if (!var.empty() && (var.data() < bytes.data() || var.data() + var.size() > bytes.data() + size)) std::abort();
  if (logger::KvfModemText(answer).size() > var.size()) std::abort();
  const std::string text(bytes.begin(), bytes.end());
  if (logger::KvfParseIpAddress(text).size() > size) std::abort();
  if (logger::MarkLineBreaks(text).size() > 5 * size) std::abort();

  logger::KVF_CONFIG config{};
  config.LoadSettingsBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (config.GetPassword().size() > 19 * 3 || config.GetSrvName().size() > 63 * 3) std::abort();
  if (config.Password[19] != 0 || config.SrvName[63] != 0 || config.DevicePassword[31] != 0) std::abort();
  for (size_t n = 0; n < logger::kKvfChannelCount; ++n)
    if (config.Channels[n].GetName().size() > 8 * 3 || config.Channels[n].Unit[7] != 0) std::abort();
  (void)config.SettingsFileBytes();
  return 0;
}
