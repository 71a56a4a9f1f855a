// The control-program generator without its window: parameter expansion,
// the device texts of a macro, and the generated "object.src" (preamble for
// the keypads, the macros in order, the trailer, append after the last END,
// and the failures that leave the site's files alone).

#include <gtest/gtest.h>

#include <string>

#include "editors/program_generator.h"
#include "editors_site_fixture.h"
#include "platform/codepage.h"
#include "support/scripted_dialogs.h"

namespace {

using editors::MacroValues;
using editorstest::SiteFolder;

// Both numbers are narrowed to a byte, so callers keep them within 0 to 255.
SZvdRow Row(int number, int type) {
  SZvdRow row;
  row.number = static_cast<uint8_t>(number);
  row.TYPE = static_cast<uint8_t>(type);
  return row;
}

// EXPECT is used because a function that returns a value cannot hold an ASSERT. After a failure
// the test goes on with whatever was expanded.
std::string Expand(const std::string& source, const MacroValues& values) {
  std::string out;
  EXPECT_TRUE(editors::ExpandMacros(source, values, &out));
  return out;
}

TEST(ProgramGenerator, ParametersExpandWithTheirArithmetic) {
  TProgTemplate macro;
  macro.ZONE = 7;
  macro.DA = 5;
  macro.DC = 0;
  macro.BC = 3;
  macro.TIMER = 30;
  MacroValues values{};
  editors::SetMacroValues(macro, 3, &values);
  // A parameter takes at most one * or / and then one + or -: %TML*3+1 gives 3*3+1 = 10, but in
  // %TML+1*2 the *2 stays as text. Division drops the remainder (30/4-2 = 5) and results wrap to a
  // byte: 7*40 = 280 gives 24, and 5-6 gives 255. DC and BC are lowered by one first, so 0 becomes
  // 255 and 3 becomes 2. Names ignore case, and unknown ones stay as they are.
  struct Case {
    const char* source;
    const char* expanded;
  } cases[] = {
      {"IF= MEM(%TML*3+1), 0", "IF= MEM(10), 0"},
      {"%DC %dc", "255255"},  // blanks after a name are consumed with it
      {"%XYZ 100%", "%XYZ 100%"},
      {"%TML+1*2", "4*2"},
      {"%TML%ZONE", "37"},
      {"%BC", "2"},
      {"%TIMER / 4 - 2;", "5;"},
      {"%DA\t-\t6,", "255,"},
      {"%zone*40", "24"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.source, values), c.expanded) << c.source;
  // The same source with a larger number wraps: 90*3+1 = 271, and 271 - 256 = 15.
  editors::SetMacroValues(macro, 90, &values);
  EXPECT_EQ(Expand("IF= MEM(%TML*3+1), 0", values), "IF= MEM(15), 0");

  std::string out, bad;
  // The reported text runs from the percent sign through the blank after the zero and stops before
  // "+ 1".
  EXPECT_FALSE(editors::ExpandMacros("MOV A, %TIMER/0 + 1", values, &out, &bad));
  EXPECT_EQ(bad, "%TIMER/0 ");
}

TEST(ProgramGenerator, TableValuesAndDeviceTexts) {
  TZVDList table(256);
  // Rows 1 and 3 share type 9, and %OMVR takes the first of them. The two rows of type 17 fill
  // %KZA1 and %KZA2 in order; %KZA3 finds no third and gives 0, the same text as the real device
  // 0.
  for (const SZvdRow& row : {Row(0, 17), Row(1, 9), Row(2, 6), Row(3, 9), Row(4, 17)}) table.SetRow(row);
  MacroValues values{};
  editors::SetTableValues(table, &values);
  EXPECT_EQ(Expand("%OMVR,%UVL,%KZA1,%KZA2,%KZA3", values), "1,2,0,4,0");

  TLegendList legends(300);
  // A legend under channel 0 names the device itself and becomes the first part of its channel
  // captions.
  legends.Add(1, 0, "Пульт охраны");
  legends.Add(1, 2, "Кнопка");
  EXPECT_EQ(editors::ChannelCaption(table, legends, 1, 2), "Пульт охраны.Кнопка");
  EXPECT_EQ(editors::ChannelCaption(table, legends, 1, 255), "Пульт охраны.Температура");
  // Without a legend for the channel, the caption falls back to the numbers in brackets. A device
  // without its own legend, as number 0 below, shows its type name instead.
  EXPECT_EQ(editors::ChannelCaption(table, legends, 1, 3), "Пульт охраны.[№1,3]");
  EXPECT_EQ(editors::ChannelCaption(table, legends, 1, 0), "Пульт охраны");
  EXPECT_EQ(editors::ChannelCaption(table, legends, 0, 4), GetEquipmentTypeName(Row(0, 17)) + " №0, 4");
  EXPECT_EQ(editors::ChannelCaption(table, legends, 40, 1), "№40, 1 нет в конфигурации !");
  EXPECT_EQ(editors::ChannelHint(255, 0), "нет");
  EXPECT_EQ(editors::ChannelHint(3, 7), "номер: 3  канал: 7");
}

class Generation : public ::testing::Test {
 protected:
  // Null text lists the macro without writing its file: either the file is meant to be missing, or
  // the test writes its content itself.
  void AddMacro(const char* file, const char* text) {
    TProgTemplate macro;
    macro.TAKTIKS = file;
    macros.Add(macro);
    if (text) testsupport::WriteFileBytes(site.File(file), text);
  }
  SiteFolder site;
  TZVDList table{256};
  TProgTemplateList macros{256};
};

TEST_F(Generation, PreambleMacrosAndTrailer) {
  // Only the two rows of type 11 get the UPR7 and MASK7 lines, in the order of their numbers; row
  // 0 has another type and adds nothing.
  for (const SZvdRow& row : {Row(0, 3), Row(4, 11), Row(7, 11)}) table.SetRow(row);
  AddMacro("a.prg", "MOV A, %TML\r\n");
  AddMacro("b.prg", "MOV B, %TML\r\n");
  // %TML expands to the macro's place in the list, so the same text gives 0 in the first macro and
  // 1 in the second.
  ASSERT_TRUE(editors::GenerateProgram(0, table, macros, false));
  EXPECT_EQ(cp::Cp1251ToUtf8(site.Read("object.src")),
            ";*** Сгенерировано автоматически программой ORMIX ***\r\n; Выключение пищалок всех ЗМИ\r\n"
            "MOV UPR7(4), 0\r\nMOV MASK7(4), 0\r\nMOV UPR7(7), 0\r\nMOV MASK7(7), 0\r\n"
            "MOV A, 0\r\nMOV B, 1\r\n\r\n;***** КОНЕЦ ПРОГРАММЫ *****\r\nEND\r\n");

  // Without keypads and macros only the trailer.
  TZVDList empty(256);
  macros.Clear();
  ASSERT_TRUE(editors::GenerateProgram(0, empty, macros, false));
  EXPECT_EQ(cp::Cp1251ToUtf8(site.Read("object.src")), "\r\n;***** КОНЕЦ ПРОГРАММЫ *****\r\nEND\r\n");
}

TEST_F(Generation, AppendReplacesFromTheLastEndLine) {
  AddMacro("a.prg", "NEW\r\n");
  // The cut is made at the last line that begins with END. The END inside the comment does not
  // count, and the earlier END line is kept. "END ; end" and TAIL after it are dropped.
  testsupport::WriteFileBytes(site.File("object.src"), "MOV A, 1\r\nEND\r\nMOV B, 2 ; END here is a comment\r\nEND ; end\r\nTAIL\r\n");
  ASSERT_TRUE(editors::GenerateProgram(0, table, macros, true));
  EXPECT_EQ(site.Read("object.src"),
            "MOV A, 1\r\nEND\r\nMOV B, 2 ; END here is a comment\r\n\r\nNEW\r\n\r\n" +
                cp::Utf8ToCp1251(";***** КОНЕЦ ПРОГРАММЫ *****") + "\r\nEND\r\n");
  // A file without END is replaced from the start, after an empty line.
  testsupport::WriteFileBytes(site.File("object.src"), "MOV A, 1\r\n");
  ASSERT_TRUE(editors::GenerateProgram(0, table, macros, true));
  EXPECT_EQ(site.Read("object.src").substr(0, 7), "\r\nNEW\r\n");
  // The previous text was kept as a roll-back copy.
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.src", 1)), "MOV A, 1\r\n");
}

TEST_F(Generation, FailuresLeaveTheSiteFilesAlone) {
  testsupport::WriteFileBytes(site.File("object.src"), "OLD\r\n");
  testsupport::WriteFileBytes(site.File("object.prg"), "PRG");
  AddMacro("a.prg", "MOV A, 1\r\n");
  // The first macro is good, so the failure comes after some text has already been built.
  AddMacro("missing.prg", nullptr);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка загрузки программы макроса ! (missing.prg)", IDOK);
  EXPECT_FALSE(editors::GenerateProgram(0, table, macros, false));
  // Removing the failed macro leaves a.prg first, and the next bad one takes the second place
  // again.
  macros.Delete(1);
  AddMacro("big.prg", nullptr);
  testsupport::WriteFileBytes(site.File("big.prg"), std::string(65535, 'x'));
  dialogs.Expect("Слишком большая программа макроса: 65535 байт ! (" + site.File("big.prg") + ")", IDOK);
  EXPECT_FALSE(editors::GenerateProgram(0, table, macros, false));
  macros.Delete(1);
  AddMacro("div.prg", "MOV A, %ZONE/0\r\n");
  dialogs.Expect("Деление на ноль в параметре макроса \"%ZONE/0\"", IDOK);
  EXPECT_FALSE(editors::GenerateProgram(0, table, macros, false));
  macros.Delete(1);
  // One file listed twice: 60000 bytes pass the limit for a single macro, but the two together
  // exceed the limit for the whole program.
  for (int i = 0; i < 2; ++i) AddMacro("huge.prg", nullptr);
  testsupport::WriteFileBytes(site.File("huge.prg"), std::string(60000, 'x'));
  dialogs.Expect("Получилась слишком большая программа !", IDOK);
  EXPECT_FALSE(editors::GenerateProgram(0, table, macros, false));
  // Checked once, after all four failed attempts.
  EXPECT_EQ(site.Read("object.src"), "OLD\r\n");
  EXPECT_EQ(site.Read("object.prg"), "PRG");
}

}  // namespace
