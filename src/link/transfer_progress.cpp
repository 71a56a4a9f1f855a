#include "link/transfer_progress.h"

#include <cstdio>

#include "link/progress_seam.h"
#include "platform/ticks.h"

TransferProgress::TransferProgress(bool show, int maximum, const std::string& caption)
    : shown_(show), last_pump_(sys::GetTickCount()) {
  if (shown_) progress::ShowProgress(maximum, caption);
}

TransferProgress::~TransferProgress() {
  if (shown_) progress::ShowProgress(0, progress::kIdleCaption);
}

bool TransferProgress::Step(int position) {
  if (!shown_) return true;
  if (sys::GetTickCount() - last_pump_ > 300) {
    progress::ProcessMessagesThrottled();
    last_pump_ = sys::GetTickCount();
  }
  return !progress::SetProgress(position);
}

std::string CaptionWithNumber(const char* format, int number) {
  char text[256];
  std::snprintf(text, sizeof text, format, number);
  return text;
}
