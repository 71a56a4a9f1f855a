/*
 * Takes the talk byte stream apart with a small state machine: inside a frame, just behind a 0x1B,
 * or plain audio. The state lives in pending_ and esc_, so a frame or a doubled 0x1B may be split
 * between calls of Feed. A complete frame is recorded and handed to Answer, which checks it, moves
 * the talk mode and applies the fault. The mode in turn decides whether audio bytes are counted.
 */
#include "sim/fnvm_stream_sim.h"

namespace sim {
namespace {

// Bytes a frame beginning with this code holds after the 0x1B.
size_t FrameLength(uint8_t code) {
  // The lengths include the code byte itself.
  switch (code) {
    case 0xFE: return 5;  // FE s a p c
    case 0x03: return 7;  // 03 q a k d 80 c
    default: return 2;    // k s
  }
}

}  // namespace

void FnvmStreamSim::SetFault(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void FnvmStreamSim::SetLineResults(uint8_t first, uint8_t second) {
  std::lock_guard lock(mutex_);
  result1_ = first;
  result2_ = second;
}

std::vector<FnvmStreamSim::Frame> FnvmStreamSim::Frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<uint8_t> FnvmStreamSim::Audio() {
  std::lock_guard lock(mutex_);
  return audio_;
}

size_t FnvmStreamSim::AudioCount() {
  std::lock_guard lock(mutex_);
  return audio_count_;
}

// Turning this off stops the storing only; AudioCount goes on counting.
void FnvmStreamSim::KeepAudio(bool keep) {
  std::lock_guard lock(mutex_);
  keep_audio_ = keep;
}

FnvmStreamSim::Mode FnvmStreamSim::CurrentMode() {
  std::lock_guard lock(mutex_);
  return mode_;
}

int FnvmStreamSim::BadChecksums() {
  std::lock_guard lock(mutex_);
  return bad_checksums_;
}

std::vector<uint8_t> FnvmStreamSim::UnitAudio(const std::vector<uint8_t>& mulaw) {
  std::vector<uint8_t> out;
  for (uint8_t b : mulaw) {
    out.push_back(b);
    // 10 1B 20 goes out as 10 1B 1B 20, so the receiver cannot take the audio byte for the start
    // of a frame.
    if (b == 0x1B) out.push_back(0x1B);
  }
  return out;
}

// Uses up one answer of the count; the caller holds mutex_.
bool FnvmStreamSim::TakeFault() {
  if (fault_ == Fault::kNone || fault_count_ == 0) return false;
  if (fault_count_ > 0) --fault_count_;
  return true;
}

std::vector<uint8_t> FnvmStreamSim::Answer(const std::vector<uint8_t>& frame) {
  // frame: the bytes after 0x1B
  std::vector<uint8_t> answer;
  const uint8_t code = frame[0];
  if (code == 0xFE) {
    // The sum takes in the code and wraps at 8 bits: FE 01 05 02 needs the check byte 06.
    const uint8_t sum = static_cast<uint8_t>(0xFE + frame[1] + frame[2] + frame[3]);
    if (sum != frame[4]) {
      ++bad_checksums_;
      return {};
    }
    answer = {0x1B, 0xFE, frame[1], frame[2], frame[3], 0x00};
  } else if (code == 0x03) {
    uint8_t sum = 0;
    for (size_t i = 0; i < 6; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    if (sum != frame[6] || frame[5] != 0x80) {
      ++bad_checksums_;
      return {};
    }
    // The address and q change places compared with the command: 03 q a k becomes 03 a q k.
    answer = {0x1B, 0x03, frame[2], frame[1], frame[3], result1_, result2_, 0xC0, 0x00};
  } else {
    if (code == 0x01) mode_ = Mode::kSpeaking;
    if (code == 0x02) mode_ = Mode::kListening;
    if (code == 0xFF) mode_ = Mode::kStopped;
    answer = {0x1B, code, frame[1]};
  }
  // A valid connect frame leaves the stopped state; one with a bad sum has already returned, and a
  // talk in another mode keeps it.
  if (code == 0xFE && mode_ == Mode::kStopped) mode_ = Mode::kIdle;
  // The fault comes after the mode change, so a silent answer to a speak frame still leaves the
  // talk speaking.
  if (TakeFault()) {
    switch (fault_) {
      case Fault::kSilent: return {};
      case Fault::kWrongAddress:
        if (code == 0xFE) answer[3] = static_cast<uint8_t>(answer[3] + 1);
        break;
      case Fault::kShort: answer.pop_back(); break;
      // Flipping one bit turns FE into BE and 03 into 43.
      case Fault::kGarbled: answer[1] ^= 0x40; break;
      case Fault::kNone: break;
    }
  }
  return answer;
}

std::vector<uint8_t> FnvmStreamSim::Feed(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> out;
  for (const uint8_t b : bytes) {
    // Tested before the escape handling, because a 0x1B inside a frame is plain data there.
    if (!pending_.empty()) {
      pending_.push_back(b);
      if (pending_.size() == FrameLength(pending_[0])) {
        frames_.push_back({pending_, std::chrono::steady_clock::now()});
        const auto answer = Answer(pending_);
        out.insert(out.end(), answer.begin(), answer.end());
        pending_.clear();
      }
      continue;
    }
    if (esc_) {
      esc_ = false;
      // The pair counts as one audio byte, and outside speaking it is dropped.
      if (b == 0x1B) {
        if (mode_ == Mode::kSpeaking) {
          ++audio_count_;
          if (keep_audio_) audio_.push_back(b);
        }
      } else {
        pending_.push_back(b);
        if (pending_.size() == FrameLength(b)) {  // never: every frame has more bytes
          pending_.clear();
        }
      }
      continue;
    }
    if (b == 0x1B) {
      esc_ = true;
      continue;
    }
    if (mode_ == Mode::kSpeaking) {
      ++audio_count_;
      if (keep_audio_) audio_.push_back(b);
    }
  }
  return out;
}

}  // namespace sim
