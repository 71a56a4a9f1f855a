#include "devkit/pointer_transfer.h"

#include <utility>

#include "link/serial_modbus.h"

namespace devkit {

void LetLineFallQuiet(COM_MODBUS& master, const std::function<bool()>& abandon) {
  if (master.late_answer_ms > 0) {
    // The line has been quiet for the whole time-out of a try that heard
    // nothing, and the master tells its late answer from the next
    // request's own; the rest of a cut or garbled answer is let pass.
    if (master.error_code != modbuserr::kNoAnswer) master.let_line_fall_quiet(0, abandon);
    return;
  }
  // A try that heard nothing: its answer may still be on its way.
  master.let_line_fall_quiet(master.error_code == modbuserr::kNoAnswer ? kLateAnswerMs : 0, abandon);
}

LateAnswers::LateAnswers(COM_MODBUS& master, uint32_t late_ms) : master_(master), before_(master.late_answer_ms) {
  master_.late_answer_ms = late_ms;
}

LateAnswers::~LateAnswers() { master_.late_answer_ms = before_; }

namespace {

// Tries `once` up to `tries` times with a quiet line between the tries.
bool WithQuietTries(COM_MODBUS& master, int tries, const std::function<bool()>& abandon,
                    const std::function<bool()>& once) {
  if (tries < 1 || tries > 50) tries = 5;
  for (int t = 0; t < tries; ++t) {
    if (abandon && abandon()) return false;
    if (t > 0) {
      LetLineFallQuiet(master, abandon);
      if (abandon && abandon()) return false;
    }
    if (once()) return true;
  }
  return false;
}

}  // namespace

bool WriteEchoed(COM_MODBUS& master, uint16_t reg, uint16_t value, int tries, const std::function<bool()>& abandon) {
  return WithQuietTries(master, tries, abandon, [&] { return master.write_single_register(reg, value); });
}

bool WriteRegistersEchoed(COM_MODBUS& master, uint16_t start, uint16_t count, const uint16_t* values, int tries,
                          const std::function<bool()>& abandon) {
  return WithQuietTries(master, tries, abandon,
                        [&] { return master.write_multulze_registers(start, count, values); });
}

PointerTransfer::PointerTransfer(PointerPort port, int tries, int code_word1, int code_word2)
    : port_(std::move(port)),
      tries_(tries >= 1 && tries <= 50 ? tries : 5),
      code_word1_(code_word1),
      code_word2_(code_word2) {}

void PointerTransfer::PointerAt(uint32_t address) {
  known_ = true;
  at_ = address;
}

int PointerTransfer::Write(uint32_t address, const uint8_t* bytes) {
  uint8_t copy[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
  return Step(address, copy, true);
}

int PointerTransfer::Read(uint32_t address, uint8_t* bytes) { return Step(address, bytes, false); }

int PointerTransfer::Step(uint32_t address, uint8_t* bytes, bool write) {
  const auto access = [&](uint16_t reg, uint8_t* pair) {
    if (write) return port_.write_word && port_.write_word(reg, static_cast<uint16_t>(pair[0] | pair[1] << 8));
    uint16_t word = 0;
    if (!port_.read_word || !port_.read_word(reg, &word)) return false;
    pair[0] = static_cast<uint8_t>(word & 0xFF);
    pair[1] = static_cast<uint8_t>(word >> 8);
    return true;
  };
  // A read fills the caller's bytes only when the whole step was read.
  uint8_t got[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
  int code = code_word1_;
  for (int t = 0; t < tries_; ++t) {
    if (Abandoned()) break;
    if (!known_ || at_ != address) {
      // Where the pointer stands after a failed try is not known: it is set
      // again before anything moves it, on a line that has fallen quiet.
      if (t > 0 && port_.quiet) port_.quiet();
      if (Abandoned()) break;
      ++repointed_;
      if (!port_.set_pointer || !port_.set_pointer(address)) continue;
      PointerAt(address);
    }
    if (!access(kPointerWord1, got)) {
      known_ = false;
      code = code_word1_;
      continue;
    }
    if (!access(kPointerWord2, got + 2)) {
      known_ = false;
      code = code_word2_;
      continue;
    }
    PointerAt(address + 4);
    if (!write)
      for (int k = 0; k < 4; ++k) bytes[k] = got[k];
    return 0;
  }
  known_ = false;
  return code;
}

}  // namespace devkit
