// The source table: rows filled by the column types, insert and delete,
// pasting text, blocks, the file's bytes and their reading; the translator's
// command and its run (a stand-in script in place of the translator).

#include "editors/source_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using editors::SourceColumnFill;
using editors::SourceColumnType;
using editors::SourceRow;
using editors::SourceTable;

using Types = std::array<SourceColumnType, editors::kSourceColumns>;

SourceRow Row(std::initializer_list<const char*> cells) {
  SourceRow row;
  size_t i = 0;
  for (const char* cell : cells) row[i++] = cell;
  return row;
}

TEST(SourceTable, AddRowFillsByColumnType) {
  Types types;
  types[0] = {SourceColumnFill::kAutoIncrement, "100"};
  types[3] = {SourceColumnFill::kText, "Датчик"};
  types[5] = {SourceColumnFill::kPlain, "ignored"};
  SourceTable table;
  for (int i = 0; i < 3; ++i) table.AddRow(types);
  ASSERT_EQ(table.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.rows()[static_cast<size_t>(i)][0], std::to_string(100 + i));
    EXPECT_EQ(table.rows()[static_cast<size_t>(i)][3], "Датчик");
    EXPECT_EQ(table.rows()[static_cast<size_t>(i)][5], "");
  }
  // The cell above counts, also when the operator changed it.
  table.rows()[2][0] = "7";
  table.AddRow(types);
  EXPECT_EQ(table.rows()[3][0], "8");
  // A cell above that is no whole number gives no number: never its leading
  // digits, 0 + 1 or a wrapped one.
  for (const char* above : {"7x", "abc", "2147483647", "99999999999"}) {
    table.rows().back()[0] = above;
    table.AddRow(types);
    EXPECT_EQ(table.rows().back()[0], "") << above;
    EXPECT_EQ(table.rows().back()[3], "Датчик") << above;
  }
  // An empty cell above counts on from 0.
  table.rows().back()[0] = "";
  table.AddRow(types);
  EXPECT_EQ(table.rows().back()[0], "1");
  // Nor does a column text that is none on the first row.
  types[0].text = "1x";
  SourceTable fresh;
  fresh.AddRow(types);
  EXPECT_EQ(fresh.rows()[0][0], "");
}

TEST(SourceTable, InsertAndDeleteRows) {
  SourceTable table;
  for (const char* name : {"1", "2", "3", "4", "5"}) table.rows().push_back(Row({name}));
  table.InsertRow(2);
  ASSERT_EQ(table.count(), 6);
  std::vector<std::string> firsts;
  for (const SourceRow& row : table.rows()) firsts.push_back(row[0]);
  EXPECT_EQ(firsts, (std::vector<std::string>{"1", "2", "3", "3", "4", "5"}));
  table.DeleteRow(0);
  EXPECT_EQ(table.rows()[0][0], "2");
  EXPECT_EQ(table.count(), 5);

  SourceTable one;
  one.rows().push_back(Row({"a", "b"}));
  one.DeleteRow(0);
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(one.rows()[0], SourceRow());
}

TEST(SourceTable, PasteTextAndBlocks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<SourceRow> rows;
  };
  const std::vector<Case> cases = {
      {"CR LF", "a\tb\r\nc\r\n", {Row({"a", "b"}), Row({"c"})}},
      {"LF only keeps every character", "ab\tc\nde\n", {Row({"ab", "c"}), Row({"de"})}},
      {"text after the last line end is dropped", "a\r\nb", {Row({"a"})}},
      {"no line end at all", "abc", {SourceRow()}},
      {"no cell of an unended last line", "a\r\nb\tc\td", {Row({"a"})}},
      {"an unended single line gives no cell", "b\tc\t", {SourceRow()}},
      {"cells beyond the 14th dropped", "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\r\n",
       {Row({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceTable table;
    table.rows().assign(3, Row({"old"}));
    table.PasteText(c.text);
    EXPECT_EQ(table.rows(), c.rows);
  }

  // The whole grid copied and pasted back: the titles become row 1.
  SourceTable table;
  table.rows().push_back(Row({"1", "", "0102", "Кухня"}));
  table.PasteText(editors::SourceTableClipboardText(table));
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.rows()[0][0], "Серийный №");
  EXPECT_EQ(table.rows()[0][13], "Примечание");
  EXPECT_EQ(table.rows()[1][3], "Кухня");

  // A 2x2 block copied to the last row's last column is clipped.
  SourceTable block;
  for (int r = 0; r < 3; ++r) {
    SourceRow row;
    for (int c = 0; c < editors::kSourceColumns; ++c) row[static_cast<size_t>(c)] = std::to_string(r * 100 + c);
    block.rows().push_back(row);
  }
  block.PasteBlock(0, 0, 1, 1, 2, 13);
  EXPECT_EQ(block.rows()[2][13], "0");
  EXPECT_EQ(block.rows()[2][12], "212");
  block.PasteBlock(0, 2, 1, 3, 1, 0);
  EXPECT_EQ(block.rows()[1][0], "2");
  EXPECT_EQ(block.rows()[1][1], "3");
  EXPECT_EQ(block.rows()[2][0], "102");
  EXPECT_EQ(block.rows()[2][1], "103");
}

TEST(SourceTable, FileBytesAndReading) {
  SourceTable table;
  table.rows().push_back(Row({"1", "", "0102", "Кухня", "5", "ЕГЗ"}));
  table.rows().push_back(Row({"2"}));
  const std::string bytes = table.FileBytes();
  const std::string expected = cp::Utf8ToCp1251(
      "Борт №\tНомер ЗВД\tПикет 0102\tНазвание\tАдрес\tТип устр.\tФрагмент\tЛев.пор./ Нал. АОЗ\t"
      "Прав.пор/К-во ДД\tНаправ./Номер КД(1:5)\tСвязь ФНВ\tЗона АОЗ\tЗона ЗМИ\tПримеч.\r\n"
      "1\t\t0102\tКухня\t5\tЕГЗ\t\t\t\t\t\t\t\t\r\n"
      "2\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n");
  EXPECT_EQ(bytes, expected);

  SourceTable read;
  std::string error;
  ASSERT_TRUE(read.ParseFile(bytes, &error)) << error;
  EXPECT_EQ(read.rows(), table.rows());

  // Lines before the header are skipped; the header is found in any case.
  ASSERT_TRUE(read.ParseFile(cp::Utf8ToCp1251("Коллектор\r\nзона\r\n" + std::string(13, '\t') + "x\r\n"), &error));
  ASSERT_EQ(read.count(), 1);
  EXPECT_EQ(read.rows()[0][13], "x");

  // Bad input leaves the table as it was.
  EXPECT_FALSE(read.ParseFile("no header\r\n1\t2\r\n", &error));
  EXPECT_EQ(error, "Заголовок таблицы не найден");
  EXPECT_FALSE(read.ParseFile(cp::Utf8ToCp1251("Борт\r\n1\t2\t3\r\n"), &error));
  EXPECT_EQ(error, "Неверное число колонок в строке 2: 3 (должно быть 14)");
  ASSERT_EQ(read.count(), 1);
  EXPECT_EQ(read.rows()[0][13], "x");
}

TEST(Translator, CommandArgumentsAndRun) {
  testsupport::TempDir dir;
  const std::string folder = dir.File("program folder/");
  const std::string source = dir.File("site one/object.txt");
  EXPECT_EQ(editors::TranslatorCommand(folder, source, false, true),
            (std::vector<std::string>{folder + "pelvoka.exe", source, "ormix"}));
  const auto command = editors::TranslatorCommand(folder, source, true, false);
  EXPECT_EQ(command, (std::vector<std::string>{folder + "pelvoka.exe", source, "ormix", "povtor", "oldUVL"}));
  EXPECT_EQ(editors::CommandLineText(command),
            "\"" + folder + "pelvoka.exe\" \"" + source + "\" ormix povtor oldUVL");

  // The stand-in gets the path with blanks as one argument and its exit code
  // comes back.
  const std::string record = dir.File("args.txt");
  testsupport::WriteShellScript(dir.File("prog.sh"), testsupport::RecordArgumentsScript(record, 3));
  int pumps = 0;
  editors::STranslatorRun run =
      editors::RunTranslator({dir.File("prog.sh"), source, "ormix"}, dir.path(), 5000, [&] { ++pumps; });
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 3);
  const auto arguments = testsupport::ReadRecordedArguments(record);
  ASSERT_TRUE(arguments.has_value());
  EXPECT_EQ(*arguments, (std::vector<std::string>{source, "ormix"}));

  // A program that does not exist, and one that hangs (killed at the
  // time-out, while the window is kept alive).
  run = editors::RunTranslator({dir.File("missing.exe")}, dir.path(), 1000);
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.start_error, 0);
  testsupport::WriteShellScript(dir.File("hang.sh"), "exec sleep 30\n");
  pumps = 0;
  run = editors::RunTranslator({dir.File("hang.sh")}, dir.path(), 400, [&] { ++pumps; });
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.timed_out);
  EXPECT_GT(pumps, 0);
}

}  // namespace

namespace {

TEST(ImportLegend, SourcesLengthAndAddressCut) {
  using editors::ImportLegendSource;
  EXPECT_EQ(editors::ImportLegendText(ImportLegendSource::kDeviceName, "ЕГЗ 1 [12]", "Темп", false), "ЕГЗ 1 [12]");
  EXPECT_EQ(editors::ImportLegendText(ImportLegendSource::kDeviceName, "ЕГЗ 1 [12]", "Темп", true), "ЕГЗ 1");
  EXPECT_EQ(editors::ImportLegendText(ImportLegendSource::kDeviceAndChannelName, "ЛБН", "Вход 2", true),
            "ЛБН.Вход 2");
  EXPECT_EQ(editors::ImportLegendText(ImportLegendSource::kChannelName, "ЛБН", "Дверь [3.4]", true), "Дверь");
  // 149 characters, Cyrillic ones counted as one.
  const std::string long_name = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "Ж";
    return s;
  }();
  const std::string legend = editors::ImportLegendText(ImportLegendSource::kChannelName, "", long_name, false);
  EXPECT_EQ(legend.size(), 149u * 2);
}

}  // namespace
