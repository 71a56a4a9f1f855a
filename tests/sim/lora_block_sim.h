#pragma once
// The LoRa radio block (TDV-E with an SX1276 modem behind USB) for the
// line-bus model, written from its command set: identity 240 (answer 1 the
// variant 20, answer 2 the model id 94), version 248, modem state and
// control 63 (data 1 sends the transmit buffer, 3 switches to receive;
// answer 2 the status flags), counts 38 (255: receive fill, 255 meaning
// "255 or more", and transmit fill; 2: the exact receive fill; 90 CRC
// errors; 91 good packets; 92 lost packets), 35 even-command mode, the
// receive buffer read by 42 and 43 alternately (N = data length + 3, RSSI,
// SNR, data; answer 2 the flags, bit 1 when no byte came), 37 appends to
// the transmit buffer, 39 initialise, 40 clear the receive buffer, 64 the
// noise code, 18 a modem register (answer 1 echoes the address). Its EPROM
// is the block's memory (100 selects, 101 writes). On a network controller
// its block interface answers 16 (SPI read: two bytes, the second the
// register), 52 (data byte L: the next L bytes of the packet), 54 (loads
// the transmit buffer, one byte back) and 102 (start, count 32: that many
// EPROM bytes). The shared faults are the controller's (sim_fault.h); the
// model's own: a first byte N replaced for the next packet, a receive fill
// reported instead of the real one, registers that give no answer.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"

namespace sim {

struct LoraModel {
  std::mutex mutex;
  uint8_t variant = 20;
  uint8_t model_id = 94;
  uint8_t firmware_major = 1;
  uint8_t firmware_minor = 4;
  uint8_t modem_state = 2;
  bool initialised = true;
  bool lid_open = false;
  uint16_t crc_errors = 0, good_packets = 0, lost_packets = 0;
  uint8_t noise_code = 60;
  std::array<uint8_t, 128> registers{};
  // Heard packets (data, RSSI code, SNR), oldest first, and the bytes of
  // the one being read.
  struct Heard {
    std::vector<uint8_t> data;
    uint8_t rssi = 0;
    int8_t snr = 0;
  };
  std::deque<Heard> heard;
  std::deque<uint8_t> reading;
  std::vector<uint8_t> transmitter;
  std::vector<std::vector<uint8_t>> transmitted;
  int initialisations = 0, clears = 0, receive_switches = 0;
  // Faults: the first byte N of the next packet read; the receive fill
  // command 38/255 reports (and the exact one 38/2 then).
  std::optional<uint8_t> next_count;
  std::optional<uint16_t> receive_fill;
  // Block commands taken.
  int block_reads = 0, block_loads = 0, spi_reads = 0, eprom_reads = 0;

  void Hear(std::vector<uint8_t> data, uint8_t rssi, int8_t snr) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back({std::move(data), rssi, snr});
  }
};

// The block at `address`; its EPROM holds the standard set-up (434 MHz,
// the standard modem bytes, hopping off, no hopping list).
std::shared_ptr<BlockState> LoraBlock(uint8_t address, std::shared_ptr<LoraModel> model);
// The block's interface on a network controller's line (FnvMSim).
FnvMSim::BlockDevice LoraBlockInterface(std::shared_ptr<BlockState> block, std::shared_ptr<LoraModel> model);
// The EPROM of the standard set-up.
std::array<uint8_t, 256> LoraStandardEprom();
std::vector<std::vector<uint8_t>> LoraTransmitted(LoraModel& model);

}  // namespace sim
