#pragma once
// Reading the site's text files line by line in pieces of a fixed length, as
// their readers have always done: a line longer than the piece is read as
// several pieces. Each piece ends after its LF or after `piece_length`
// characters, whichever comes first; the last piece of a file may end
// without LF. The reader never looks outside the bytes it was given.

#include <cstddef>
#include <string_view>

class TSiteLineReader {
 public:
  TSiteLineReader(std::string_view bytes, size_t piece_length) : bytes_(bytes), piece_(piece_length) {}

  // The next piece; false at the end of the bytes.
  bool Next(std::string_view* piece) {
    if (position_ >= bytes_.size() || piece_ == 0) return false;
    continuation_ = !at_line_start_;
    size_t end = position_;
    const size_t limit = position_ + piece_ < bytes_.size() ? position_ + piece_ : bytes_.size();
    while (end < limit && bytes_[end] != '\n') ++end;
    if (end < limit) ++end;  // the LF belongs to this piece
    *piece = bytes_.substr(position_, end - position_);
    at_line_start_ = end > position_ && bytes_[end - 1] == '\n';
    position_ = end;
    return true;
  }
  // True when the last piece continues a line that an earlier piece began.
  bool continuation() const { return continuation_; }

 private:
  std::string_view bytes_;
  size_t piece_;
  size_t position_ = 0;
  bool at_line_start_ = true;
  bool continuation_ = false;
};
