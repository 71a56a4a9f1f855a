#pragma once
// Line adapter pass-through: an outside instrument on the serial port of a
// line adapter on the controller's line, reached through line commands as if
// it were on a serial port of the computer. The operations are the Adapter*
// operations of TZVDConnection (line_adapter_passthrough.cpp); this header
// holds the adapter's commands and its port-mode byte.
//
// Port mode byte: bits 0-3 a speed code, bits 6-7 the parity.

#include <cstdint>

namespace adapter {

// Line commands to the adapter.
inline constexpr uint8_t kCmdSetDtr = 5;          // data 0 or 1
inline constexpr uint8_t kCmdQueues = 8;          // data 2: input count, 3: output count
inline constexpr uint8_t kQueueIn = 2;
inline constexpr uint8_t kQueueOut = 3;
inline constexpr uint8_t kCmdReadMode = 9;
inline constexpr uint8_t kCmdSetMode = 10;
inline constexpr uint8_t kCmdCheckMode = 11;
inline constexpr uint8_t kCmdReadByte = 12;       // + read toggle
inline constexpr uint8_t kCmdWriteByte = 14;      // + write toggle
inline constexpr uint8_t kCmdReset = 61;
inline constexpr uint8_t kCmdFrame = 62;          // 1 before, 0 after a write of several bytes

// Baud index with which AdapterOpen keeps the adapter's mode as it is.
inline constexpr int32_t kKeepModeBaudIndex = 64;

// Speed code of a baud index (the serial numbering 0..11); -1 for
// the indexes the adapter cannot run (0: 110, 9: 56000) and any other.
int SpeedCodeForBaudIndex(int32_t baud_index);
// Baud index of a speed code; 0 for an unknown code.
int32_t BaudIndexForSpeedCode(int code);
// Parity bits of a parity code 0..3 (none, odd, even, mark); -1 otherwise.
int ParityBitsForCode(int32_t parity);
// Parity code of a mode byte's bits 6-7.
int32_t ParityCodeFromMode(uint8_t mode);
// The mode byte for a baud index and parity; false when either has no form.
bool MakeMode(int32_t baud_index, int32_t parity, uint8_t* mode);

}  // namespace adapter
