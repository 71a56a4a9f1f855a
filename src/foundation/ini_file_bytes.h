#pragma once
// File mechanics shared by the two ini-file classes: reading a file's bytes,
// telling the code page of a file's text and turning the UTF-8 text they
// hold into the bytes the file stores.
//
// The program's files are CP1251, which other programs of the system rely
// on, and are always written so. A file that is valid UTF-8 and holds
// non-ASCII letters was saved by a person's UTF-8 editor and is read as
// UTF-8 (a byte order mark at its start is dropped); a CP1251 text with
// Cyrillic letters is practically never valid UTF-8.

#include <string>
#include <string_view>

namespace initext {

// Reads an ini file whole for the two ini classes. An ini file holds
// settings or a site's tables, so it is read within the bound of a site's
// tables (sys::kSiteTableLimit).
enum class IniRead {
  kRead,     // `bytes` hold the file
  kNone,     // missing or not to be opened: an empty object, as always
  kRefused,  // there but not read whole (past the bound, a folder, a device,
             // a failed read, no memory): never to be saved over
};
IniRead ReadIniFileBytes(const std::string& path, std::string& bytes);

// True when the bytes are valid UTF-8 with at least one non-ASCII byte and
// every character they hold exists in code page 1251 (a leading byte order
// mark aside): only then are they read as UTF-8 rather than as 1251.
bool IsUtf8FileText(std::string_view bytes);

// The bytes without a UTF-8 byte order mark at their start.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// The converter of a file's texts to UTF-8: none (null) for a UTF-8 file,
// from CP1251 otherwise.
using TextConverter = std::string (*)(std::string_view);
TextConverter FileTextConverter(std::string_view bytes);

// The file's bytes in CP1251: a UTF-8 file converted (without its byte
// order mark), any other as it is.
std::string AsCp1251FileBytes(std::string_view bytes);

// The text as an ini file stores it: CP1251, with CR LF line ends in place
// of the text's line feeds.
std::string ToIniFileBytes(const std::string& text);

// One line of an ini file as the ini reader takes it: a section's name, or
// an entry's key (trailing blanks dropped) and value (trailing blanks
// dropped down to one character).
struct IniLine {
  bool section = false;
  std::string_view name;
  std::string_view value;
};

// Steps through the file's bytes from `pos` the way the ini reader does and
// fills `line` with the next section or entry. One call of the line reader
// takes ordinary bytes up to the first CR or LF, then at most two CR or LF
// bytes, at most 511 bytes in all; the text ends at a NUL and loses its
// leading blanks. Blank lines, unclosed or empty section names and lines
// without a key are skipped. False at the end of the bytes.
bool NextIniLine(std::string_view bytes, size_t& pos, IniLine& line);

}  // namespace initext
