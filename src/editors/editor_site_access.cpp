/*
 * Small helpers over shared program state and caption text. The connection queries read the global
 * current connection afresh on each call and answer false while it is null; the text helpers work
 * on copies and leave their input alone.
 */
#include "editors/editor_site_access.h"

#include <utility>

#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "site/site_list.h"

std::string editors::LevelSuffix(int level, bool feminine) {
  static const char* const kPlural[] = {"", " старые", " очень старые", " очень очень старые"};
  static const char* const kFeminine[] = {"", " старая", " очень старая", " очень очень старая"};
  if (level < 0 || level > 3) return std::string();
  return feminine ? kFeminine[level] : kPlural[level];
}

std::string editors::SiteName(int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return std::string();
  return SiteRecords[static_cast<size_t>(site_index)].Name;
}

bool editors::IsControllerConnected() { return CurrentConnection != nullptr && CurrentConnection->connected(); }

bool editors::IsConnectionBusy() { return CurrentConnection != nullptr && CurrentConnection->busy(); }

std::string editors::MainStatusText() { return services::MainWindow().StatusText(); }

std::string editors::ReplaceSeparators(const std::string& text, std::string_view separators, bool* replaced) {
  std::string out = text;
  bool any = false;
  for (char& c : out) {
    // The comparison is byte by byte, so separators must be ASCII: one byte of a longer UTF-8
    // character could match inside another letter.
    if (separators.find(c) != std::string_view::npos) {
      c = ' ';
      any = true;
    }
  }
  if (replaced) *replaced = any;
  return out;
}

std::string editors::FirstChars(const std::string& text, size_t chars) {
  size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Only bytes that start a character are counted. The loop stops at the start of the next one,
    // so the last kept character stays whole: "Дым" cut to 2 gives 4 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == chars) break;
      ++count;
    }
  }
  return text.substr(0, i);
}
