#pragma once
// Texts that the program's records keep in fixed character buffers: a text
// is held as UTF-8 and cut to what its buffer held.

#include <cstddef>
#include <string>

namespace foundation {

// Cuts a UTF-8 text to what a text buffer of `size` characters holds (at most
// size - 1 characters, never inside a character).
inline std::string CutToBufferSize(const std::string& text, size_t size) {
  if (size == 0) return std::string();
  size_t characters = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (characters + 1 > size - 1 || i + length > text.size()) break;
    i += length;
    ++characters;
  }
  return text.substr(0, i);
}

}  // namespace foundation
