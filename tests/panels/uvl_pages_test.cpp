// The panel window's pages without the window: files in their binary and
// text forms, copying and pasting rows, inserting and deleting, the list
// texts and the journal's text form read back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panels/uvl_pages.h"
#include "platform/codepage.h"
#include "site/panel_tables.h"
#include "support/temp_dir.h"

namespace {

using panels::UvlPage;
using panels::UvlPageStore;

void SetFire(UvlPageStore& store, int row, uint8_t type, uint8_t address, uint8_t fragment) {
  const uint8_t bytes[7] = {type, address, 0x81, fragment, 0x10, 3, 0x7C};
  store.SetRow(row, bytes);
}

TEST(UvlPages, BinaryFilesFillTheRowsTheyHold) {
  testsupport::TempDir dir;
  std::string file(1000, '\0');
  for (int i = 0; i < 125; ++i) file[static_cast<size_t>(i) * 8] = 1;
  testsupport::WriteFileBytes(dir.File("a.01"), file);
  UvlPageStore fire(UvlPage::kFire);
  for (int i = 0; i < 256; ++i) SetFire(fire, i, 2, 1, 1);
  ASSERT_TRUE(fire.Load(dir.File("a.01"), false));
  EXPECT_TRUE(fire.Used(124));
  EXPECT_FALSE(fire.Used(125));
  EXPECT_FALSE(fire.Used(255));
  ASSERT_TRUE(fire.Save(dir.File("b.01"), false));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.01")).size(), 2048u);
  EXPECT_FALSE(fire.Load(dir.File("missing.01"), false));

  // 600 message lines in the panel's code page fill the 512 rows.
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "\x8f\x8e\x86|A\r\n";
  testsupport::WriteFileBytes(dir.File("a.msg"), lines);
  UvlPageStore messages(UvlPage::kMessages);
  ASSERT_TRUE(messages.Load(dir.File("a.msg"), false));
  EXPECT_EQ(messages.Columns(511, messages)[0], "ПОЖ");
  EXPECT_EQ(panels::MessageText(messages, 3), "ПОЖ A");
  EXPECT_EQ(panels::MessageText(messages, 600), "[600]");
  ASSERT_TRUE(messages.Save(dir.File("b.msg"), false));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.msg")).substr(0, 8), "\x8f\x8e\x86|A\r\n\x8f");
  ASSERT_TRUE(messages.Save(dir.File("b.msgt"), true));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.msgt")).substr(0, 7), cp::Utf8ToCp1251("ПОЖ|A\r\n"));
}

TEST(UvlPages, CopyPasteInsertAndDelete) {
  UvlPageStore fire(UvlPage::kFire);
  SetFire(fire, 0, 0x09, 10, 1);
  SetFire(fire, 1, 0x02, 11, 2);
  SetFire(fire, 2, 0x04, 12, 3);
  const std::string copied = fire.Copy({0, 1, 2});
  EXPECT_EQ(copied.substr(0, 5), cp::Utf8ToCp1251("Тип Д"));
  EXPECT_EQ(fire.Paste(copied, 10), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, std::memcmp(fire.Row(10 + i).data(), fire.Row(i).data(), 7)) << i;
  // A last line without its line end is left out.
  const std::string line = fire.FormatLine(0);
  EXPECT_EQ(fire.Paste(line + "\r\n" + line, 20), 1);
  EXPECT_TRUE(fire.Used(20));
  EXPECT_FALSE(fire.Used(21));
  const std::vector<std::string> columns = fire.Columns(0, fire);
  ASSERT_EQ(columns.size(), 8u);
  EXPECT_EQ(columns[0], "ПТ");
  EXPECT_EQ(columns[2], "10000001");
  EXPECT_EQ(columns[3], "60");
  EXPECT_EQ(columns[6], "16");
  EXPECT_EQ(columns[7], "[3]");
  EXPECT_TRUE(fire.Columns(30, fire).empty());

  SetFire(fire, 255, 1, 99, 1);
  fire.InsertRow(0);
  EXPECT_FALSE(fire.Used(0));
  EXPECT_EQ(fire.Row(1)[1], 10);
  EXPECT_EQ(fire.Row(255)[1], 0);  // the last row dropped out
  SetFire(fire, 255, 1, 99, 1);
  fire.DeleteRow(0);
  EXPECT_EQ(fire.Row(0)[1], 10);
  EXPECT_FALSE(fire.Used(255));
  EXPECT_GT(fire.changes, 0);
}

TEST(UvlPages, JournalTextReadBack) {
  UvlPageStore journal(UvlPage::kJournal);
  const uint8_t row[9] = {0x1C, 0x64, 0x67, 0, 0x0D, 9, 0, 0x05, 0};
  journal.SetRow(0, row);
  const std::string line = journal.FormatLine(0);
  UvlPageStore other(UvlPage::kJournal);
  ASSERT_TRUE(other.ParseLine(line, 4, true));
  EXPECT_EQ(other.Columns(4, other), journal.Columns(0, journal));
  EXPECT_EQ(journal.Columns(0, journal)[2], "Охранная сработка, контактный");
  EXPECT_FALSE(other.ParseLine("garbage", 5, true));
  EXPECT_FALSE(other.Used(5));
}

// A message text line with over-long parts reads as the panel tables' text
// form reads it: the last 16 characters before the first "|", at most 15
// after it (so the two fit the panel's 32-byte record); the panel window and
// the message list agree line for line.
TEST(UvlPages, MessageTextLinesFollowTheTextFormsRule) {
  const struct {
    const char* line;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"Пожар|Подвал", "Пожар", "Подвал"},
      {"ABCDEFGHIJKLMNOPQRST|xyz", "EFGHIJKLMNOPQRST", "xyz"},
      {"Лестничная клетка 3|abcdefghijklmnopqrstuvwxyz", "тничная клетка 3", "abcdefghijklmno"},
      {"Склад|Север|Юг", "Склад", "Север"},
      {"Без черты", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = cp::Utf8ToCp1251(c.line);
    UvlPageStore messages(UvlPage::kMessages);
    messages.ParseLine(line, 0, true);
    TUVLMessList list(1);
    site::ParseUvlMessText(line + "\r\n", &list);
    ASSERT_EQ(list.count(), 1);
    std::string from_list1, from_list2;
    list.GetText(0, 1, 100, &from_list1);
    list.GetText(0, 2, 100, &from_list2);
    const std::string expected1 = c.line1;
    const std::string expected2 = c.line2;
    EXPECT_EQ(from_list1, expected1);
    EXPECT_EQ(from_list2, expected2);
    if (expected1.empty()) {
      EXPECT_FALSE(messages.Used(0));
      continue;
    }
    ASSERT_TRUE(messages.Used(0));
    const std::vector<std::string> columns = messages.Columns(0, messages);
    EXPECT_EQ(columns[0], expected1);
    EXPECT_EQ(columns[1], expected2);
  }
}

}  // namespace
