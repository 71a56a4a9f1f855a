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

// Appends everything that can be read from the open file `fd` to `bytes`.
// False when a read failed or memory ran out (what came before stays).
bool ReadAllBytes(int fd, std::string& bytes);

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

}  // namespace initext
