#include "radio/bench/tdvk_serial_list.h"

#include <cctype>

#include "platform/codepage.h"

namespace radio {

namespace {

// The decimal number from `at` on, blanks first skipped; -1 without digits.
long TdvkSerialNumberAt(const std::string& line, size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return -1;
  long n = 0;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && n < 1000000) {
    n = n * 10 + (line[at] - '0');
    ++at;
  }
  return n;
}

// Series and number of an entry line: the '-' looked for is the first one
// after the line's 'N', so a date written with dashes is not taken for the
// number.
bool TdvkSerialOfLine(const std::string& line, long& series, long& number) {
  const size_t n_at = line.find('N');
  if (n_at == std::string::npos) return false;
  const size_t dash = line.find('-', n_at);
  if (dash == std::string::npos) return false;
  series = TdvkSerialNumberAt(line, n_at + 1);
  if (series < 0) series = 0;
  number = TdvkSerialNumberAt(line, dash + 1);
  return number >= 0;
}

}  // namespace

std::string InsertNextTdvkSerial(const std::string& list, const std::string& when, const std::string& surname,
                                 uint32_t& next_id) {
  next_id = 0;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    end = end == std::string::npos ? list.size() : end + 1;
    long series = 0, number = 0;
    if (TdvkSerialOfLine(list.substr(start, end - start), series, number)) {
      if (number + 1 > 0xFFFF || series > 0xFF) return list;
      next_id = static_cast<uint32_t>(series) << 16 | static_cast<uint32_t>(number + 1);
      const std::string entry = when + " " + surname + "  N " + std::to_string(series) + "-" +
                                std::to_string(number + 1) + " ORMIX";
      return list.substr(0, start) + cp::Utf8ToCp1251(entry) + "\r\n" + list.substr(start);
    }
    start = end;
  }
  return list;
}

}  // namespace radio
