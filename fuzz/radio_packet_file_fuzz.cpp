// Arbitrary bytes as a packet file: as a .rpk file (header checked) and as
// raw records; every record read stays within the bytes given and its names
// stay terminated.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "radio/packet_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<radio::StoredPacket> packets;
  if (radio::ParsePacketFile(bytes, packets) == radio::PacketFileError::kNone) {
    if (packets.size() != (size - radio::kPacketFileHeaderSize) / 240) __builtin_trap();
  } else if (!packets.empty()) {
    __builtin_trap();
  }
  for (const auto& p : radio::ParseSavedPackets(bytes)) {
    if (strnlen(p.packet.Info.ServerName, sizeof p.packet.Info.ServerName) == sizeof p.packet.Info.ServerName)
      __builtin_trap();
    if (strnlen(p.packet.Info.TdveName, sizeof p.packet.Info.TdveName) == sizeof p.packet.Info.TdveName)
      __builtin_trap();
  }
  return 0;
}
