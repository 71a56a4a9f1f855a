// The LoRa window's packet files on arbitrary bytes: a ".lrpk" file read
// whole (magic, header word, 80-byte records, a trailing part left out)
// and each record shown as the packet table shows it; then the same bytes
// through the file loader by path. Every record read is whole and its data
// text stays within its 64 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "radionet/lora/lora_files.h"
#include "radionet/lora/lora_packet.h"

namespace {

void LoraFileExpect(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<radionet_lora::LORA_PACKET> packets;
  const radionet_lora::LrpkLoad result = radionet_lora::ParseLrpkFile(bytes, packets);
  if (result == radionet_lora::LrpkLoad::kLoaded) {
    LoraFileExpect(size >= radionet_lora::kLrpkHeaderSize);
    LoraFileExpect(packets.size() == (size - radionet_lora::kLrpkHeaderSize) / radionet_lora::kLoraPacketSize);
    for (const radionet_lora::LORA_PACKET& p : packets) {
      // Each byte is a code page 1251 character: at most three bytes of UTF-8.
      LoraFileExpect(radionet_lora::PacketDataText(p).size() <= 3 * radionet_lora::kLoraMaxData);
      radionet_lora::PacketLevelText(p.Rssi, p.Snr);
      radionet_lora::PacketSnrText(p.Snr);
      const auto back = radionet_lora::LoraPacketBytes(p);
      LoraFileExpect(back.size() == radionet_lora::kLoraPacketSize);
    }
  } else {
    LoraFileExpect(packets.empty());
    LoraFileExpect(!radionet_lora::LrpkLoadMessage(result).empty());
  }
  fuzzfiles::TempFile file(bytes);
  std::vector<radionet_lora::LORA_PACKET> by_path;
  // The temporary name has no ".lrpk": passed over without reading.
  LoraFileExpect(radionet_lora::LoadLrpkFile(file.path(), by_path) == radionet_lora::LrpkLoad::kOtherExtension);
  return 0;
}
