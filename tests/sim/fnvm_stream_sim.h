#pragma once
// The far end of a talk through an FNV-M controller: the controller with an
// intercom unit behind it, on the talk byte stream. It answers the connect
// frame 1B FE s a p c with 1B FE s a p 00 (when c is right), the speak,
// listen and stop frames 1B k s with 1B k s, and a line command
// 1B 03 q a k d 80 c with 1B 03 d0..d5 00 (d2 the command, d3 d4 the
// results, d5 0xC0). While the talk speaks it keeps the audio bytes it
// receives (1B 1B taken as one 0x1B); the unit's audio for the listening
// direction is made by UnitAudio and sent by the test over the line.
//
// Faults (the shared words): silent (no answers), wrong-address (the connect
// answer names another unit), short (answers lose their last byte), garbled
// (answers carry another code byte); each for the first `count` answers
// (-1: all).

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class FnvmStreamSim {
 public:
  enum class Fault { kNone, kSilent, kWrongAddress, kShort, kGarbled };
  enum class Mode { kIdle, kListening, kSpeaking, kStopped };

  void SetFault(Fault fault, int count = -1);
  // Line answers: the two results of every line command.
  void SetLineResults(uint8_t first, uint8_t second);

  // Bytes from the program; the answer bytes.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes);

  // The unit's mu-law audio as it goes on the line (0x1B doubled).
  static std::vector<uint8_t> UnitAudio(const std::vector<uint8_t>& mulaw);

  struct Frame {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Frame> Frames();
  // Audio bytes received while speaking, unescaped.
  std::vector<uint8_t> Audio();
  size_t AudioCount();
  // Keeps only the count of the audio bytes (long runs).
  void KeepAudio(bool keep);
  Mode CurrentMode();
  int BadChecksums();

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame);
  bool TakeFault();

  std::mutex mutex_;
  std::vector<uint8_t> pending_;  // bytes of an unfinished frame (after 1B)
  bool esc_ = false;
  std::vector<Frame> frames_;
  std::vector<uint8_t> audio_;
  size_t audio_count_ = 0;
  bool keep_audio_ = true;
  Mode mode_ = Mode::kIdle;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  int bad_checksums_ = 0;
  uint8_t result1_ = 0x11, result2_ = 0x22;
};

}  // namespace sim
