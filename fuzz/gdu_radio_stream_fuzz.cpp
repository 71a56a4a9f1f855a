// The element's answers coming back through a GDU-31 module (any 'X'
// packets): the exchange never keeps more than its buffer and its answer
// texts and data never read past what was received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gas/gdu_radio_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gas::GD_STREAM s;
  size_t sent = 0;
  s.sender = [&](BLOCK_ID, uint8_t, std::span<const uint8_t> d) {
    if (d.size() > gas::kGdStreamSegment) std::abort();
    ++sent;
  };
  const BLOCK_ID module{1077, 23};
  uint32_t now = 0;
  if (size > 0 && data[0] & 1)
    gas::DynamentReadVariable(s, module, 1, now);
  else
    s.StartText(module, "F\r", now);
  // Each chunk: one length byte, then that many bytes of the packet's data.
  size_t at = 1;
  while (at < size) {
    const size_t n = data[at++];
    const size_t take = n < size - at ? n : size - at;
    std::vector<uint8_t> p{0, 'X', 0x35, 0x04, 23, 0, static_cast<uint8_t>(take ? data[at] : 0)};
    if (take > 1) p.insert(p.end(), data + at + 1, data + at + take);
    p.push_back(0);
    p[0] = static_cast<uint8_t>(p.size());
    at += take;
    s.HandlePacket(p, now);
    now += 120;
    s.Tick(now);
    if (s.receive_length > gas::kGdStreamBuffer) std::abort();
  }
  uint8_t out[gas::kGdStreamBuffer];
  if (s.ExtractData(out, sizeof out) > s.receive_length) std::abort();
  (void)s.ReceivedHex();
  (void)s.ReceivedText();
  (void)s.IsComplete();
  (void)s.EndsWithOk();
  return 0;
}
