#pragma once
// The TDV-E floor radio block for the line-bus model, written from its line
// commands: identity 255 (answer high '^', the model id 94), variant 240,
// version 248 (the block's version, set from the model's firmware), the
// reception threshold 245 (kept in the EPROM at 18, its complement at 19), the status 41 (both answer bytes alike; bit 3
// while a heard packet waits), registers 38 (2: bytes in the receiver, 255:
// bytes in the transmitter, 90: CRC errors, 91: good packets, 92: packets
// lost for want of buffer space), the receive buffer read byte by
// byte with 33 (count byte = packet length + 2, the level byte, then the
// packet), the transmitter loaded with 37 and sent with 36, the periodic
// word 48/49/50, the frequency divider 57/58/59, clear 40, initialise 39,
// noise 210, the reception mode 46 (first answer byte: 0 only apartment
// blocks) and 47 (set from the data byte). Its EPROM (radio settings at
// 32..49) is the block's memory, read with 100 and written with 101. The packets it "hears" are queued by the test. On a network
// controller its block interface reads the receive buffer with block command
// 52 (data byte N: the next N bytes) and fills the transmitter with 54.
// Faults: a count byte replaced for the next packet read, status answers
// whose two bytes differ.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"

namespace sim {

struct TdveModel {
  std::mutex mutex;
  uint8_t variant = 1;
  uint8_t model_id = 94;
  uint8_t firmware_minor = 6;
  uint8_t firmware_major = 5;
  uint8_t threshold = 0;
  int threshold_writes = 0;
  uint16_t divider = 1568;
  uint16_t divider_pending = 0;
  uint16_t periodic = 0;
  uint8_t periodic_low = 0;
  uint16_t crc_errors = 0;
  uint16_t good_packets = 0;
  uint16_t lost_packets = 0;
  uint16_t noise = 0x0800;
  bool initialised = true;
  int initialisations = 0;
  // Reception mode (commands 46/47): 0 only apartment blocks, else all.
  uint8_t reception_mode = 0;
  // Heard packets with their levels, oldest first; the byte stream of the
  // one being read.
  std::deque<std::pair<std::vector<uint8_t>, uint8_t>> heard;
  std::deque<uint8_t> reading;
  std::vector<uint8_t> transmitter;
  std::vector<std::vector<uint8_t>> transmitted;
  // Faults: the count byte of the next packet read; how many status
  // answers carry two different bytes.
  std::optional<uint8_t> next_count;
  int split_status = 0;
  // What hears the block's transmissions (radio devices in its air),
  // called after each send 36 outside the model's lock.
  std::vector<std::function<void(const std::vector<uint8_t>&)>> air;
  // Block commands taken (52 and 54).
  int block_reads = 0;
  int block_writes = 0;

  void Hear(std::vector<uint8_t> packet, uint8_t level) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.emplace_back(std::move(packet), level);
  }
};

std::shared_ptr<BlockState> TdveBlock(uint8_t address, std::shared_ptr<TdveModel> model);
// The block's interface on a network controller's line (FnvMSim).
FnvMSim::BlockDevice TdveBlockInterface(std::shared_ptr<TdveModel> model);

// Copies of the model's state under its lock, for the tests.
std::vector<std::vector<uint8_t>> TdveTransmitted(TdveModel& model);

}  // namespace sim
