/*
 * Builds a ЛБН-С model from two shared parts: a BlockState with identity, memory and command
 * handlers, and an LbnsLive with loops, keys and flash, which the handlers capture.
 * BlockState::Reply runs a handler with the block's mutex held, so the handlers take no lock. Some
 * commands continue an earlier one through LbnsLive: 4 writes what 3 selected, and flash reads and
 * writes go on from the last 127.
 */
#include "sim/lbns_sim.h"

#include <algorithm>

namespace sim {

LbnsBlock MakeLbnsBlock(uint8_t address, uint16_t version) {
  LbnsBlock block{std::make_shared<BlockState>(), std::make_shared<LbnsLive>()};
  BlockState& s = *block.state;
  s.address = address;
  s.id = 191;  // the ЛБН-С concentrator (kind 40)
  s.version = version;
  s.memory.fill(0xFF);
  s.memory[11] = 1;
  s.memory[36] = 0x55;
  LbnsLive& live = *block.live;
  for (int n = 1; n <= 8; ++n) live.parameter[n] = 1;
  for (int i = 0; i < 8; ++i) live.reading[i] = {190, 130};
  live.reading[8] = {193, 0};
  live.reading[9] = {200, 0};
  std::shared_ptr<LbnsLive> l = block.live;
  using Pair = std::pair<uint8_t, uint8_t>;
  s.handlers[1] = [l](BlockState&, uint8_t) -> Pair { return {l->alarm_bits, l->status_bits}; };
  s.handlers[2] = [l](BlockState&, uint8_t) -> Pair {
    return {static_cast<uint8_t>(l->loop_states & 0xFF), static_cast<uint8_t>(l->loop_states >> 8)};
  };
  s.handlers[3] = [l](BlockState&, uint8_t data) -> Pair {
    l->selected = data;
    return {data, data < 12 ? l->parameter[data] : uint8_t{0}};
  };
  s.handlers[4] = [l](BlockState&, uint8_t data) -> Pair {
    // Before the first select the index is 0, so the write is dropped; the answer still echoes the
    // data.
    if (l->selected >= 1 && l->selected <= 11) l->parameter[l->selected] = data;
    return {l->selected, data};
  };
  s.handlers[9] = [l](BlockState&, uint8_t) -> Pair { return {static_cast<uint8_t>(l->temperature), 0}; };
  s.handlers[10] = [l](BlockState&, uint8_t data) -> Pair {
    if (data > 9) return {0, 0};
    // Stored main first, answered second first: loop 0 gives {130, 190}.
    return {l->reading[data][1], l->reading[data][0]};
  };
  s.handlers[11] = [l](BlockState&, uint8_t) -> Pair {
    ++l->resets;
    return {0, 0};
  };
  s.handlers[15] = [l](BlockState&, uint8_t) -> Pair {
    l->status_bits &= static_cast<uint8_t>(~0x40);
    return {0, 0};
  };
  s.handlers[16] = [l](BlockState&, uint8_t data) -> Pair {
    if (data > 3) return {0, 0};
    return {l->last_key[2 * data], l->last_key[2 * data + 1]};
  };
  for (auto& key : live.flash) key.fill(0xFF);
  s.handlers[127] = [l](BlockState&, uint8_t data) -> Pair {
    l->flash_selected = data;
    l->flash_word = 0;
    l->flash_byte = 0;
    return {0, data};
  };
  const auto read_word = [l](int parity) {
    return [l, parity](BlockState&, uint8_t) -> Pair {
      // Both read commands share one word counter, so 132 passes only at words 0 and 2, and 133 at
      // 1 and 3. A refused read leaves the counter in place.
      if (l->flash_word % 2 != parity || l->flash_word > 3 || l->flash_selected > 230) {
        ++l->flash_misuse;
        return {0xFF, 0xFF};
      }
      const auto& key = l->flash[l->flash_selected];
      const int w = l->flash_word++;
      return {key[2 * w], key[2 * w + 1]};
    };
  };
  s.handlers[132] = read_word(0);
  s.handlers[133] = read_word(1);
  const auto write_byte = [l](int parity) {
    return [l, parity](BlockState&, uint8_t data) -> Pair {
      const int last = l->flash_selected;
      if (l->flash_byte % 2 != parity || l->flash_byte > 63 || last % 8 != 7 || last > 231) {
        ++l->flash_misuse;
        return {0, 0};
      }
      const int p = l->flash_byte++;
      // Keys fill downwards from the block's last: with last = 7, byte 0 goes to flash[7][0], byte
      // 8 to flash[6][0] and byte 63 to flash[0][7].
      l->flash[last - p / 8][p % 8] = data;
      if (l->flash_byte == 64) ++l->flash_blocks_written;
      return {0, data};
    };
  };
  s.handlers[130] = write_byte(0);
  s.handlers[131] = write_byte(1);
  s.handlers[17] = [l](BlockState& b, uint8_t) -> Pair {
    for (int slot = 0; slot < 24; ++slot)
      if (std::equal(l->last_key.begin(), l->last_key.end(), b.memory.begin() + 64 + 8 * slot))
        return {0, static_cast<uint8_t>(slot + 1)};
    // The first key starting with 0xFF ends the scan, so keys must lie without gaps. Flash key 230
    // gives 255, the highest number a byte holds.
    for (int k = 0; k < 231 && l->flash[k][0] != 0xFF; ++k)
      if (l->flash[k] == l->last_key) return {0, static_cast<uint8_t>(25 + k)};
    return {0, 0};
  };
  return block;
}

}  // namespace sim
