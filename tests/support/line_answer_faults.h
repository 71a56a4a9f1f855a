#pragma once
// A line device's answers reach the program inside the controller's blocks:
// the line command goes out in block 32 (or 34), whose acknowledgement is
// the complement of every byte and of the sum, and its answers and status
// flags come back in block 33 under the sum. SpoilLineAnswers has the
// controller simulator spoil one kind of them for good, so that a window's
// or session's test can see that nothing of a spoilt answer is shown,
// stored or written. Header only: the test program links the simulators.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller_sim.h"

namespace testsupport {

enum class LineAnswerKind {
  kData,   // the answers of block 33 changed under the true sum
  kError,  // a device's "did not answer" status turned into "answered"
  kAck,    // the acknowledgement of the line command with a wrong sum
  kShort,  // block 33 cut short after its echo
};

inline const char* LineAnswerKindName(LineAnswerKind kind) {
  switch (kind) {
    case LineAnswerKind::kData: return "data";
    case LineAnswerKind::kError: return "error";
    case LineAnswerKind::kAck: return "ack";
    case LineAnswerKind::kShort: return "short";
  }
  return "?";
}

// The kinds as a test's parameters, named after them.
inline const auto kEveryLineAnswerKind = ::testing::Values(LineAnswerKind::kData, LineAnswerKind::kError,
                                                           LineAnswerKind::kAck, LineAnswerKind::kShort);
inline std::string LineAnswerKindParamName(const ::testing::TestParamInfo<LineAnswerKind>& info) {
  return LineAnswerKindName(info.param);
}

// Answers the garbled status carries in place of the device's.
inline constexpr uint8_t kGarbledAnswer1 = 0x5A;
inline constexpr uint8_t kGarbledAnswer2 = 0xA5;

// Every answer of `kind` from now on spoilt, or the next `count` of them
// (a short answer costs the program its whole answer time, and every
// spoilt answer after the first the wait for a late answer).
inline void SpoilLineAnswers(sim::ControllerSim& controller, LineAnswerKind kind, int count = -1) {
  switch (kind) {
    case LineAnswerKind::kData:
      controller.SetReadGarble(33, [](std::vector<uint8_t>& status) {
        if (status.size() < 3) return;
        status[0] ^= kGarbledAnswer1;
        status[1] ^= kGarbledAnswer2;
      }, count);
      break;
    case LineAnswerKind::kError:
      controller.SetReadGarble(33, [](std::vector<uint8_t>& status) {
        if (status.size() < 3 || (status[2] & 0x01) == 0) return;
        status = {kGarbledAnswer1, kGarbledAnswer2, 0x00};
      }, count);
      break;
    case LineAnswerKind::kAck:
      controller.SetFaultBlocks({32, 34});
      controller.SetFault(sim::Fault::kBadSum, count);
      break;
    case LineAnswerKind::kShort:
      controller.SetFaultBlocks({33});
      controller.SetFault(sim::Fault::kDroppedByte, count);
      break;
  }
}

// The controller answering whole again.
inline void MendLineAnswers(sim::ControllerSim& controller) {
  controller.SetReadGarble(33, {});
  controller.SetFault(sim::Fault::kNone);
  controller.SetFaultBlocks({});
}

}  // namespace testsupport
