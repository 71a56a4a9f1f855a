// The ФНВ-ПК answers as the search lists them: the checks of an answer,
// repeats, the texts of a unit and its instrument connections.

#include "network/fnvpk_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace network;

// Makes a well-formed answer; bytes not set here stay zero from the vector. The description is
// copied without its closing zero and may take at most the 128 bytes from 139 to the end.
std::vector<uint8_t> FnvPkAnswer(uint8_t last_ip, const char* description) {
  std::vector<uint8_t> a(kFnvPkAnswerSize);
  a[0] = 'I';
  // Second, minute, hour, day, month and years since 1900, four bytes each with the low byte
  // first. The month is not counted from zero: 5 is shown as 05.
  const int first[6] = {9, 8, 7, 6, 5, 99};
  for (int f = 0; f < 6; ++f) a[1 + 4 * f] = static_cast<uint8_t>(first[f]);
  a[25 + 20] = 0x7E;  // second time's year: 126
  const uint8_t ip[4] = {192, 168, 0, last_ip}, mask[4] = {255, 255, 0, 0}, mac[6] = {0x00, 0x1A, 0xB2, 0x0C, 0xFF, 0x01};
  std::memcpy(&a[49], ip, 4);
  std::memcpy(&a[53], mask, 4);
  std::memcpy(&a[57], mac, 6);
  // Gives 01, 11, 21 up to 71, so a swapped or lost byte would show in the identifier text.
  for (int i = 0; i < 8; ++i) a[63 + static_cast<size_t>(i)] = static_cast<uint8_t>(0x10 * i + 1);
  std::memcpy(&a[139], description, std::strlen(description));
  return a;
}

TEST(FnvPkSearch, AnswersAreCheckedAndRepeatsDropped) {
  FnvPkSearch search;
  std::vector<std::string> messages;
  search.OnMessage = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_TRUE(search.TakeAnswer(FnvPkAnswer(7, "\xCA\xEE\xF2\xE5\xEB")));  // "Котел" in code page 1251
  EXPECT_FALSE(search.TakeAnswer(FnvPkAnswer(7, "\xCA\xEE\xF2\xE5\xEB")));
  // The same unit with another description is another row.
  EXPECT_TRUE(search.TakeAnswer(FnvPkAnswer(7, "other")));
  // Every byte is 'I', so the marker is right and only the size can be the reason for refusal.
  EXPECT_FALSE(search.TakeAnswer(std::vector<uint8_t>(100, 'I')));
  std::vector<uint8_t> wrong = FnvPkAnswer(8, "x");
  wrong[0] = 'J';
  EXPECT_FALSE(search.TakeAnswer(wrong));
  // Each answer leaves exactly one message, the refused ones included, in order of arrival.
  EXPECT_EQ(messages, (std::vector<std::string>{"ФНВ-ПК : 192.168.0.7 добавлен в таблицу...", "Повторный ответ ...",
                                                "ФНВ-ПК : 192.168.0.7 добавлен в таблицу...",
                                                "Ответило неизвестное устройство ...Байтов=100 Ждали=267",
                                                "Данные непонятного содержания...(не ФНВ-ПК)..."}));
  ASSERT_EQ(search.Units().size(), 2u);
  const FnvPkUnit& u = search.Units()[0];
  EXPECT_EQ(u.Description(), "Котел");
  EXPECT_EQ(u.TimeText(0), "07:08:09  06.05.1999");
  // In the second time only the year is set: 126 + 1900 is 2026, and the zero day and month are
  // printed as they are.
  EXPECT_EQ(u.TimeText(1), "00:00:00  00.00.2026");
  EXPECT_EQ(u.IdentifierText(), "0111213141516171");
  EXPECT_EQ(FnvPkConnectionByIp(u), "udp,192.168.0.7");
  // This form has the MAC in lower case without dashes; the one used for opening has upper case,
  // dashes and a port part.
  EXPECT_EQ(FnvPkConnectionByMac(u), "budp,001ab20cff01");
  EXPECT_EQ(FnvPkOpenConnection(u), "budp,00-1A-B2-0C-FF-01:1030,1000");
  EXPECT_EQ(FnvPkListLine(u), "IP: 192.168.0.7 Маска: 255.255.0.0 Mac: 00-1A-B2-0C-FF-01 Описание: Котел  Id: "
                              "0111213141516171\r\n");
  // A description filling all 128 bytes stops there.
  std::vector<uint8_t> full = FnvPkAnswer(9, "");
  // No zero follows the text inside the answer, so reading it must stop at the field's size or it
  // would run past the buffer.
  std::memset(&full[139], 'z', 128);
  ASSERT_TRUE(search.TakeAnswer(full));
  EXPECT_EQ(search.Units().back().Description(), std::string(128, 'z'));
  search.Clear();
  EXPECT_TRUE(search.Units().empty());
}

}  // namespace
