#pragma once
// Bytes through the serial side of a line adapter (МЗР) on the controller's
// line: each byte goes out with line command 4 and the adapter answers with
// the byte its serial side received meanwhile, so answers trail the
// requests by one byte.

#include <cstdint>

class TZVDConnection;

namespace link_layer {

// One byte through the adapter at `address`: up to 50 line exchanges of one
// attempt; answer 2 with bit 0 or 1 set (nothing came back) fails.
// `received` is the byte that came back (the answer to the byte before).
bool AdapterByte(TZVDConnection& connection, uint8_t address, uint8_t byte, uint8_t* received);
// `count` request bytes through the adapter, the answer to byte i + 1 being
// answer byte i and a final byte 255 fetching the last one; a failed try
// waits 600 ms and starts again. True when every byte passed.
bool AdapterTransfer(TZVDConnection& connection, uint8_t address, const uint8_t* request, int32_t count,
                     uint8_t* answer, int32_t answer_count, int32_t tries);

}  // namespace link_layer
