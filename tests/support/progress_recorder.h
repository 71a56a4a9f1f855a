#pragma once
// The shell's progress window and status line as the core routines see them
// (the progress seam): every call is recorded; the operator presses Esc when
// the bar reaches one position or from the n-th position set on.

#include <string>
#include <utility>
#include <vector>

#include "services/progress_seam.h"

namespace testsupport {

struct ProgressRecorder : ProgressHandler {
  ProgressRecorder() { previous = services::SetProgressHandler(this); }
  ~ProgressRecorder() override { services::SetProgressHandler(previous); }
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  void ShowProgress(int maximum, const std::string& caption) override { shows.emplace_back(maximum, caption); }
  bool SetProgress(int position) override {
    positions.push_back(position);
    return position == cancel_at || (cancel_at_call > 0 && static_cast<int>(positions.size()) >= cancel_at_call);
  }
  void ProcessMessagesThrottled() override { ++pumps; }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }

  ProgressHandler* previous = nullptr;
  std::vector<std::pair<int, std::string>> shows;  // maximum, caption
  std::vector<int> positions;
  std::vector<std::string> statuses;
  int pumps = 0;
  int cancel_at = -1;       // Esc when the bar is set to this position
  int cancel_at_call = 0;   // Esc from the n-th position set on (0: never)
};

}  // namespace testsupport
