// The write guard's rows of the automatic reading (write_guard.h): a job's
// clock step sets the site controller's clock to the PC's time, against a
// controller simulator behind a pseudo-terminal (tests/autoread's sites).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "autoread/auto_read_runner.h"
#include "autoread/autoread_sites.h"
#include "autoread/zadan.h"
#include "link/controller_connection.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

class AutoreadGuardView : public autoread::RunnerView {
 public:
  void AddLine(const std::string& text) override {
    lines.push_back(text);
    if (text == "Запись времени ФНВ..." && before_clock) before_clock();
  }
  int Attempts() override { return 1; }
  bool Has(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }

  std::vector<std::string> lines;
  std::function<void()> before_clock;
};

// The job reads the controller's version and sets its clock. The
// controller never answered; or it answered the version, then its clock
// was set behind the runner's back (another operator, 2 hours ahead) and
// it answers nothing more: the clock is not written, the step says so.
void AutoreadGuardClock(Case c) {
  autoreadtest::SimSites sites(1);
  sim::ControllerSim& controller = sites.Sim(0);
  const uint8_t saved_ask = AskOnRetryExhausted;
  AskOnRetryExhausted = 1;
  for (SZadan& job : ZadanJobs) job = SZadan();
  ZadanJobs[0].masks[0] = kStepControllerVersion | kStepClock;
  constexpr int64_t kOffset = 2 * 3600;
  AutoreadGuardView view;
  if (c == Case::kNeverAnswered) {
    controller.WithState([](sim::ControllerState& s) {
      s.clock_offset_s = kOffset;
      return 0;
    });
    controller.SetFault(sim::Fault::kNoReply);
  } else {
    view.before_clock = [&] {
      controller.WithState([](sim::ControllerState& s) {
        s.clock_offset_s = kOffset;
        return 0;
      });
      controller.SetFault(sim::Fault::kNoReply);
    };
  }
  autoread::AutoReadRunner runner(view);
  EXPECT_EQ(runner.RunJob(0, false), autoread::RunOutcome::kDone);
  const int64_t offset = controller.WithState([](sim::ControllerState& s) { return s.clock_offset_s; });
  EXPECT_EQ(offset, kOffset) << "the clock was written";
  if (c == Case::kChangedThenSilent) {
    EXPECT_TRUE(view.Has("Запись времени ФНВ..."));
    EXPECT_TRUE(view.Has("Ошибка записи времени !"));
  }
  EXPECT_NE(runner.Copy().masks[0] & kStepClock, 0u) << "the clock step is left for the next run";
  for (SZadan& job : ZadanJobs) job = SZadan();
  AskOnRetryExhausted = saved_ask;
  AvtoReadStopRequest = false;
}

}  // namespace

WRITE_GUARD_FAMILY(autoread) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"auto_clock", "Автоматическое считывание", "задание с записью времени ФНВ",
          "command 9, the PC's time as the write leaves", kBothCases, &AutoreadGuardClock},
  };
}
