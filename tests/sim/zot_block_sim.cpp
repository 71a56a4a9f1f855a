/*
 * Sets up a running pump as a table of answers keyed by command and data, with set points held in
 * block memory and three handlers for commands that act or echo. The Zot helpers in the unnamed
 * namespace take no lock; the public setters and the memory reader lock the block's mutex around
 * them, so a test can use those while the block is being served.
 */
#include "sim/zot_block_sim.h"

#include <utility>

namespace sim {

namespace {

using ZotAnswer = std::pair<uint8_t, uint8_t>;

void ZotPut(BlockState& b, uint8_t command, uint8_t data, uint16_t value) {
  // Low byte first: 22010 is 0x55FA and answers 0xFA, 0x55.
  b.answers_by_data[{command, data}] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

void ZotPutMemory(BlockState& b, uint8_t at, uint16_t value) {
  b.memory[at] = static_cast<uint8_t>(value & 0xFF);
  // The cast wraps the address, so a word at 255 has its high byte at 0.
  b.memory[static_cast<uint8_t>(at + 1)] = static_cast<uint8_t>(value >> 8);
}

// Each 32-bit count travels as two words, low word first: 70000 starts give 4464 under data 0 and
// 1 under data 1.
void ZotPutStatistics(BlockState& b, uint32_t starts, uint32_t minutes) {
  ZotPut(b, 7, 0, static_cast<uint16_t>(starts & 0xFFFF));
  ZotPut(b, 7, 1, static_cast<uint16_t>(starts >> 16));
  ZotPut(b, 7, 2, static_cast<uint16_t>(minutes & 0xFFFF));
  ZotPut(b, 7, 3, static_cast<uint16_t>(minutes >> 16));
}

}  // namespace

std::shared_ptr<BlockState> ZotBlock(uint8_t address) {
  auto b = std::make_shared<BlockState>();
  b->address = address;
  b->id = 211;
  b->version = 0x0203;
  b->answers[5] = {0x18, 0x00};
  // Negative power is stored in two's complement (-420 is 0xFE5C). The last two words join to
  // 0x0001E240, which is 123456.
  const uint16_t measures[10] = {22010, 21950, 22100, 523, 510, 530, 3150, static_cast<uint16_t>(-420), 0xE240, 0x0001};
  for (uint8_t d = 0; d < 10; ++d) ZotPut(*b, 1, d, measures[d]);
  b->answers[10] = {0x00, 0x7A};
  ZotPutMemory(*b, 128, 18700);
  ZotPutMemory(*b, 130, 24200);
  ZotPutMemory(*b, 132, 100);
  ZotPutMemory(*b, 134, 800);
  ZotPutMemory(*b, 136, 1000);
  ZotPutMemory(*b, 138, 5000);
  ZotPutMemory(*b, 140, static_cast<uint16_t>(-1000));
  ZotPutMemory(*b, 142, 1000);
  ZotPutMemory(*b, 144, 10);
  const std::pair<std::pair<uint8_t, uint8_t>, uint8_t> set_points[] = {
      {{2, 0}, 128}, {{3, 0}, 130}, {{2, 3}, 132}, {{3, 3}, 134}, {{2, 6}, 136},
      {{3, 6}, 138}, {{2, 7}, 140}, {{3, 7}, 142}, {{2, 255}, 144}};
  // Set points are registered by the address of their low byte, not by value: command 2 with data
  // 0 points at 128, where 18700 was put.
  for (const auto& [key, at] : set_points) b->memory_answers[key] = at;
  ZotPutStatistics(*b, 70000, 1500);
  b->handlers[11] = [](BlockState& s, uint8_t data) {
    if (data == 11) ZotPutStatistics(s, 0, 0);
    return ZotAnswer{data, 0};
  };
  b->handlers[4] = [](BlockState& s, uint8_t data) {
    // A reference into the answer table, so the change shows in the next command 5 answer. Only
    // bit 0x10 moves: 0x18 becomes 0x08 when the pump is switched off.
    auto& signals = s.answers[5];
    signals.first = static_cast<uint8_t>(data ? signals.first | 0x10 : signals.first & ~0x10);
    return ZotAnswer{data, 0};
  };
  b->handlers[8] = [](BlockState&, uint8_t data) { return ZotAnswer{data, 0}; };
  return b;
}

void SetZotMeasure(BlockState& block, uint8_t data, uint16_t value) {
  std::lock_guard<std::mutex> lock(block.mutex);
  ZotPut(block, 1, data, value);
}

void SetZotStatistics(BlockState& block, uint32_t starts, uint32_t minutes) {
  std::lock_guard<std::mutex> lock(block.mutex);
  ZotPutStatistics(block, starts, minutes);
}

uint16_t ZotMemoryWord(BlockState& block, uint8_t at) {
  std::lock_guard<std::mutex> lock(block.mutex);
  return static_cast<uint16_t>(block.memory[at] | (block.memory[static_cast<uint8_t>(at + 1)] << 8));
}

}  // namespace sim
