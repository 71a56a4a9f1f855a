/*
 * Plays a Modbus RTU controller on two arrays of 65536 registers, holding and input. Take collects
 * the incoming bytes, cuts them into frames, checks the CRC and hands a frame for this slave to
 * Answer, which reads the arrays or passes written values to Write, where the search and update
 * registers have their effects. Faults are put on the finished answer in Take, so a write whose
 * answer is lost has still been carried out. The state of a search, an update and a held answer
 * lasts from one call of Take to the next.
 */
#include "sim/tnz_sim.h"

#include <thread>

namespace sim {

namespace {

// Works from the lowest bit up, with start value 0xFFFF and the reflected polynomial 0xA001.
uint16_t TnzSimCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Modbus sends a register high byte first: 0x40, 0x00 reads as 16384. The caller makes sure that
// `at + 1` lies inside `p`.
uint16_t TnzSimWord(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

void TnzSimPut(std::vector<uint8_t>& p, uint16_t v) {
  p.push_back(static_cast<uint8_t>(v >> 8));
  p.push_back(static_cast<uint8_t>(v));
}

// Length of the request that starts the bytes: 0 not known yet, -1 a
// function the controller does not take (the frame is 8 bytes then).
long TnzSimFrameLength(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case 3: case 4: case 6: return 8;
    // The byte count is the seventh byte; address, function, register, count, the byte count
    // itself and the CRC make the other 9. A block of 32 registers gives 9 + 64 = 73 bytes.
    case 16: return b.size() < 7 ? 0 : 9 + b[6];
    default: return -1;
  }
}

constexpr uint16_t kTnzSimSearch = 16384;

}  // namespace

TnzController::TnzController() : holding_(65536, 0), input_(65536, 0) {
  SetIdentity(0x0105, 0xBEEF, 0x0A31, 345, 12);
  for (int line = 0; line < 16; ++line) {
    SetTable(line, {});
    SetTemperatures(line, {});
  }
  // 255 is neither a line (0..15) nor a running search (0x100 + line).
  holding_[kTnzSimSearch] = 255;
  for (int r = 2048; r < 2560; ++r) input_[r] = 0xFFFF;
  for (int r = 2560; r < 2688; ++r) input_[r] = 0xF800;
}

void TnzController::SetIdentity(uint16_t version, uint16_t checksum, uint16_t hwid, uint16_t serial_low,
                                uint16_t serial_high) {
  // Takes `slave` as it is now; assigning `slave` later leaves this register as it was, so a
  // caller has to set both.
  holding_[8192] = slave;
  holding_[8193] = version;
  holding_[8194] = checksum;
  holding_[8195] = hwid;
  holding_[8196] = serial_low;
  holding_[8197] = serial_high;
}

void TnzController::SetTable(int line, const std::vector<Code>& codes) {
  const int base = 512 * line;
  for (int r = 0; r < 512; ++r) holding_[base + r] = 0xFFFF;
  // Codes past the 128th are dropped. A code that begins 0x28, 0x01 puts 0x0128 in its first
  // register.
  for (size_t i = 0; i < codes.size() && i < 128; ++i)
    for (int k = 0; k < 4; ++k)
      holding_[base + 4 * i + k] = static_cast<uint16_t>(codes[i][2 * k] | (codes[i][2 * k + 1] << 8));
}

void TnzController::SetTemperatures(int line, const std::vector<int16_t>& values) {
  const int base = 128 * line;
  // Negative values are stored as two's complement: -2032 becomes 0xF810, and the end mark -2048
  // is 0xF800.
  for (int r = 0; r < 128; ++r)
    input_[base + r] = r < static_cast<int>(values.size()) ? static_cast<uint16_t>(values[r]) : 0xF800;
}

// Only kept aside here; FinishSearch copies the lists into the input registers, so a search
// already running finds the new ones too.
void TnzController::SetFound(int line, const std::vector<Code>& codes, const std::vector<int16_t>& temperatures) {
  found_[line] = codes;
  found_temperatures_[line] = temperatures;
}

std::vector<uint16_t> TnzController::TableRegisters(int line) const {
  return std::vector<uint16_t>(holding_.begin() + 512 * line, holding_.begin() + 512 * line + 512);
}

// Also ends a search that would run for ever with `search_reads` at -1. Without a running search
// it does nothing.
void TnzController::EndSearch() {
  if (searching_line_ >= 0) FinishSearch();
}

void TnzController::FinishSearch() {
  const int line = searching_line_;
  searching_line_ = -1;
  holding_[kTnzSimSearch] = static_cast<uint16_t>(line);
  // The whole result area is wiped first, so a search that finds fewer sensors leaves nothing of
  // the one before.
  for (int r = 2048; r < 2560; ++r) input_[r] = 0xFFFF;
  for (int r = 2560; r < 2688; ++r) input_[r] = 0xF800;
  for (size_t i = 0; i < found_[line].size() && i < 128; ++i) {
    for (int k = 0; k < 4; ++k)
      input_[2048 + 4 * i + k] = static_cast<uint16_t>(found_[line][i][2 * k] | (found_[line][i][2 * k + 1] << 8));
    // A code that has no temperature of its own keeps 0xF800.
    if (i < found_temperatures_[line].size()) input_[2560 + i] = static_cast<uint16_t>(found_temperatures_[line][i]);
  }
}

void TnzController::Write(uint16_t reg, uint16_t value) {
  if (reg == kTnzSimSearch) {
    // A line number starts the search and its countdown afresh even while one is running; a value
    // of 16 or more stops it and is simply stored.
    if (value < 16) {
      searching_line_ = value;
      search_left_ = search_reads;
      holding_[reg] = static_cast<uint16_t>(0x100 + value);
      if (search_left_ == 0) FinishSearch();
    } else {
      searching_line_ = -1;
      holding_[reg] = value;
    }
    return;
  }
  if (reg == 32768) {
    if (value == kTnzSimStartWord) {
      start_step_ = 1;
    } else if (value == kTnzSimFinishWord && programming) {
      programming = false;
    }
    return;
  }
  if (reg == 32769) {
    // Counts only after the first start word. Whatever is written here clears the step, so after a
    // wrong second word the first has to be sent again.
    if (start_step_ == 1 && value == kTnzSimStartWord2) {
      programming = true;
      blocks.clear();
      image_blocks.clear();
      last_block_reg_ = 0;
      block_writes_ = 0;
    }
    start_step_ = 0;
    return;
  }
  if (reg == 32770) {
    if (value == kTnzSimRestartWord) {
      ++restarts;
      // The answer to this write still goes out, because Take looks at the silence before it calls
      // Answer; the countdown begins with the next request.
      silence_left_ = restart_silence;
      holding_[8193] = version_after_update;
    }
    return;
  }
  if (reg == 8192) {
    holding_[reg] = value;
    return;
  }
  holding_[reg] = value;
}

std::vector<uint8_t> TnzController::Exception(uint8_t function, uint8_t code) const {
  return {static_cast<uint8_t>(function | 0x80), code};
}

std::vector<uint8_t> TnzController::Answer(const std::vector<uint8_t>& frame) {
  const uint8_t function = frame[1];
  const uint16_t address = TnzSimWord(frame, 2), count = TnzSimWord(frame, 4);
  Request request{frame[0], function, address, count, {}, std::chrono::steady_clock::now()};
  std::vector<uint8_t> pdu{function};
  switch (function) {
    case 3:
    case 4: {
      // Noted before the checks, so Requests() shows refused reads as well.
      requests_.push_back(request);
      if (count < 1 || count > 125) return Exception(function, 3);
      // The sum is an int and does not wrap: 65535 + 1 passes, 65535 + 2 gives exception 2.
      if (address + count > 65536) return Exception(function, 2);
      const std::vector<uint16_t>& area = function == 3 ? holding_ : input_;
      if (function == 3 && address <= kTnzSimSearch && kTnzSimSearch < address + count && searching_line_ >= 0) {
        // Counted down before the registers are copied, so the read that brings it to 0 already
        // shows the line number.
        if (search_left_ > 0 && --search_left_ == 0) FinishSearch();
      }
      pdu.push_back(static_cast<uint8_t>(2 * count));
      for (uint16_t k = 0; k < count; ++k) TnzSimPut(pdu, area[address + k]);
      return pdu;
    }
    case 6: {
      // Function 6 carries the value where the others carry the number of registers, so `count` is
      // the value here.
      request.count = 1;
      request.values = {count};
      requests_.push_back(request);
      const uint16_t old_slave = slave;
      Write(address, count);
      if (address == 8192) slave = static_cast<uint8_t>(count);
      (void)old_slave;
      TnzSimPut(pdu, address);
      TnzSimPut(pdu, count);
      return pdu;
    }
    case 16: {
      for (size_t k = 0; k < count && 7 + 2 * k + 1 < frame.size(); ++k) request.values.push_back(TnzSimWord(frame, 7 + 2 * k));
      requests_.push_back(request);
      // Once the byte count agrees with the register count, `request.values` holds `count`
      // entries, which both branches below rely on.
      if (count < 1 || count > 123 || frame[6] != 2 * count) return Exception(function, 3);
      if ((address == 32771 || address == 32803) && count == 32 && programming) {
        Block block{address, {}};
        for (int k = 0; k < 32; ++k) {
          block.bytes[2 * k] = static_cast<uint8_t>(request.values[k]);
          block.bytes[2 * k + 1] = static_cast<uint8_t>(request.values[k] >> 8);
        }
        blocks.push_back(block);
        // Blocks written to 32771, 32803, 32803, 32771 give four entries in `blocks` but three in
        // `image_blocks`.
        if (address == last_block_reg_ && !image_blocks.empty())
          image_blocks.back() = block.bytes;
        else
          image_blocks.push_back(block.bytes);
        last_block_reg_ = address;
      } else {
        for (uint16_t k = 0; k < count; ++k) Write(static_cast<uint16_t>(address + k), request.values[k]);
        // A range that covers 8192 changes the slave address too, which counts from the next frame
        // on.
        if (address <= 8192 && 8192 < address + count) slave = static_cast<uint8_t>(holding_[8192]);
      }
      TnzSimPut(pdu, address);
      TnzSimPut(pdu, count);
      return pdu;
    }
    default:
      requests_.push_back(request);
      return Exception(function, 1);
  }
}

std::vector<uint8_t> TnzController::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    long n = TnzSimFrameLength(pending_);
    // Too few bytes to tell the length; they wait in `pending_` for the next chunk.
    if (n == 0) break;
    if (n < 0) n = 8;
    if (pending_.size() < static_cast<size_t>(n)) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + n);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    const uint16_t crc = TnzSimCrc(frame.data(), frame.size() - 2);
    if (frame[n - 2] != static_cast<uint8_t>(crc) || frame[n - 1] != static_cast<uint8_t>(crc >> 8)) {
      pending_.clear();  // out of step: drop what is left
      break;
    }
    const uint8_t to = frame[0];
    if (to != slave && to != 0) {
      // Heard on the line, meant for another controller.
      requests_.push_back({to, frame[1], TnzSimWord(frame, 2), TnzSimWord(frame, 4), {}, std::chrono::steady_clock::now()});
      continue;
    }
    const uint8_t answer_slave = to;
    // With `late_block_over` at 2 the first request after the block is handled as usual and the
    // second brings the count to 0. Requests for other slaves were passed over above and do not
    // count.
    if (!held_.empty() && --held_for_ == 0) {
      // The held answer goes out over this request, which is lost.
      out.insert(out.end(), held_.begin(), held_.end());
      held_.clear();
      continue;
    }
    if (silence_left_ != 0) {
      // Restarting: requests go unheard.
      requests_.push_back({to, frame[1], TnzSimWord(frame, 2), TnzSimWord(frame, 4), {}, std::chrono::steady_clock::now()});
      if (silence_left_ > 0) --silence_left_;
      continue;
    }
    std::vector<uint8_t> pdu = Answer(frame);
    // The read has been noted and has counted towards a running search, but it uses up none of
    // `fault_count`.
    if (reads_silent && (frame[1] == 3 || frame[1] == 4)) continue;
    std::vector<uint8_t> adu{answer_slave};
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    Fault f = fault;
    // `faults_done_` is not set back anywhere, so a fault set later goes on with the same count.
    if (f != Fault::kNone && fault_count > 0 && faults_done_ >= fault_count) f = Fault::kNone;
    if (f != Fault::kNone) ++faults_done_;
    if (f == Fault::kSilent) continue;
    // Address and function are changed before the CRC is worked out, so these answers carry a
    // matching CRC; the checksum and length faults come after it.
    if (f == Fault::kWrongAddress) adu[0] = static_cast<uint8_t>(adu[0] + 1);
    if (f == Fault::kGarbled) adu[1] = static_cast<uint8_t>(adu[1] ^ 0x40);
    const uint16_t answer_crc = TnzSimCrc(adu.data(), adu.size());
    adu.push_back(static_cast<uint8_t>(answer_crc));
    adu.push_back(static_cast<uint8_t>(answer_crc >> 8));
    if (f == Fault::kWrongChecksum) adu.back() ^= 0x5A;
    if (f == Fault::kShort && adu.size() > 4) adu.resize(4);
    if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    const bool block_write = frame[1] == 16 && programming && TnzSimWord(frame, 4) == 32 &&
                             (TnzSimWord(frame, 2) == 32771 || TnzSimWord(frame, 2) == 32803);
    if (block_write && late_block > 0 && ++block_writes_ == late_block) {
      held_ = adu;
      held_for_ = late_block_over;
      continue;
    }
    out.insert(out.end(), adu.begin(), adu.end());
  }
  return out;
}

}  // namespace sim
