#pragma once
// A stand-in for the workbench's side of the frequency scanner: it records
// the block's frequency writes, the acknowledgement requests and the TDV-E's
// dividers, and answers each write and request with a '+' of the block once
// the test hands the answers on (Deliver).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "radionet/scanner/scan_machine.h"

namespace scan_test {

struct FrequencyWrite {
  uint16_t divider;
  uint8_t option;
  bool restore;
};

class FakeBench {
 public:
  std::vector<FrequencyWrite> writes;
  std::vector<uint16_t> tdve;
  int requests = 0;
  int deletes = 0;
  // Answers owed: 'F' for a frequency write, 'A' for a request.
  std::deque<char> due;
  bool tdve_fails = false;
  // The levels of the n-th answer of a step (0-based): reception, reported.
  std::function<std::pair<uint8_t, uint8_t>(int)> levels = [](int n) {
    // Three low and three high outliers around 14 steady answers.
    if (n < 3) return std::pair<uint8_t, uint8_t>{1, 2};
    if (n >= 17) return std::pair<uint8_t, uint8_t>{250, 200};
    return std::pair<uint8_t, uint8_t>{100, 50};
  };
  int answer_in_step = 0;

  radionet_scanner::ScanHooks Hooks() {
    radionet_scanner::ScanHooks h;
    h.EpromWritePending = [](const BLOCK_ID&) { return false; };
    h.RequestAnswer = [this](const BLOCK_ID&) {
      ++requests;
      due.push_back('A');
    };
    h.QueueBlockFrequency = [this](const BLOCK_ID&, uint16_t divider, uint8_t option, bool restore) {
      writes.push_back({divider, option, restore});
      due.push_back('F');
    };
    h.SetTdveDivider = [this](uint16_t divider) {
      tdve.push_back(divider);
      return !tdve_fails;
    };
    h.DeleteEpromWrites = [this](const BLOCK_ID&) { ++deletes; };
    return h;
  }

  // The block's '+' packet: byte 7 the level it heard the request at.
  static std::vector<uint8_t> Ack(uint8_t reported) {
    return {10, '+', 123, 0, 9, 0, 0, reported, 0, 0};
  }

  // Hands the due answers to `deliver` (packet, reception level), until
  // `hold` (when given) says to keep the rest.
  void Deliver(const std::function<void(const std::vector<uint8_t>&, uint8_t)>& deliver,
               const std::function<bool()>& hold = {}) {
    while (!due.empty() && !(hold && hold())) {
      const char kind = due.front();
      due.pop_front();
      if (kind == 'F') {
        answer_in_step = 0;
        deliver(Ack(0), 80);
        continue;
      }
      const auto [rx, tx] = levels(answer_in_step++);
      deliver(Ack(tx), rx);
    }
  }
};

}  // namespace scan_test
