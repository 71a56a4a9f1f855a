// The one progress and status seam: what the installed handler receives, and
// what callers get while none is installed.

#include "services/progress_seam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the free progress and status calls go to whichever handler was installed last, and
// that without one SetProgress never reports a cancel. The Recorder turns each call into one line
// of text, so a single vector comparison covers both the arguments and their order.
// SetProgressHandler returns the handler it replaces; each test keeps that pointer and puts it
// back at the end, because the recorders live on the test's stack.
class Recorder : public ProgressHandler {
 public:
  void ShowProgress(int maximum, const std::string& caption) override {
    calls.push_back("show " + std::to_string(maximum) + " " + caption);
  }
  bool SetProgress(int position) override {
    calls.push_back("set " + std::to_string(position));
    return position >= cancel_from;
  }
  void ProcessMessagesThrottled() override { calls.push_back("pump"); }
  void ShowStatus(const std::string& text) override { calls.push_back("status " + text); }

  std::vector<std::string> calls;
  int cancel_from = 1000;
};

TEST(ProgressSeam, CallsReachTheInstalledHandlerUntilItIsRemoved) {
  Recorder outer;
  Recorder inner;
  // SetProgress(2) gives 2 >= 3, false, and SetProgress(3) gives true, so both answers are seen.
  inner.cancel_from = 3;
  ProgressHandler* before = services::SetProgressHandler(&outer);
  EXPECT_EQ(services::SetProgressHandler(&inner), &outer);

  ShowProgress(10, "Чтение... (Esc - прервать)");
  EXPECT_FALSE(SetProgress(2));
  EXPECT_TRUE(SetProgress(3)) << "the handler's cancel flag comes back to the caller";
  ProcessMessagesThrottled();
  ShowStatus("Адрес: %d  Найдено: %s", 17, "2");
  ShowProgress(0, kIdleProgressCaption);
  EXPECT_EQ(inner.calls, (std::vector<std::string>{"show 10 Чтение... (Esc - прервать)", "set 2", "set 3", "pump",
                                                   "status Адрес: 17  Найдено: 2",
                                                   "show 0 ДУМАЮ... (Esc - прервать)"}));

  // Restoring the previous handler, as a scope does at its end.
  EXPECT_EQ(services::SetProgressHandler(&outer), &inner);
  ShowStatus("ОК");
  EXPECT_EQ(outer.calls, (std::vector<std::string>{"status ОК"}));
  // Still the six calls from before the switch: the last status went to outer alone.
  EXPECT_EQ(inner.calls.size(), 6u);
  services::SetProgressHandler(before);
}

TEST(ProgressSeam, WithoutAHandlerNothingIsShownAndNothingIsCancelled) {
  ProgressHandler* before = services::SetProgressHandler(nullptr);
  ShowProgress(5, "X");
  EXPECT_FALSE(SetProgress(5));
  ProcessMessagesThrottled();
  ShowStatus("%s", "nobody sees this");
  // The returned null shows that no handler was installed during the calls above.
  EXPECT_EQ(services::SetProgressHandler(before), nullptr);
}

}  // namespace
