// Arbitrary bytes as a received radio packet in its 128-byte area and as a
// hex text: the one-line text, the sender text, every parameter kind, the
// Mercury element list and the hex parser read only the bytes given (the
// area is handed over as a span of exactly its size, so ASan sees any step
// past it), envelopes nested at byte 11 included.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "radio/counter_params.h"
#include "radio/meter_packets.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"
#include "radio/received_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The packet exactly as long as the input (at most the area), on the heap
  // so that a read past it is caught.
  const size_t n = std::min(size, BUFFER_PACKET::kAreaSize);
  std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
  std::copy(data, data + n, exact.get());
  const std::span<const uint8_t> packet(exact.get(), n);

  const std::string line = radio::RadioPacketToText(packet);
  if (line.find("   ") == std::string::npos) std::abort();  // title and values are always parted
  (void)radio::PacketSenderText(packet);
  (void)radio::PacketRowColor(packet);
  (void)radio::PacketSignatureText(packet, "58302947");
  radio::MercuryElement element;
  for (int i = 0; i < 8 && radio::GetMercuryElement(packet, i, element); ++i) (void)radio::MercuryValueText(element);

  BUFFER_PACKET received;
  if (n > 0) received.SetPacket(packet);
  for (int kind = 0; kind <= 50; ++kind) {
    double value = 0;
    (void)radio::GetPacketParam(received, kind, value);
    (void)radio::CounterPacketParam(packet, kind);
  }

  // The same bytes as a hex text into a buffer exactly as long as the
  // length the text announces.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int expected : {0, 3, static_cast<int>(n)}) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[expected ? expected : 1]);
    if (radio::HexTextToPacket(std::span<uint8_t>(buffer.get(), static_cast<size_t>(expected)), text, expected)) {
      if (text.size() < static_cast<size_t>(expected) * 2) std::abort();
    }
  }
  return 0;
}
