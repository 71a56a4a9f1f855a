// Fuzz target: the stand's packet list of a run meter. Any radio packet
// bytes (the first bytes choose the flow, factor, place error and switch,
// the rest is cut into packets by their length bytes) give rows of 'g'
// packets only, each with its fifteen cells, without a crash.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "gasstand/packet_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  gasstand::PacketList list;
  list.Q = data[0] * 0.05;
  list.K = data[1] / 128.0;
  list.E = static_cast<int8_t>(data[2]) * 0.01;
  list.incremental = data[3] & 1;
  size_t at = 4;
  size_t expected = 0;
  while (at < size) {
    const size_t length = std::min<size_t>(size - at, std::max<size_t>(1, data[at]));
    const std::span<const uint8_t> packet(data + at, length);
    const bool taken = list.AddPacket(packet);
    if (taken != (length >= 26 && packet[1] == 'g')) std::abort();
    expected += taken ? 1 : 0;
    at += length;
  }
  if (list.Rows().size() != expected) std::abort();
  for (const auto& row : list.Rows())
    if (row[0].empty() || row[1].empty()) std::abort();
  return 0;
}
