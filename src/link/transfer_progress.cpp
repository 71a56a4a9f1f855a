/*
 * Ties the shared progress window to an object's lifetime: the constructor shows it, Step keeps it
 * moving, and the destructor hides it even when the transfer returns early.
 */
#include "link/transfer_progress.h"

#include <cstdio>

#include "platform/ticks.h"
#include "services/progress_seam.h"

TransferProgress::TransferProgress(bool show, int maximum, const std::string& caption)
    : shown_(show), last_pump_(sys::GetTickCount()) {
  if (shown_) ShowProgress(maximum, caption);
}

TransferProgress::~TransferProgress() {
  if (shown_) ShowProgress(0, kIdleProgressCaption);
}

bool TransferProgress::Step(int position) {
  if (!shown_) return true;
  // The unsigned difference holds across a wrap of the tick count: from 0xFFFFFF00 to 0x100 it
  // gives 512, so messages still get their turn.
  if (sys::GetTickCount() - last_pump_ > 300) {
    ProcessMessagesThrottled();
    last_pump_ = sys::GetTickCount();
  }
  return !SetProgress(position);
}

std::string link_layer::CaptionWithNumber(const char* format, int number) {
  char text[256];
  std::snprintf(text, sizeof text, format, number);
  return text;
}
