#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace cp {
namespace {

// One conversion through iconv; an unconvertible input sequence is replaced
// by '?' and the conversion goes on, so a stray byte never loses a line.
std::string Convert(const char* to, const char* from, std::string_view in) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[1024];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input byte (or, for UTF-8 input, the whole
      // sequence the lead byte announces) and write '?'.
      size_t skip = 1;
      unsigned char lead = static_cast<unsigned char>(*src);
      if (std::string_view(from) == "UTF-8") {
        if (lead >= 0xF0) skip = 4;
        else if (lead >= 0xE0) skip = 3;
        else if (lead >= 0xC0) skip = 2;
        if (skip > src_left) skip = src_left;
        for (size_t i = 1; i < skip; ++i) {
          if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
        }
      }
      src += skip;
      src_left -= skip;
      out.push_back('?');
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) { return Convert("CP1251", "UTF-8", utf8); }
std::string Cp1251ToUtf8(std::string_view bytes) { return Convert("UTF-8", "CP1251", bytes); }
std::string Utf8ToCp866(std::string_view utf8) { return Convert("CP866", "UTF-8", utf8); }
std::string Cp866ToUtf8(std::string_view bytes) { return Convert("UTF-8", "CP866", bytes); }

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) n = 1;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2) n = 2;
    else if ((c & 0xF0) == 0xE0) n = 3;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) n = 4;
    else return false;
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace cp
