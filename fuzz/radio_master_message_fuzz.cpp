// Arbitrary bytes as a received master message (type 1): reading it, the
// master tiles it makes or updates, the station's step and its answer read
// only the bytes given (the message lies on the heap exactly as long as the
// input, so ASan sees any step past it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "radio/masters/master_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t n = std::min<size_t>(size, 128);
  std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
  std::copy(data, data + n, exact.get());
  const std::span<const uint8_t> packet(exact.get(), n);

  const auto m = radio_masters::ReadMasterMessage(packet);
  if (!m) return 0;
  if (m->length > n || (m->has_field && 22 + m->field.size() > m->length)) std::abort();
  radio_masters::MasterTiles tiles;
  if (tiles.OnAnswer(*m) != m->IsAnswer()) std::abort();
  for (const auto& t : tiles.tiles())
    if (t.id_text.size() >= radio_masters::kMasterTextLimit || t.software.size() >= radio_masters::kMasterTextLimit)
      std::abort();
  const uint32_t local = 0x0302010Au;  // 10.1.2.3
  if (const auto step = radio_masters::StationStepFor(*m, local)) {
    radio::RequestArea answer{};
    const int length = radio_masters::BuildStationAnswer(answer, *m, step->kind, true, local,
                                                         std::string(40, 'h'), "58302947");
    if (length < 21 || length > 21 + 2 + 23) std::abort();
  }
  return 0;
}
