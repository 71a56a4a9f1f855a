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

// The characters of the bytes 0x80..0xFF of code page 1251, as the C
// library's converter has them; 0 where it has none (0x98).
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// 1251 to UTF-8 by the table: the files read at start-up are many and
// small, and an iconv set-up for each cost more than their reading. The
// byte without a character becomes '?', as in Convert.
std::string Cp1251TableToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  for (const char byte : in) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
      out.push_back(byte);
      continue;
    }
    const char16_t c = kCp1251High[b - 0x80];
    if (c == 0) {
      out.push_back('?');
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) { return Convert("CP1251", "UTF-8", utf8); }
std::string Cp1251ToUtf8(std::string_view bytes) { return Cp1251TableToUtf8(bytes); }
std::string Utf8ToCp866(std::string_view utf8) { return Convert("CP866", "UTF-8", utf8); }
std::string Cp866ToUtf8(std::string_view bytes) { return Convert("UTF-8", "CP866", bytes); }

std::string CutToCp1251Width(std::string_view utf8, size_t width) {
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A character starts at every byte that does not continue one.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (characters++ == width) return std::string(utf8.substr(0, i));
  }
  return std::string(utf8);
}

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
