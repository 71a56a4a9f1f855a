/*
 * Passes a request through a line adapter byte by byte; one failed byte restarts the whole
 * request, because answers are matched to requests by position alone.
 */
#include "link/adapter_transfer.h"

#include "link/controller_connection.h"
#include "platform/ticks.h"

namespace link_layer {

namespace {

constexpr uint8_t kAdapterByteCommand = 4;
constexpr int kByteExchanges = 50;
constexpr uint8_t kFetchLast = 255;
constexpr uint32_t kRetryPauseMs = 600;

}  // namespace

bool AdapterByte(TZVDConnection& connection, uint8_t address, uint8_t byte, uint8_t* received) {
  for (int i = 0; i < kByteExchanges; ++i) {
    uint8_t a1 = 0, a2 = 0;
    // Only a failed line exchange is repeated; an answer reporting nothing received ends the call
    // at once.
    if (!connection.LineExchange(address, byte, kAdapterByteCommand, 0, &a1, &a2, 1, 1)) continue;
    if (a2 & 0x03) return false;  // the adapter's serial side got nothing back
    if (received) *received = a1;
    return true;
  }
  return false;
}

bool AdapterTransfer(TZVDConnection& connection, uint8_t address, const uint8_t* request, int32_t count,
                     uint8_t* answer, int32_t answer_count, int32_t tries) {
  if (!request || count <= 0) return false;
  for (int32_t t = 0; t < (tries > 0 ? tries : 1); ++t) {
    if (t > 0) sys::Sleep(kRetryPauseMs);
    bool ok = true;
    for (int32_t i = 0; i <= count && ok; ++i) {
      uint8_t received = 0;
      ok = AdapterByte(connection, address, i < count ? request[i] : kFetchLast, &received);
      // The byte received at i = 0 belongs to whatever was sent earlier and is dropped. With count
      // 3, i = 3 sends 255 and fills answer[2]; bytes beyond answer_count are discarded.
      if (ok && i > 0 && answer && i - 1 < answer_count) answer[i - 1] = received;
    }
    if (ok) return true;
  }
  return false;
}

}  // namespace link_layer
