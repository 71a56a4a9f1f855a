/*
 * Answers line commands and block commands for a simulated LoRa radio block, both working on one
 * shared LoraModel. Heard packets wait in a queue; a single-byte read turns the oldest into a byte
 * stream, and block reads then drain that same stream. Outgoing bytes gather in the transmit
 * buffer until a modem control command moves them to the list of sent packets. The file-local
 * helpers take no lock, so their callers hold the model's mutex; where the block's mutex is needed
 * too, it is taken first.
 */
#include "sim/lora_block_sim.h"

namespace sim {

namespace {

using LoraPair = std::pair<uint8_t, uint8_t>;

// Adds the unread rest of the started packet to the full size of each waiting one. A waiting
// packet with 6 data bytes counts as 9; once its first byte is taken, 8 remain.
size_t LoraReceiveBytes(const LoraModel& m) {
  size_t n = m.reading.size();
  for (const auto& p : m.heard) n += p.data.size() + 3;
  return n;
}

uint8_t LoraFlags(const LoraModel& m) {
  uint8_t s = 0;
  if (m.lid_open) s |= 0x01;
  if (LoraReceiveBytes(m) != 0) s |= 0x08;
  if (!m.transmitter.empty()) s |= 0x10;
  if (m.initialised) s |= 0x40;
  return s;
}

// Starts the next heard packet's bytes when none is being read.
void LoraNextPacket(LoraModel& m) {
  // A started packet must drain first, or the bytes of two packets would run together.
  if (!m.reading.empty() || m.heard.empty()) return;
  const LoraModel::Heard p = m.heard.front();
  m.heard.pop_front();
  // The override changes the announced length but not the data, and the reset below limits it to
  // one packet.
  m.reading.push_back(m.next_count ? *m.next_count : static_cast<uint8_t>(p.data.size() + 3));
  m.next_count.reset();
  m.reading.push_back(p.rssi);
  m.reading.push_back(static_cast<uint8_t>(p.snr));
  m.reading.insert(m.reading.end(), p.data.begin(), p.data.end());
}

LoraPair LoraTakeByte(LoraModel& m) {
  LoraNextPacket(m);
  // Flag 0x02 tells an empty buffer from a real zero byte.
  if (m.reading.empty()) return {0, static_cast<uint8_t>(LoraFlags(m) | 0x02)};
  const uint8_t b = m.reading.front();
  m.reading.pop_front();
  // The flags are computed after the pop, so the last waiting byte arrives with 0x08 already
  // clear.
  return {b, LoraFlags(m)};
}

// Stores a value and its complement in the next cell: 0x6C at 37 puts 0x93 at 38. The index must
// stay below 255.
void LoraSetPair(std::array<uint8_t, 256>& e, int at, uint8_t v) {
  e[at] = v;
  e[at + 1] = static_cast<uint8_t>(~v);
}

}  // namespace

std::array<uint8_t, 256> LoraStandardEprom() {
  std::array<uint8_t, 256> e;
  e.fill(0xFF);
  LoraSetPair(e, 37, 0x6C);
  LoraSetPair(e, 39, 0x80);
  LoraSetPair(e, 41, 0x00);
  LoraSetPair(e, 43, 0x4F);  // RFO, +13.2, item 15
  LoraSetPair(e, 45, 0x09);  // 40 us
  LoraSetPair(e, 47, 0x2B);  // 100 mA, on
  LoraSetPair(e, 49, 0x20);  // 0 dB
  LoraSetPair(e, 51, 0x74);  // 125 kHz, 4/6, explicit header
  LoraSetPair(e, 53, 0x70);  // SF 7
  LoraSetPair(e, 55, 0x04);  // AGC
  // The complement puts 0x00 in cell 58, which sets this pair apart from an unfilled one, where
  // both cells hold 0xFF.
  LoraSetPair(e, 57, 0xFF);  // hopping off
  LoraSetPair(e, 59, 0x04);
  LoraSetPair(e, 128, 0x00);
  return e;
}

std::shared_ptr<BlockState> LoraBlock(uint8_t address, std::shared_ptr<LoraModel> model) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = model->model_id;
  // The major number is the high byte, so 1.4 becomes 0x0104. It is copied here once; a later
  // change to the model's firmware fields does not reach it.
  s->version = static_cast<uint16_t>(model->firmware_major << 8 | model->firmware_minor);
  s->memory = LoraStandardEprom();
  auto& h = s->handlers;
  h[240] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return LoraPair{model->variant, model->model_id};
  };
  h[63] = [model](BlockState&, uint8_t data) {
    std::lock_guard<std::mutex> lock(model->mutex);
    if (data == 1) {
      model->transmitted.push_back(model->transmitter);
      model->transmitter.clear();
      model->modem_state = 7;
    } else if (data == 3) {
      ++model->receive_switches;
      model->modem_state = 2;
    }
    return LoraPair{model->modem_state, LoraFlags(*model)};
  };
  h[38] = [model](BlockState&, uint8_t reg) {
    std::lock_guard<std::mutex> lock(model->mutex);
    const size_t fill = model->receive_fill ? *model->receive_fill : LoraReceiveBytes(*model);
    // A fill of 300 reads as 255 here, while register 2 gives it exactly as 44 and 1 (low byte
    // first).
    if (reg == 255)
      return LoraPair{static_cast<uint8_t>(fill >= 255 ? 255 : fill), static_cast<uint8_t>(model->transmitter.size())};
    if (reg == 2) return LoraPair{static_cast<uint8_t>(fill & 0xFF), static_cast<uint8_t>(fill >> 8)};
    auto word = [](uint16_t v) { return LoraPair{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
    if (reg == 90) return word(model->crc_errors);
    if (reg == 91) return word(model->good_packets);
    if (reg == 92) return word(model->lost_packets);
    return LoraPair{0, 0};
  };
  h[35] = [](BlockState&, uint8_t) { return LoraPair{0, 0}; };
  // Both commands share one handler and one stream, so the order in which they alternate is not
  // checked.
  h[42] = h[43] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return LoraTakeByte(*model);
  };
  h[37] = [model](BlockState&, uint8_t byte) {
    std::lock_guard<std::mutex> lock(model->mutex);
    if (model->transmitter.size() >= 255) return LoraPair{0, 0};
    model->transmitter.push_back(byte);
    return LoraPair{1, 0};
  };
  h[39] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->initialised = true;
    ++model->initialisations;
    return LoraPair{0, 0};
  };
  h[40] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->heard.clear();
    model->reading.clear();
    ++model->clears;
    return LoraPair{0, 0};
  };
  h[64] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return LoraPair{model->noise_code, 0};
  };
  h[18] = [model](BlockState&, uint8_t reg) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return LoraPair{reg, model->registers[reg & 0x7F]};
  };
  return s;
}

FnvMSim::BlockDevice LoraBlockInterface(std::shared_ptr<BlockState> block, std::shared_ptr<LoraModel> model) {
  return [block, model](uint8_t command, const std::vector<uint8_t>& data) -> std::optional<std::vector<uint8_t>> {
    if (command == 102 && data.size() == 2) {
      std::lock_guard<std::mutex> lock(block->mutex);
      if (block->fault == BlockState::Fault::kSilent) return std::nullopt;
      {
        std::lock_guard<std::mutex> model_lock(model->mutex);
        ++model->eprom_reads;
      }
      std::vector<uint8_t> out;
      // Stops at the end of the memory: start 250 with count 32 returns 6 bytes.
      for (int i = 0; i < data[1] && data[0] + i < 256; ++i) out.push_back(block->memory[data[0] + i]);
      return out;
    }
    std::lock_guard<std::mutex> lock(model->mutex);
    if (command == 16 && data.size() == 2) {
      ++model->spi_reads;
      return std::vector<uint8_t>{0, model->registers[data[0] & 0x7F]};
    }
    if (command == 52 && data.size() == 1) {
      ++model->block_reads;
      std::vector<uint8_t> out;
      // Reads only a packet already started by command 42 or 43, and never runs on into the next
      // one. With none started the answer is empty, which still differs from no answer.
      for (int i = 0; i < data[0] && !model->reading.empty(); ++i) {
        out.push_back(model->reading.front());
        model->reading.pop_front();
      }
      return out;
    }
    if (command == 54) {
      ++model->block_loads;
      for (uint8_t b : data)
        if (model->transmitter.size() < 255) model->transmitter.push_back(b);
      return std::vector<uint8_t>{1};
    }
    return std::nullopt;
  };
}

std::vector<std::vector<uint8_t>> LoraTransmitted(LoraModel& model) {
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.transmitted;
}

}  // namespace sim
