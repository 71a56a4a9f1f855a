#include "foundation/dialog_seam.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "foundation/program_globals.h"

namespace {

std::mutex g_mutex;
DialogHandler g_handler;

// The answer of a box that nobody can see: a plain box is acknowledged, a
// question gets its refusing answer (No, Cancel, Abort), whatever its default
// button on screen. Nothing is agreed to without an operator, and a retry
// question cannot keep an unattended exchange going for ever.
int UnattendedAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

}  // namespace

DialogHandler foundation::SetDialogHandler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_handler, std::move(handler));
}

DialogAnswer foundation::RunDialog(const DialogRequest& request) {
  DialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) return handler(request);
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  DialogAnswer answer;
  answer.button = UnattendedAnswer(request.flags);
  answer.value = request.value;
  return answer;
}

int foundation::MessageBoxText(const std::string& text, unsigned flags) {
  return MessageBoxCaption(ApplicationTitle, text, flags);
}

int foundation::MessageBoxCaption(const std::string& caption, const std::string& text, unsigned flags) {
  DialogRequest request;
  request.caption = caption;
  request.text = text;
  request.flags = flags;
  return foundation::RunDialog(request).button;
}
