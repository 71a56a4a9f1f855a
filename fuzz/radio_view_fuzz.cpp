// Arbitrary bytes as a packet in the viewer: the rows of its type, the
// byte list and the header texts read only the bytes given (the area is
// handed over as a span of exactly its size, so ASan sees any step past
// it, whatever the length and count bytes say), and the typed packet
// parser never gives more than the area.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "radio/viewer/packet_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t n = std::min<size_t>(size, 128);
  std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
  std::copy(data, data + n, exact.get());
  const std::span<const uint8_t> area(exact.get(), n);

  const radio_view::PacketView view = radio_view::DecodePacketView(area);
  for (const auto& row : view.rows)
    if (row.name.empty()) std::abort();  // every row is named
  if (radio_view::PacketByteLines(area).size() > n) std::abort();
  (void)radio_view::PacketIdLabelText(area);
  if (n > 1) (void)radio_view::PacketIbText(area[1]);

  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)radio_view::PacketCommaText(text);
  return 0;
}
