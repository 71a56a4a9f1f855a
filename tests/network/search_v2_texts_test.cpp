/*
 * Checks the functions that turn what a device reports into text for the search window, and an
 * entered production date into seconds. Each test passes plain values and compares the exact
 * result, so no device or window is needed. The clock tests and the date test share one scale,
 * seconds from 1970 in UTC, and both use 1700000000 as a known moment.
 */
#include "network/search_v2_texts.h"

#include "network/eth_search_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SearchV2Texts, DeviceClockForms) {
  EXPECT_EQ(FormatDeviceTime(0), "00:00:00  01.01.1970");
  EXPECT_EQ(FormatDeviceTime(1700000000), "22:13:20  14.11.2023");
  EXPECT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(1700000000)), 1700000000u);
  // The 900 ms must be dropped, not rounded up to the next second. The expected value comes from
  // the same local time, so the check does not depend on the time zone of the machine.
  const QDateTime local(QDate(2024, 6, 1), QTime(12, 0, 30, 900), Qt::LocalTime);
  EXPECT_EQ(static_cast<int64_t>(DateTimeToUnixTime(LocalTimeToUtc(local))), local.toSecsSinceEpoch());
  // The sign is written for zero and positive drift too.
  EXPECT_EQ(network::DriftText(0), "+0 c");
  EXPECT_EQ(network::DriftText(45), "+45 c");
  EXPECT_EQ(network::DriftText(-31), "-31 c");
  // A drift of up to 30 seconds either way is tolerated; setting is called for from 31.
  EXPECT_FALSE(network::ClockNeedsSetting(30));
  EXPECT_FALSE(network::ClockNeedsSetting(-30));
  EXPECT_TRUE(network::ClockNeedsSetting(31));
  EXPECT_TRUE(network::ClockNeedsSetting(-31));
}

TEST(SearchV2Texts, TimeZoneListInItsOrder) {
  const auto& names = network::TimeZoneNames();
  ASSERT_EQ(names.size(), 433u);
  EXPECT_STREQ(names.front(), "Africa/Abidjan");
  EXPECT_STREQ(names.back(), "PST8PDT");
  int moscow = 0;
  // The names are C strings, so they are compared by content through std::string; == on the
  // pointers would compare addresses. Each match adds 1, and the sum shows that the name is listed
  // exactly once.
  for (const char* n : names) moscow += std::string(n) == "Europe/Moscow";
  EXPECT_EQ(moscow, 1);
}

// The state combines 1 for the CA, 2 for the private key and 4 for the device certificate, and
// only the lowest one set is told: 7 names the CA and 6, which is 4 + 2, names the key. For 8 the
// text is empty, not the OK line.
TEST(SearchV2Texts, CertificateStates) {
  EXPECT_EQ(network::CertificateStateText(0), "Сертификаты ОК ...");
  EXPECT_EQ(network::CertificateStateText(1), "Сертификат «CA» не установлен!");
  EXPECT_EQ(network::CertificateStateText(7), "Сертификат «CA» не установлен!");
  EXPECT_EQ(network::CertificateStateText(6), "Закрытый ключ не установлен!");
  EXPECT_EQ(network::CertificateStateText(4), "C\xD0\xB5ртификат устройства не установлен!");
  EXPECT_EQ(network::CertificateStateText(8), "");
}

TEST(SearchV2Texts, TestReportIsCutAtAHalfLetterAndGetsCrLf) {
  std::string report(253, 'a');
  report[10] = '\n';
  report += static_cast<char>(208);  // the first byte of a two-byte letter, cut off
  const std::string shown = network::TestReportText(report);
  // The lone first byte is removed, leaving 253. The three dots mark the cut, and the single line
  // feed gains a carriage return: 253 + 3 + 1 = 257.
  EXPECT_EQ(shown.size(), 253u + 3u + 1u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "a...");
  EXPECT_EQ(shown.substr(10, 2), "\r\n");
  EXPECT_EQ(network::TestReportText("Ошибка\nреле"), "Ошибка\r\nреле");
  // The length is the same 254 bytes as above, so it is the half letter at the end, not the size,
  // that brings the dots.
  std::string whole(252, 'b');
  whole += "Щ";  // 254 bytes ending with a whole letter stay as they are
  EXPECT_EQ(network::TestReportText(whole), whole);
}

// Two refusals are kept apart: kIgnored when a field is outside its own range, such as month 13 or
// hour 24, and kNoSuchDate when each field is in range but the month has no such day, such as 31
// April or 29 February 2023.
TEST(SearchV2Texts, ProductionDateEntries) {
  struct Case {
    int year, month, day, hour, minute;
    network::DateEntry result;
  };
  const Case cases[] = {
      {2024, 13, 1, 0, 0, network::DateEntry::kIgnored}, {2024, 1, 0, 0, 0, network::DateEntry::kIgnored},
      {2024, 1, 1, 24, 0, network::DateEntry::kIgnored}, {2024, 1, 1, 0, 60, network::DateEntry::kIgnored},
      {1999, 1, 1, 0, 0, network::DateEntry::kIgnored},  {2024, 4, 31, 0, 0, network::DateEntry::kNoSuchDate},
      {2023, 2, 29, 0, 0, network::DateEntry::kNoSuchDate}, {2024, 2, 29, 23, 59, network::DateEntry::kOk},
      // The seconds from 1970 are 32 bits: 2106 would wrap.
      {2105, 12, 31, 23, 59, network::DateEntry::kOk},     {2106, 1, 1, 0, 0, network::DateEntry::kIgnored},
  };
  for (const Case& c : cases) {
    uint32_t seconds = 0;
    EXPECT_EQ(network::ProductionDateSeconds(c.year, c.month, c.day, c.hour, c.minute, &seconds), c.result)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
  }
  uint32_t seconds = 0;
  ASSERT_EQ(network::ProductionDateSeconds(2023, 11, 14, 22, 13, &seconds), network::DateEntry::kOk);
  // 1700000000 is 22:13:20 on that day. The entry has no seconds, so the result is 20 less, and it
  // is counted in UTC with no local shift.
  EXPECT_EQ(seconds, 1700000000u - 20u);
}

// The search window's status line names the interfaces it searches, and says
// so when there is none (a machine with the loopback interface only).
TEST(SearchV2Texts, InterfacesOfTheSearch) {
  const struct {
    std::vector<std::string> interfaces;
    std::string text;
  } cases[] = {
      {{"192.168.1.5"}, "Поиск в сетевых интерфейсах: 192.168.1.5"},
      {{"10.0.0.2", "192.168.1.5"}, "Поиск в сетевых интерфейсах: 10.0.0.2, 192.168.1.5"},
      {{},
       "Нет сетевого интерфейса Ethernet с адресом IPv4: поиск невозможен "
       "(через локальную петлю широковещательный запрос не передается)"},
  };
  // Several interfaces are joined with a comma and a space. An empty list replaces the whole line
  // with the explanation, so the heading is never shown with nothing after it.
  for (const auto& c : cases) EXPECT_EQ(network::SearchInterfacesText(c.interfaces), c.text);
}

}  // namespace
