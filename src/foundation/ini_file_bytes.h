#pragma once
// File mechanics shared by the two ini-file classes: reading a file's bytes
// and turning the UTF-8 text they hold into the bytes the file stores.

#include <string>

namespace initext {

// Appends everything that can be read from the open file `fd` to `bytes`.
// False when a read failed or memory ran out (what came before stays).
bool ReadAllBytes(int fd, std::string& bytes);

// The text as an ini file stores it: CP1251, with CR LF line ends in place
// of the text's line feeds.
std::string ToIniFileBytes(const std::string& text);

}  // namespace initext
