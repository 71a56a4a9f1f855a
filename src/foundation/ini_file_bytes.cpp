/*
 * Turns an ini file's raw bytes into lines and converted text, and text back into bytes. The
 * functions share no state: the caller owns the byte buffer and the reading position and passes
 * them in. The code page is judged once from the whole content, because a single line may be too
 * short to tell. Names and values come out as views into the buffer, so it must outlive them
 * unchanged.
 */
#include "foundation/ini_file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace initext {

IniRead ReadIniFileBytes(const std::string& path, std::string& bytes) {
  int code = 0;
  try {
    if (sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) return IniRead::kRead;
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return IniRead::kRefused;
  }
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG: return IniRead::kNone;
    // Also taken when the read fails and leaves `code` at 0: an unexplained failure must not pass
    // for a missing file.
    default: return IniRead::kRefused;
  }
}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

bool IsUtf8FileText(std::string_view bytes) {
  bool non_ascii = false;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      non_ascii = true;
      break;
    }
  }
  // Pure ASCII reads the same in both code pages, so it needs no conversion. A byte order mark
  // before ASCII text counts as non-ASCII and leads to true.
  if (!non_ascii || !cp::IsValidUtf8(bytes)) return false;
  // Code page 1251 bytes can happen to be valid UTF-8 ("Сё" is D1 B8, a
  // Cyrillic letter outside 1251). Text the program could have written
  // holds only characters of 1251: anything else means the bytes are 1251.
  const std::string_view text = WithoutByteOrderMark(bytes);
  return cp::Cp1251ToUtf8(cp::Utf8ToCp1251(text)) == text;
}

TextConverter FileTextConverter(std::string_view bytes) {
  return IsUtf8FileText(bytes) ? nullptr : &cp::Cp1251ToUtf8;
}

std::string AsCp1251FileBytes(std::string_view bytes) {
  if (!IsUtf8FileText(bytes)) return std::string(bytes);
  return cp::Utf8ToCp1251(WithoutByteOrderMark(bytes));
}

std::string ToIniFileBytes(const std::string& text) {
  const std::string cp = cp::Utf8ToCp1251(text);
  std::string out;
  out.reserve(cp.size() + cp.size() / 8);
  for (char c : cp) {
    // The text must hold bare line feeds: a CR already in front of one is kept and gives CR CR LF.
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

namespace {
constexpr size_t kLinePiece = 511;
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

bool NextIniLine(std::string_view bytes, size_t& pos, IniLine& out) {
  while (pos < bytes.size()) {
    // A longer line is cut, not skipped: 600 bytes without a break give pieces of 511 and 89, the
    // second parsed as a line of its own.
    const size_t avail = std::min(kLinePiece, bytes.size() - pos);
    size_t take = 0;
    while (take < avail && !IsLineBreak(bytes[pos + take])) ++take;
    for (int breaks = 0; breaks < 2 && take < avail && IsLineBreak(bytes[pos + take]); ++breaks) ++take;
    std::string_view line = bytes.substr(pos, take);
    pos += take;

    line = line.substr(0, line.find('\0'));  // the line reader's buffer is a C text
    while (!line.empty() && IsLineBreak(line.back())) line.remove_suffix(1);
    size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    line.remove_prefix(lead);
    if (line.empty()) continue;

    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      // "[]" has its bracket at position 1 and is skipped; in "[a]x" the text after the bracket is
      // ignored.
      if (close == std::string_view::npos || close == 1) continue;
      out = {true, line.substr(1, close - 1), {}};
      return true;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    // Leading blanks belong to the value: "k= 5  " gives " 5", and a value of three blanks gives
    // one.
    std::string_view value = line.substr(eq + 1);
    while (value.size() > 1 && value.back() == ' ') value.remove_suffix(1);
    out = {false, key, value};
    return true;
  }
  return false;
}

}  // namespace initext
