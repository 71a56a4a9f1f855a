#include "foundation/dialog_seam.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "foundation/program_globals.h"

namespace {

std::mutex g_mutex;
DialogHandler g_handler;

int DefaultButton(unsigned flags) {
  bool second = (flags & MB_DEFBUTTON2) != 0;
  switch (flags & 0xF) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return second ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_RETRYCANCEL: return second ? IDCANCEL : IDRETRY;
    default: return IDOK;
  }
}

}  // namespace

DialogHandler SetDialogHandler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_handler, std::move(handler));
}

DialogAnswer RunDialog(const DialogRequest& request) {
  DialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) return handler(request);
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  DialogAnswer answer;
  answer.button = DefaultButton(request.flags);
  answer.value = request.value;
  return answer;
}

int MessageBoxText(const std::string& text, unsigned flags) {
  DialogRequest request;
  request.caption = ApplicationTitle;
  request.text = text;
  request.flags = flags;
  return RunDialog(request).button;
}
