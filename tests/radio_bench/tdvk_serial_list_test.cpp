// The TDV-K serial number list: the next number's entry goes before the
// newest one, in the list's code page; lists it cannot continue are left
// alone.

#include "radio/bench/tdvk_serial_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

struct TdvkListCase {
  const char* name;
  std::string list;  // UTF-8, converted to code page 1251
  uint32_t next_id;
};

}  // namespace

TEST(TdvkSerialList, TheNextNumberGoesBeforeTheNewestEntry) {
  const TdvkListCase cases[] = {
      {"newest first", "01.12.2026 9:00:00 Петров  N 10-41 ORMIX\r\n30.11.2026 Петров  N 10-40 ORMIX\r\n",
       (10u << 16) | 42},
      {"a heading line first", "Список ТДВ-К\r\n01.12.2026 Петров  N 9-7 ORMIX\r\n", (9u << 16) | 8},
      // A date written with dashes is not the number.
      {"dashed date", "2026-12-01 09:00 Петров  N 12-300 ORMIX\r\n", (12u << 16) | 301},
      {"no series after N", "01.12.2026 Петров  N -5 ORMIX\r\n", 6},
      {"no number", "nothing here\r\nN only\r\n", 0},
      {"number at its end", "01.12.2026 Петров  N 10-65535 ORMIX\r\n", 0},
      {"series beyond a year", "01.12.2026 Петров  N 300-1 ORMIX\r\n", 0},
      {"empty list", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = cp::Utf8ToCp1251(c.list);
    uint32_t next = 12345;
    const std::string out = radio::InsertNextTdvkSerial(list, "13.12.2026 23:10:00", "Иванов", next);
    EXPECT_EQ(next, c.next_id);
    if (next == 0) {
      EXPECT_EQ(out, list);
      continue;
    }
    const std::string entry = "13.12.2026 23:10:00 Иванов  N " + std::to_string(next >> 16) + "-" +
                              std::to_string(next & 0xFFFF) + " ORMIX\r\n";
    const size_t at = list.find('N') == std::string::npos ? 0 : list.rfind('\n', list.find('N'));
    const size_t line_start = at == std::string::npos || list.find('N') == std::string::npos ? 0 : at + 1;
    EXPECT_EQ(out, list.substr(0, line_start) + cp::Utf8ToCp1251(entry) + list.substr(line_start));
  }
}
