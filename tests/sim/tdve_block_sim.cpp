/*
 * Plays a radio block from one model reached in two ways: through line-command handlers and
 * through a network controller's block interface. Received packets wait in heard, are unpacked one
 * at a time into reading by command 33, and leave it byte by byte or through block command 52.
 * Outgoing bytes gather in transmitter until command 36 records them and hands them to the
 * listeners in air. Handlers that use the model hold its mutex, so a helper called inside them
 * must not lock it again.
 */
#include "sim/tdve_block_sim.h"

namespace sim {

namespace {

using TdvePair = std::pair<uint8_t, uint8_t>;

// Works the status out afresh from the queues; the caller must hold the model's mutex. An
// initialised model with one waiting packet and nothing to send gives 0x48.
uint8_t TdveStatus(TdveModel& m) {
  uint8_t s = 0;
  if (!m.heard.empty() || !m.reading.empty()) s |= 0x08;
  if (!m.transmitter.empty()) s |= 0x10;
  if (m.initialised) s |= 0x40;
  return s;
}

}  // namespace

std::shared_ptr<BlockState> TdveBlock(uint8_t address, std::shared_ptr<TdveModel> model) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = model->model_id;
  // Major in the high byte: 5.6 becomes 0x0506. It is fixed here, so later changes to the model's
  // firmware fields do not reach the block.
  s->version = static_cast<uint16_t>(model->firmware_major << 8 | model->firmware_minor);
  auto& h = s->handlers;
  h[240] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return TdvePair{model->variant, model->model_id};
  };
  h[245] = [model](BlockState& b, uint8_t item) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->threshold = item;
    // Kept in the EPROM with its complement.
    b.memory[18] = item;
    b.memory[19] = static_cast<uint8_t>(~item);
    ++model->threshold_writes;
    return TdvePair{item, 0};
  };
  h[41] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    const uint8_t st = TdveStatus(*model);
    if (model->split_status > 0) {
      --model->split_status;
      // The fault flips only the lowest bit of the second byte, so 0x48 is answered as 0x48, 0x49.
      return TdvePair{st, static_cast<uint8_t>(st ^ 0x01)};
    }
    return TdvePair{st, st};
  };
  h[38] = [model](BlockState&, uint8_t reg) {
    std::lock_guard<std::mutex> lock(model->mutex);
    size_t in_receiver = model->reading.size();
    // Each waiting packet counts two bytes more for the count and level bytes that 33 will put
    // before it: one unopened packet of 7 bytes gives 9.
    for (const auto& p : model->heard) in_receiver += p.first.size() + 2;
    if (reg == 2) return TdvePair{static_cast<uint8_t>(in_receiver & 0xFF), static_cast<uint8_t>(in_receiver >> 8)};
    if (reg == 255) return TdvePair{0, static_cast<uint8_t>(model->transmitter.size())};
    if (reg == 90) return TdvePair{static_cast<uint8_t>(model->crc_errors), static_cast<uint8_t>(model->crc_errors >> 8)};
    if (reg == 91) return TdvePair{static_cast<uint8_t>(model->good_packets), static_cast<uint8_t>(model->good_packets >> 8)};
    if (reg == 92) return TdvePair{static_cast<uint8_t>(model->lost_packets), static_cast<uint8_t>(model->lost_packets >> 8)};
    return TdvePair{0, 0};
  };
  h[33] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    // The next packet is opened only when the last one is fully read, so their bytes never mix. A
    // 7-byte packet at level 90 becomes 9, 90 and then its 7 bytes.
    if (model->reading.empty() && !model->heard.empty()) {
      auto [packet, level] = model->heard.front();
      model->heard.pop_front();
      // A replaced count byte serves one packet and alters only the count; the bytes that follow
      // stay the same.
      model->reading.push_back(model->next_count ? *model->next_count : static_cast<uint8_t>(packet.size() + 2));
      model->next_count.reset();
      model->reading.push_back(level);
      model->reading.insert(model->reading.end(), packet.begin(), packet.end());
    }
    // Bit 0x02 lets the reader tell an empty buffer from a packet byte that happens to be zero.
    if (model->reading.empty()) return TdvePair{0, static_cast<uint8_t>(TdveStatus(*model) | 0x02)};
    const uint8_t b = model->reading.front();
    model->reading.pop_front();
    // The status is taken after the byte is removed, so bit 3 clears with the last byte unless
    // another packet waits.
    return TdvePair{b, TdveStatus(*model)};
  };
  h[40] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->heard.clear();
    model->reading.clear();
    return TdvePair{TdveStatus(*model), 0};
  };
  h[39] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->initialised = true;
    ++model->initialisations;
    return TdvePair{TdveStatus(*model), 0};
  };
  h[46] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return TdvePair{model->reception_mode, 0};
  };
  h[47] = [model](BlockState&, uint8_t mode) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->reception_mode = mode;
    return TdvePair{mode, 0};
  };
  h[35] = [](BlockState&, uint8_t) { return TdvePair{0, 0}; };
  h[37] = [model](BlockState&, uint8_t byte) {
    std::lock_guard<std::mutex> lock(model->mutex);
    // A first answer byte of 0 refuses the byte when 128 are already loaded; 1 means it was taken.
    if (model->transmitter.size() >= 128) return TdvePair{0, 0};
    model->transmitter.push_back(byte);
    return TdvePair{1, 0};
  };
  h[36] = [model](BlockState&, uint8_t) {
    std::vector<uint8_t> sent;
    std::vector<std::function<void(const std::vector<uint8_t>&)>> air;
    {
      std::lock_guard<std::mutex> lock(model->mutex);
      model->transmitted.push_back(model->transmitter);
      // The swap leaves the transmitter empty for the next load while the sent bytes stay at hand
      // for the listeners.
      sent.swap(model->transmitter);
      air = model->air;
    }
    // Called after the lock is released because a listener may answer through Hear, which takes
    // the same non-recursive mutex and would deadlock.
    for (const auto& hears : air) hears(sent);
    return TdvePair{0, 0};
  };
  h[48] = [model](BlockState&, uint8_t lo) {
    std::lock_guard<std::mutex> lock(model->mutex);
    // The low byte only waits here; the periodic word changes when 49 brings the high byte. 48
    // with 0x2C and then 49 with 0x01 give 300.
    model->periodic_low = lo;
    return TdvePair{lo, 0};
  };
  h[49] = [model](BlockState&, uint8_t hi) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->periodic = static_cast<uint16_t>(hi << 8 | model->periodic_low);
    return TdvePair{hi, 0};
  };
  h[50] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return TdvePair{static_cast<uint8_t>(model->periodic), static_cast<uint8_t>(model->periodic >> 8)};
  };
  h[57] = [model](BlockState&, uint8_t lo) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->divider_pending = static_cast<uint16_t>((model->divider_pending & 0xFF00) | lo);
    return TdvePair{lo, 0};
  };
  h[58] = [model](BlockState&, uint8_t hi) {
    std::lock_guard<std::mutex> lock(model->mutex);
    model->divider_pending = static_cast<uint16_t>((model->divider_pending & 0x00FF) | hi << 8);
    return TdvePair{hi, 0};
  };
  h[59] = [model](BlockState&, uint8_t hi) {
    std::lock_guard<std::mutex> lock(model->mutex);
    // The divider changes only if 59 repeats the high byte given to 58: 0x20, 0x06, 0x06 set 1568.
    // On a mismatch the old divider stays and is answered, which shows the caller that nothing was
    // set.
    if ((model->divider_pending >> 8) == hi) model->divider = model->divider_pending;
    return TdvePair{static_cast<uint8_t>(model->divider), static_cast<uint8_t>(model->divider >> 8)};
  };
  h[210] = [model](BlockState&, uint8_t) {
    std::lock_guard<std::mutex> lock(model->mutex);
    return TdvePair{static_cast<uint8_t>(model->noise), static_cast<uint8_t>(model->noise >> 8)};
  };
  return s;
}

// Serves block commands on the same queues as the line handlers. Command 52 takes bytes from
// reading only and does not open a heard packet, so a 33 has to come first: once it has returned
// the count byte 9, a 52 for 8 bytes fetches the rest.
FnvMSim::BlockDevice TdveBlockInterface(std::shared_ptr<TdveModel> model) {
  return [model](uint8_t command, const std::vector<uint8_t>& data) -> std::optional<std::vector<uint8_t>> {
    std::lock_guard<std::mutex> lock(model->mutex);
    if (command == 52 && data.size() == 1) {
      ++model->block_reads;
      std::vector<uint8_t> out;
      // Past the heard bytes the buffer reads as zeros.
      for (int i = 0; i < data[0]; ++i) {
        if (model->reading.empty()) {
          out.push_back(0);
          continue;
        }
        out.push_back(model->reading.front());
        model->reading.pop_front();
      }
      return out;
    }
    if (command == 54) {
      ++model->block_writes;
      for (uint8_t b : data) {
        // Keeps to the same limit of 128 bytes as command 37.
        if (model->transmitter.size() < 128) model->transmitter.push_back(b);
      }
      return std::vector<uint8_t>{static_cast<uint8_t>(data.size())};
    }
    return std::nullopt;
  };
}

// Returns a copy made under the lock, so a test can examine it while the block goes on sending.
std::vector<std::vector<uint8_t>> TdveTransmitted(TdveModel& model) {
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.transmitted;
}

}  // namespace sim
