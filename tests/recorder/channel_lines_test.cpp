// Channel lines: addresses, type codes with the symbol file, the rows of the
// channel editor and how they are written back, the editor's checks and row
// commands, and channel templates.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "recorder/channel_lines.h"
#include "recorder/channel_symbols.h"
#include "recorder/channel_templates.h"
#include "recorder/device_ini.h"
#include "support/temp_dir.h"

namespace {

using recorder::ChannelRow;
using recorder::GKADRINFO;

// Runs a test in a temporary current folder (the symbol and template files
// are looked for there).
class InTempFolder : public testing::Test {
 protected:
  // The old folder is saved before the move, since TearDown has no other way to find it. With a
  // null buffer getcwd allocates the result with malloc, so it is copied into previous_ and freed
  // here. A failed chdir is fatal and keeps the test body from running, because the body would
  // otherwise write its files into the folder the run was started from.
  void SetUp() override {
    char* previous = getcwd(nullptr, 0);
    previous_ = previous;
    free(previous);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left the folder by the
  // time dir_ goes. Later tests in the same process start from the original folder again.
  void TearDown() override { EXPECT_EQ(chdir(previous_.c_str()), 0); }

  testsupport::TempDir dir_;
  std::string previous_;
};

TEST(ChannelAddress, ParsesLevelsAsTheEditorReadsThem) {
  // The levels are compared even when Parse returns false, because it still stores what it could
  // read.
  struct Case {
    const char* text;
    bool ok;
    const char* levels;
  };
  const Case cases[] = {{"1.2.3.4", true, "1.2.3.4"},     {"1.2.3", false, "1.2.3.0"},
                        {"1.2.3.4.5", true, "1.2.3.4"},   {"1..2.3.4", true, "1.0.3.4"},
                        {"1.2.3.", false, "1.2.3.0"},     {"65537.2.3.4", true, "1.2.3.4"},
                        {"", false, "0.0.0.0"}};
  for (const Case& c : cases) {
    GKADRINFO address;
    EXPECT_EQ(address.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(address.ToText(), c.levels) << c.text;
  }
  GKADRINFO mask;
  // A level of 0 counts as not set: it becomes * in the mask and leaves the address incomplete,
  // although the text has four levels.
  mask.Parse("12.0.7.5");
  EXPECT_EQ(mask.ToMask(), "12.*.7.5");
  EXPECT_FALSE(mask.IsComplete());
}

// An address the operator typed is read whole: each level a number
// 0..65535, or the address is refused naming the level.
TEST(ChannelAddress, ATypedAddressIsReadWhole) {
  // Here a short address is accepted and filled up with zeros, where Parse returns false for it.
  // In return nothing is wrapped or ignored: 65537, which Parse turns into 1, is refused, and so
  // are a fifth level and an empty level between dots. Spaces around a level are dropped. The
  // refused text is the one level at fault, so it is empty for 1..2.3.4 and the whole text for
  // 1,2,3,4, which has no dots to split at.
  const struct {
    const char* text;
    const char* levels;  // null: refused
    const char* refused;
  } cases[] = {
      {"4.2.1.20", "4.2.1.20", ""},
      {" 4 . 2 .1. 20 ", "4.2.1.20", ""},
      {"1.2", "1.2.0.0", ""},
      {"", "0.0.0.0", ""},
      {"  ", "0.0.0.0", ""},
      {"65535.0.0.1", "65535.0.0.1", ""},
      // out of range
      {"65537.2.3.4", nullptr, "65537"},
      {"1.2.3.-4", nullptr, "-4"},
      {"1.2.3.4.5", nullptr, "5"},
      // slips
      {"1.2.3.4x", nullptr, "4x"},
      {"1..2.3.4", nullptr, ""},
      {"1.2.3.", nullptr, ""},
      {"1,2,3,4", nullptr, "1,2,3,4"},
      {"a.2.3.4", nullptr, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts as a text that no case expects, so that an empty refused level can be told from an
    // argument that was left unwritten.
    std::string refused = "-";
    const std::optional<GKADRINFO> address = recorder::ReadTypedAddress(c.text, &refused);
    ASSERT_EQ(address.has_value(), c.levels != nullptr);
    if (address)
      EXPECT_EQ(address->ToText(), c.levels);
    else
      EXPECT_EQ(refused, c.refused);
  }
}

struct RowCase {
  const char* line;  // UTF-8, stored in code page 1251
  // The cells in order are address, type, subtype, mode, expression and name. They are UTF-8,
  // although the line they are read from is not.
  ChannelRow row;
  const char* written;  // UTF-8; null: not written back
};

class ChannelRowTable : public testing::TestWithParam<RowCase> {};

// One row makes the round trip: it is read from the stored bytes, compared by cells and turned
// back into a line. The written line need not equal the one read, since columns are padded and the
// mode is normalised.
TEST_P(ChannelRowTable, ReadsAndWritesBack) {
  const RowCase& c = GetParam();
  const ChannelRow row = recorder::RowFromChannelLine(cp::Utf8ToCp1251(c.line));
  EXPECT_EQ(row, c.row);
  if (c.written) {
    EXPECT_EQ(cp::Cp1251ToUtf8(recorder::ChannelLineFromRow(row)), c.written);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ChannelRowTable,
    testing::Values(
        RowCase{">1.2.3.4:dtKD,kd0;Вход", {"1.2.3.4", "dtKD", "kd0", "", "", "Вход"},
                ">         1.2.3.4:            dtKD,             kd0  ;Вход"},
        RowCase{">1.2.3.4:dtFloat,x,1=Y/10;Давление", {"1.2.3.4", "dtFloat", "x", "ПОСТ.", "=Y/10", "Давление"},
                ">         1.2.3.4:         dtFloat,               x,1           =Y/10;Давление"},
        RowCase{">1.2.3.4:dtFloat,x=Y/10", {"1.2.3.4", "dtFloat", "x", "", "=Y/10", ""}, nullptr},
        RowCase{">1.2.3.4:dtFloat,x,5", {"1.2.3.4", "dtFloat", "x", "ПОСТ.", "", ""},
                ">         1.2.3.4:         dtFloat,               x,1"},
        RowCase{">1.2.3.4;Вход", {"", "", "", "", "", "Вход"}, nullptr},
        RowCase{">1.2.3.4:dtTemperatureLong,subtype_sixteen", {"1.2.3.4", "dtTemperatureLong", "subtype_sixteen", "", "", ""},
                ">         1.2.3.4:dtTemperatureLong, subtype_sixteen  "}));

// Names are shown in code page 1251 from either code page; a name the
// operator did not change is written back with its own bytes, one he typed
// in code page 1251.
TEST(ChannelRows, NamesAreShownIn1251AndKeptUnlessEdited) {
  const std::string dos = "\x82\xe5\xae\xa4";  // Вход in code page 866
  const std::string windows = cp::Utf8ToCp1251("«Вход» — “дверь” ‘1’");
  // The third pair has a leading space, which the trimming below takes off both the shown name and
  // the stored bytes.
  for (const auto& [stored, shown] : {std::pair{dos, std::string("Вход")},
                                      std::pair{windows, std::string("«Вход» — “дверь” ‘1’")},
                                      std::pair{" " + windows, std::string(" «Вход» — “дверь” ‘1’")}}) {
    ChannelRow row = recorder::RowFromChannelLine(">1.2.3.4:dtKD,kd0;" + stored);
    EXPECT_EQ(row.name, shown);
    // Writing the untouched row must give the stored bytes back, so the code page 866 name is not
    // silently converted.
    EXPECT_TRUE(recorder::ChannelLineFromRow(row).ends_with(";" + stored)) << shown;
    // Changing the mode must not count as changing the name: the line gains ",1" and the name's
    // bytes stay.
    row.mode = recorder::kConstantMode;  // another cell edited
    EXPECT_TRUE(recorder::ChannelLineFromRow(row).ends_with(",1;" + stored)) << shown;
    // A name that differs from the shown one just by outer spaces still counts as unedited. The
    // stored bytes are written, trimmed in the same way.
    row.name = std::string(recorder::TrimText(shown));  // as the channel dialog gives it back
    EXPECT_TRUE(recorder::ChannelLineFromRow(row).ends_with(";" + std::string(recorder::TrimText(stored)))) << shown;
    // A really new name is written in code page 1251, also in the row whose old name was in code
    // page 866.
    row.name = "Выход";
    EXPECT_TRUE(recorder::ChannelLineFromRow(row).ends_with(";" + cp::Utf8ToCp1251("Выход"))) << shown;
  }
}

class TypeCodes : public InTempFolder {};

// The order of lookup is digits first, then defines.inc in the current folder, then the built-in
// table. There is no symbol file for the first four checks, so 19 comes from the table, where case
// does not matter. An unknown name gives 0.
TEST_F(TypeCodes, FromDigitsTheSymbolFileOrTheBuiltInTable) {
  EXPECT_EQ(recorder::ChannelTypeCode("31"), 31);
  EXPECT_EQ(recorder::ChannelTypeCode("dtLift"), 19);
  EXPECT_EQ(recorder::ChannelTypeCode("DTLIFT"), 19);
  EXPECT_EQ(recorder::ChannelTypeCode("dtNothing"), 0);
  // The longer name stands first on purpose: dtLift must still get 19 and not the 40 of dtLiftX.
  testsupport::WriteFileBytes("defines.inc", "dtLiftX <EQU> 40\r\ndtLift <EQU> 19\r\n");
  EXPECT_EQ(recorder::ChannelTypeCode("dtLift"), 19);
  // With no line of its own, dtLift is matched as the beginning of dtLiftX and takes its 40. This
  // also shows that the file outranks the built-in 19.
  testsupport::WriteFileBytes("defines.inc", "dtLiftX <EQU> 40\r\n");
  EXPECT_EQ(recorder::ChannelTypeCode("dtLift"), 40);
  EXPECT_EQ(recorder::ChannelTypeCode("31"), 31);
}

// Of the four channel lines two are left out: one has no type part and the other a blank type. The
// channel below [CODE] is listed too, with its type given in digits. Type 11 for dtKD comes from
// the built-in table, as the folder holds no symbol file. An index equal to the count returns
// null.
TEST_F(TypeCodes, TheChannelListOfAFile) {
  testsupport::WriteFileBytes("Device.ini",
                              "#FNV:1\r\n>1.2.3.4:dtKD,kd0;in\r\n>5.6.7.8;no type\r\n>1.2.3.5: ,x\r\n[CODE]\r\n"
                              ">9.9.9.9:7,x;code\r\n");
  recorder::GK_CHAN_List list("Device.ini");
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(0)->address.ToText(), "1.2.3.4");
  EXPECT_EQ(list.Get(0)->type, 11);
  EXPECT_EQ(list.Get(0)->name, "in");
  EXPECT_EQ(list.Get(1)->type, 7);
  EXPECT_EQ(list.Get(2), nullptr);
}

// Builds rows that differ in their address alone, so a refusal can come from nothing else. The
// rows are pushed straight into the vector, past the table's commands, and duplicates therefore
// have to be marked explicitly afterwards.
recorder::ChannelTable Table(const std::vector<std::string>& addresses) {
  recorder::ChannelTable table;
  for (const std::string& address : addresses) table.rows.push_back({address, "dtKD", "kd0", "", "", "in"});
  table.MarkDuplicateAddresses();
  return table;
}

TEST(ChannelTableCheck, RefusesRowsInTheEditorsOrder) {
  struct Case {
    std::vector<std::string> addresses;
    const char* text;
  };
  const Case cases[] = {
      {{"1.2.3.4", "1.2.3"}, "Ошибочный адрес в строке 2...1.2.3"},
      {{"1.2.0.4"}, "Недопустимый адрес в строке 1...1.2.0.4"},
      {{"1..2.3.4"}, "Недопустимый адрес в строке 1...1..2.3.4"},
      {{"1.1.1.1", "5.1.1.1", "5.1.1.1"}, "Совпадение адресов в строках 2 и 3..."},
  };
  for (const Case& c : cases) {
    recorder::ChannelTable table = Table(c.addresses);
    EXPECT_EQ(table.Check().text, c.text);
  }
  recorder::ChannelTable duplicates = Table({"5.1.1.1", "5.1.1.1"});
  EXPECT_FALSE(duplicates.IsCellValid(1, 1));
  EXPECT_FALSE(duplicates.IsCellValid(1, 2));
  recorder::ChannelTable missing = Table({"1.1.1.1"});
  missing.Row(1).subtype.clear();
  EXPECT_EQ(missing.Check().text, "Не задан подтип в строке 1...");
  // A single space counts as a subtype, so the row passes; row 0 in the result means nothing was
  // refused.
  missing.Row(1).subtype = " ";
  EXPECT_EQ(missing.Check().row, 0);
}

// Both calls cover rows 1 to 3 inclusive. Relative keeps the distances to the first row: 10, 12
// and 15 lie 0, 2 and 5 above it and become 1, 3 and 6. Consecutive ignores the gaps and counts 1,
// 2, 3. The upper levels come from the start address in either case.
TEST(ChannelTableCommands, ChangeAddressRelativeAndConsecutive) {
  GKADRINFO start;
  start.Parse("2.2.2.1");
  recorder::ChannelTable relative = Table({"1.1.1.10", "1.1.1.12", "1.1.1.15"});
  relative.ChangeAddresses(1, 3, start, true);
  recorder::ChannelTable consecutive = Table({"1.1.1.10", "1.1.1.12", "1.1.1.15"});
  consecutive.ChangeAddresses(1, 3, start, false);
  std::vector<std::string> r;
  std::vector<std::string> c;
  for (int n = 1; n <= 3; ++n) {
    r.push_back(relative.Row(n).address);
    c.push_back(consecutive.Row(n).address);
  }
  EXPECT_EQ(r, (std::vector<std::string>{"2.2.2.1", "2.2.2.3", "2.2.2.6"}));
  EXPECT_EQ(c, (std::vector<std::string>{"2.2.2.1", "2.2.2.2", "2.2.2.3"}));
}

TEST(ChannelTableCommands, PasteAfterASelectedRow) {
  recorder::ChannelTable table =
      Table({"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5", "1.1.1.6", "1.1.1.7", "1.1.1.8"});
  // Copies rows 1 to 3 inclusive. Pasting after row 5 puts them at 6 to 8 and returns 8, the last
  // pasted row; the old row 6 moves to 9.
  table.Copy(1, 3);
  EXPECT_EQ(table.Paste(5), 8);
  ASSERT_EQ(table.Count(), 11);
  EXPECT_EQ(table.Row(6).address, "1.1.1.1");
  EXPECT_EQ(table.Row(8).address, "1.1.1.3");
  EXPECT_EQ(table.Row(9).address, "1.1.1.6");
  EXPECT_EQ(table.Row(11).address, "1.1.1.8");
  table.DeleteRows(1, 11);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Check().row, 0);  // no rows: OK is accepted
}

class Templates : public InTempFolder {};

TEST_F(Templates, SavedOffsetsPlaceTheRowsFromTheStartAddress) {
  recorder::ChannelTable source = Table({"3.1.1.7", "3.1.1.9"});
  source.Row(2).name = "Выход";
  // Offsets are counted from the first saved row: 7 - 7 = 0 and 9 - 7 = 2. The upper levels are
  // not saved, so the template can be placed under another start address. An empty line closes it.
  ASSERT_TRUE(recorder::SaveTemplate(recorder::TemplateFilePath(), "FNV", "Подъезд", source.rows));
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes("Template.txt")),
            "FNV=Подъезд\r\n;Формат: Тип;Подтип;Режим;Выражение;Название;+A4;\r\n"
            "dtKD;kd0;;;in;+0;\r\ndtKD;kd0;;;Выход;+2;\r\n\r\n");
  const auto names = recorder::LoadTemplateNames(recorder::TemplateFilePath(), "fnv");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, std::vector<std::string>{"Подъезд"});

  recorder::ChannelTable target;
  target.rows.emplace_back();  // the one empty row of a block without channels
  GKADRINFO start;
  start.Parse("4.2.1.20");
  // The block name is matched without regard to case. The text "Кв. 5 " is put before each row's
  // name, and the offsets are added to the start: 20 + 0 and 20 + 2. The single empty row is
  // replaced, which is why two rows remain and not three.
  const auto inserted = recorder::InsertTemplate(recorder::TemplateFilePath(), target, "fnv=Подъезд", "Кв. 5 ",
                                                 start, 1, nullptr);
  EXPECT_TRUE(inserted.found);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Row(1).address, "4.2.1.20");
  EXPECT_EQ(target.Row(2).address, "4.2.1.22");
  EXPECT_EQ(target.Row(2).name, "Кв. 5 Выход");
  EXPECT_EQ(inserted.first_row, 1);
  EXPECT_EQ(inserted.last_row, 2);
}

TEST_F(Templates, WithoutOffsetsRowsAreNumberedAndNegativeOffsetsWork) {
  // These two addresses differ in their third level, so no channel distance is saved for them. On
  // insertion the second row gets 21 by counting; an offset of 2 would have given 22.
  recorder::ChannelTable source = Table({"3.1.0.7", "3.1.1.9"});
  recorder::ChannelTable backwards = Table({"3.1.1.9", "3.1.1.7"});
  ASSERT_TRUE(recorder::SaveTemplate("Template.txt", "FNV", "plain", source.rows));
  // Saving a second template keeps the first, which is still found below. Here the offset is 7 - 9
  // = -2, written as +-2 because the plus marks the field and the sign belongs to the number; 20 -
  // 2 = 18.
  ASSERT_TRUE(recorder::SaveTemplate("Template.txt", "FNV", "back", backwards.rows));
  EXPECT_NE(testsupport::ReadFileBytes("Template.txt").find(";+-2;"), std::string::npos);
  GKADRINFO start;
  start.Parse("4.2.1.20");
  recorder::ChannelTable plain;
  recorder::InsertTemplate("Template.txt", plain, "FNV=plain", "", start, 0, nullptr);
  ASSERT_EQ(plain.Count(), 2);
  EXPECT_EQ(plain.Row(2).address, "4.2.1.21");
  recorder::ChannelTable back;
  recorder::InsertTemplate("Template.txt", back, "FNV=back", "", start, 0, nullptr);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Row(2).address, "4.2.1.18");
  recorder::ChannelTable empty_start;
  // Without a start address the rows go in with an empty address for the operator to fill.
  recorder::InsertTemplate("Template.txt", empty_start, "FNV=plain", "", GKADRINFO(), 0, nullptr);
  EXPECT_EQ(empty_start.Row(1).address, "");

  // The sum of the start and an offset as far as the program writes one
  // wraps within the 16-bit channel number.
  testsupport::WriteFileBytes("Template.txt", "FNV=wide\r\ndtKD;kd0;;;a;+65535;\r\ndtKD;kd0;;;b;+-65535;\r\n\r\n");
  // 20 + 65535 = 65555, less 65536 is 19; 20 - 65535 = -65515, plus 65536 is 21. The upper levels
  // are not touched by the wrap.
  recorder::ChannelTable wide;
  EXPECT_TRUE(recorder::InsertTemplate("Template.txt", wide, "FNV=wide", "", start, 0, nullptr).error.empty());
  ASSERT_EQ(wide.Count(), 2);
  EXPECT_EQ(wide.Row(1).address, "4.2.1.19");
  EXPECT_EQ(wide.Row(2).address, "4.2.1.21");
}

// A hand-edited offset that is no whole distance of two channel numbers
// refuses the template naming the file and the line: no row goes in (the
// table's rows are what the editor writes back and sends to the recorder).
TEST_F(Templates, ADamagedOffsetRefusesTheTemplateNamingItsLine) {
  GKADRINFO start;
  start.Parse("4.2.1.20");
  // 65536 and -65536 are the first values beyond the largest distance two 16-bit numbers can have.
  for (const std::string damaged : {"abc", "", "7x", "65536", "-65536", "99999999999999999999", "1 2"}) {
    SCOPED_TRACE(damaged);
    testsupport::WriteFileBytes("Template.txt", "FNV=other\r\ndtKD;kd0;;;z;+x;\r\nFNV=bad\r\n;f\r\ndtKD;kd0;;;a;+1;\r\n"
                                                "dtKD;kd0;;;b;+" + damaged + ";\r\n\r\n");
    recorder::ChannelTable table = Table({"1.1.1.1"});
    const auto inserted = recorder::InsertTemplate("Template.txt", table, "FNV=bad", "", start, 1, nullptr);
    EXPECT_TRUE(inserted.found);
    EXPECT_EQ(inserted.error, "Файл Template.txt не загружен: неверное значение в строке 6: dtKD;kd0;;;b;+" + damaged + ";");
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Row(1).address, "1.1.1.1");
  }
}

// The number asked for replaces the digits just before the bracket: x3[1] becomes x12[1] and y7[2]
// becomes y12[2]. Subtypes without such digits stay as they are. One answer serves the whole
// template. The row under FNV=other stays out although no empty line separates the two templates,
// because the next heading ends the first.
TEST_F(Templates, DeviceNumbers) {
  testsupport::WriteFileBytes("Template.txt",
                              "FNV=n\r\n;f\r\ndtKD;x3[1];;;a;\r\ndtKD;[1];;;b;\r\ndtKD;x[1];;;c;\r\ndtKD;y7[2];;;d;\r\n"
                              "FNV=other\r\ndtKD;z;;;e;\r\n");
  recorder::ChannelTable table;
  int asked = 0;
  recorder::InsertTemplate("Template.txt", table, "FNV=n", "", GKADRINFO(), 0, [&]() -> std::optional<int> {
    ++asked;
    return 12;
  });
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(table.Row(1).subtype, "x12[1]");
  EXPECT_EQ(table.Row(2).subtype, "[1]");
  EXPECT_EQ(table.Row(3).subtype, "x[1]");
  EXPECT_EQ(table.Row(4).subtype, "y12[2]");

  // Cancelling the question does not cancel the insertion: the rows go in with the numbers saved
  // in the template.
  recorder::ChannelTable cancelled;
  recorder::InsertTemplate("Template.txt", cancelled, "FNV=n", "", GKADRINFO(), 0,
                           []() -> std::optional<int> { return std::nullopt; });
  EXPECT_EQ(cancelled.Row(1).subtype, "x3[1]");
  EXPECT_EQ(cancelled.Row(4).subtype, "y7[2]");

  recorder::ChannelTable missing;
  const auto none = recorder::InsertTemplate("Template.txt", missing, "FNV=gone", "", GKADRINFO(), 0, nullptr);
  EXPECT_TRUE(none.file_opened);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(missing.Count(), 0);
}

// The sizes catch an entry dropped or doubled in the built-in lists. An entry keeps its padding
// and its <EQU> part, and EntryName cuts out the name before them.
TEST(ChannelSymbols, BuiltInListsHaveTheirEntries) {
  EXPECT_EQ(recorder::ChannelTypeList().size(), 27u);
  const auto& subtypes = recorder::BuiltInSubtypeList();
  EXPECT_EQ(subtypes.size(), 445u);
  EXPECT_EQ(subtypes.at(1), "gevChanel0      <EQU>          0");
  EXPECT_EQ(recorder::EntryName(subtypes.at(1)), "gevChanel0");
  EXPECT_EQ(recorder::EntryName(recorder::ChannelTypeList().front()), "dtTemperature");
}

}  // namespace
