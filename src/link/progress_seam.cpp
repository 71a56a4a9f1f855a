/*
 * Forwards progress, message and status calls to one handler held in an atomic pointer. Each call
 * loads the pointer once, so the null test and the use see the same handler. The handler is not
 * owned here and must outlive calls already under way.
 */
#include "link/progress_seam.h"

#include <atomic>

namespace progress {

namespace {
std::atomic<ProgressHandler*> g_handler{nullptr};
}  // namespace

ProgressHandler* SetHandler(ProgressHandler* handler) { return g_handler.exchange(handler); }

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

void ShowStatus(const std::string& text) {
  if (ProgressHandler* h = g_handler.load()) h->ShowStatus(text);
}

}  // namespace progress
