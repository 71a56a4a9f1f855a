#pragma once
// The Modbus/TCP stress test without its window: one request per variable
// of the table (or per group of consecutive variables) joined into one
// block of at most 1024 bytes, the cut of the block into packets, and the
// walk over the answers that come back, which finds each answer's request
// by its index and unit and writes the values into the table.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "modbus/modbus_tcp_frames.h"
#include "modbus/variable_table.h"

namespace modbus {

inline constexpr size_t kStressTableSize = 64;
inline constexpr size_t kStressBlockSize = 1024;

struct StressRun {
  ModbusTcpRequest table[kStressTableSize];  // function byte 0 ends the used entries
  size_t used = 0;
  std::vector<uint8_t> block;
  int32_t groups = 0;
  int32_t surplus = 0;  // requests that found no room (block or table full)
};

// The journal kind of a register type code ("Stress Coils (1)" ...).
std::string StressKindText(int32_t code);

// Builds the run from the table: clears each variable's group cell, marks
// a variable with a negative requested address "Ошибочный адрес..." (no
// request), groups while "Групповое чтение" is on (up to 64). `log` gets
// the kind, address and count of each request.
StressRun BuildStressRun(VariableTable* table, bool group_read, uint8_t slave, const std::string& address_error,
                         const std::function<void(const std::string&, int32_t, int32_t)>& log);

// Packet sizes of a block of `length` bytes in `packets` packets: s = L / P
// (at least 1); every packet but the last takes min(s, left), the last the
// rest. Empty packets are not sent.
std::vector<int32_t> StressPacketSizes(int32_t length, int32_t packets);

// One answer found by the walk.
struct StressAnswer {
  uint8_t function = 0;        // without the exception bit
  bool exception = false;
  uint8_t code = 0;            // exception code
  bool matched = false;        // a request of the table was found
  int32_t request_number = 0;  // its index + 1
  uint16_t start = 0;
  uint16_t count = 0;
  bool fits = false;           // the byte count fits the request
  std::vector<uint16_t> values;
};

// The walk's end.
enum class StressWalkEnd { kDone, kBadData, kIncomplete };

// Walks the answers in `bytes` from the start. Each accepted answer goes to
// `on_answer`. A complete walk gives kDone; an answer that is not a Modbus
// TCP answer ends it with kBadData (the rest dropped); an answer whose
// header is there but not all of its bytes yet ends it with kIncomplete and
// `*used` tells how many bytes were taken (the rest waits for more bytes).
StressWalkEnd WalkStressAnswers(std::span<const uint8_t> bytes, const StressRun& run,
                                const std::function<void(const StressAnswer&)>& on_answer, size_t* used);

// Writes one item of an answer into every variable it belongs to.
void StressSetValue(VariableTable* table, bool group_read, uint8_t function, int32_t address, int32_t value,
                    int32_t request_number, const std::string& address_error);
void StressSetError(VariableTable* table, bool group_read, uint8_t function, int32_t address,
                    const std::string& text, int32_t request_number, const std::string& address_error);

}  // namespace modbus
