/*
 * Forwards progress and status calls to one handler held in an atomic pointer. Each call loads the
 * pointer once, so the handler tested is the one called even if another is installed meanwhile; a
 * replaced handler must therefore outlive calls already in progress.
 */
#include "services/progress_seam.h"

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<ProgressHandler*> g_handler{nullptr};
}  // namespace

ProgressHandler* services::SetProgressHandler(ProgressHandler* handler) { return g_handler.exchange(handler); }

void ShowProgress(int maximum, const std::string& caption) {
  if (ProgressHandler* h = g_handler.load()) h->ShowProgress(maximum, caption);
}

bool SetProgress(int position) {
  if (ProgressHandler* h = g_handler.load()) return h->SetProgress(position);
  return false;
}

void ProcessMessagesThrottled() {
  if (ProgressHandler* h = g_handler.load()) h->ProcessMessagesThrottled();
}

void ShowStatus(const char* format, ...) {
  ProgressHandler* h = g_handler.load();
  if (h == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  h->ShowStatus(text);
}
