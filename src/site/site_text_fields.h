#pragma once
// Field helpers of the site's text files: a line cut at its comment
// character, blanks and tabs outside double quotes dropped together with the
// quotes, and decimal numbers read the way the files' readers always have
// (leading digits; none reads as 0).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_hex.h"
#include "foundation/typed_number.h"

#include "site/site_text_lines.h"

namespace site {

// The line up to the first of `cut` characters, CR, LF or NUL.
inline std::string_view CutLine(std::string_view line, char cut) {
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == cut || c == '\r' || c == '\n' || c == '\0') return line.substr(0, i);
  }
  return line;
}

// Blanks and tabs outside double quotes removed; the quotes removed too.
inline std::string StripUnquoted(std::string_view line) {
  std::string out(line);
  StripBlanksOutsideQuotes(out, '\0', "\"");
  return out;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of `s` (at most `limit`); false when `s`
// does not start with a digit or the number exceeds the limit.
inline bool LeadingNumber(std::string_view s, uint32_t limit, uint32_t* out) {
  foundation::NumberRules rules;
  rules.blanks = "";
  rules.sign = false;
  rules.overflow = foundation::Overflow::Fail;
  rules.min = 0;
  rules.max = limit;
  const foundation::TypedNumber number = foundation::ParseTypedNumber(s, rules);
  if (!number.digits || !number.ok) return false;
  *out = static_cast<uint32_t>(number.value);
  return true;
}

// The text after the n-th ',' of `s` (n from 1); empty when there is none.
inline std::string_view AfterComma(std::string_view s, int n, bool* found = nullptr) {
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    const size_t comma = s.find(',', at);
    if (comma == std::string_view::npos) {
      if (found) *found = false;
      return {};
    }
    at = comma + 1;
  }
  if (found) *found = true;
  return s.substr(at);
}

// A field that may be missing: no digits read as 0; false only when the
// digits give a number above `limit`.
inline bool OptionalNumber(std::string_view s, uint32_t limit, uint32_t* out) {
  *out = 0;
  if (s.empty() || !IsDigit(s[0])) return true;
  return LeadingNumber(s, limit, out);
}

// The lines of a text, split at LF, the CRs at a line's end dropped.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The pieces of a site text file cut at the comment character. The rest of
// a line whose comment began in an earlier piece is comment too and is not
// returned as a line of its own (a member line with a long legend, a link
// line with a long remark).
class CutLineReader {
 public:
  CutLineReader(std::string_view bytes, size_t piece_length, char cut) : reader_(bytes, piece_length), cut_(cut) {}

  // The next piece up to its comment or line end; false at the end.
  bool Next(std::string_view* text) {
    std::string_view piece;
    while (reader_.Next(&piece)) {
      if (!reader_.continuation()) {
        ++line_;
        in_comment_ = false;
      }
      if (in_comment_) continue;
      *text = CutLine(piece, cut_);
      in_comment_ = text->size() < piece.size() && piece[text->size()] == cut_;
      return true;
    }
    return false;
  }
  // The line (from 1) of the last piece.
  int line() const { return line_; }

 private:
  TSiteLineReader reader_;
  char cut_;
  int line_ = 0;
  bool in_comment_ = false;
};

}  // namespace site
