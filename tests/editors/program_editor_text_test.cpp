// The program editor's texts without its window: caption, status panels,
// line hints, the command help's lists, and writing the site's program files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/program_editor_text.h"
#include "editors_site_fixture.h"
#include "platform/codepage.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/program_commands.h"
#include "support/scripted_dialogs.h"

namespace {

using editorstest::SiteFolder;

// Level 0 adds no age word to the caption and level 2 adds "очень старая"; the last argument only
// appends " *" for changed text.
TEST(ProgramEditorText, CaptionAndPanels) {
  EXPECT_EQ(editors::ProgramEditorCaption(0, "Дом", false), "Программа объекта \"Дом\": object.src");
  EXPECT_EQ(editors::ProgramEditorCaption(2, "Дом", true), "Программа очень старая объекта \"Дом\": object.src *");
  // The numbers are printed as given, so the caller passes positions that already count from one.
  // The line is padded to three characters.
  EXPECT_EQ(editors::CaretPositionText(3, 7), "  3: 7");
  EXPECT_EQ(editors::EditModeText(true), "ЗАМЕНА");
  EXPECT_EQ(editors::EditModeText(false), "вставка");
  EXPECT_EQ(editors::CompiledCountText(12), "Программа создана успешно: 12 команд ФНВ");
}

class LineHints : public ::testing::Test {
 protected:
  // Rows 0 to 5 are filled in order. Row 5 alone gets an address and type 3; the others keep type
  // 0, so a hint that names the wrong device would not show the expected model.
  void SetUp() override {
    SZvdRow row;
    row.number = 5;
    row.ADDR = 17;
    row.TYPE = 3;
    for (uint8_t n = 0; n <= 5; ++n) {
      SZvdRow r = n == 5 ? row : SZvdRow();
      r.number = n;
      if (n != 5) r.TYPE = 0;
      ASSERT_TRUE(table.SetRow(r));
    }
    legends.Add(5, 3, "Дверь подвала");
    // Taken from the row itself, so the expected hints follow the type names instead of repeating
    // one.
    model = GetEquipmentTypeName(row);
  }
  // The literals here are UTF-8 while DescribeProgramLine takes the line in CP1251. The texts it
  // returns are compared without converting back.
  editors::ProgramLineHint Hint(const std::string& line) {
    return editors::DescribeProgramLine(cp::Utf8ToCp1251(line), table, legends);
  }
  TZVDList table{256};
  TLegendList legends{300};
  std::string model;
};

TEST_F(LineHints, CommandWithDeviceChannelAndConstant) {
  // The register digit and the legend's channel differ by one: INP2 is shown as channel 2, but its
  // legend is the one added under 2 + 1 = 3. The bare operand 1 comes back written out as
  // CONST(1).
  const editors::ProgramLineHint h = Hint("IF= INP2(5), 1");
  EXPECT_EQ(h.hint, "Канал контроля №2 устройства №5 (" + model + ".Дверь подвала)   \"IF =\"   Непосредственные данные 1 (.)");
  EXPECT_TRUE(h.has_command);
  EXPECT_EQ(h.command, "IF= INP2(5), CONST(1)");
}

// A line that fails to parse still reports has_command, while labels, comments and empty lines do
// not. The flag therefore means that the line holds something other than these, not that it is
// valid.
TEST_F(LineHints, JumpsLabelsCommentsAndNonsense) {
  struct Case {
    const char* line;
    const char* hint;
    bool has_command;
    // Null means that the command text is not compared for this line.
    const char* command;
  } cases[] = {
      {"JUMP L1", "Переход на метку.", true, nullptr},
      {"JUMP+ 3", "Непосредственные данные 3 (.)   \"строк пропустить\"   ", true, "JUMP+ CONST(3)"},
      {":L1 ; начало", "Метка.", false, nullptr},
      {"   ; только комментарий", "Пустая строка или комментарий.", false, nullptr},
      {"", "Пустая строка или комментарий.", false, nullptr},
      {"END ; конец", "   \"Конец программы\"   ", true, "END"},
      {"НЕЧТО 1, 2", "Непонятная команда !", true, nullptr},
  };
  for (const Case& c : cases) {
    const editors::ProgramLineHint h = Hint(c.line);
    EXPECT_EQ(h.hint, c.hint) << c.line;
    EXPECT_EQ(h.has_command, c.has_command) << c.line;
    if (c.command) EXPECT_EQ(h.command, c.command) << c.line;
  }
}

TEST(ProgramEditorText, HelpListsAndKeywords) {
  const std::vector<std::string> mnemonics = editors::ProgramHelpMnemonics();
  ASSERT_EQ(mnemonics.size(), 21u);
  EXPECT_EQ(mnemonics.front(), "END");
  EXPECT_EQ(mnemonics[9], "ADDS");
  EXPECT_EQ(mnemonics.back(), "MOV ");
  const std::vector<std::string> forms = editors::ProgramHelpOperandForms();
  // The indexed checks pin the order as well as the content, since one entry added in the middle
  // shifts all later ones. CLOCK and GasCh stand without brackets because they take no number.
  ASSERT_EQ(forms.size(), 89u);
  EXPECT_EQ(forms[0], "CONST()");
  EXPECT_EQ(forms[3], "TEMP()");
  EXPECT_EQ(forms[4], "STt0()");
  EXPECT_EQ(forms[28], "PORL()");
  EXPECT_EQ(forms[30], "PAR0()");
  EXPECT_EQ(forms[42], "CLOCK");
  EXPECT_EQ(forms[68], "GasCh");
  EXPECT_EQ(forms[69], "SRC0()");
  EXPECT_EQ(forms.back(), "SIG7()");
  const std::vector<std::string> registers = editors::ProgramRegisterWords();
  // These words are searched for, not indexed, so their order is free. They carry no brackets,
  // unlike the operand forms above.
  for (const char* word : {"CONST", "MEM", "STAT", "TEMP", "PORL", "PORR", "INP7", "OPTohr", "ZNSP", "SIG0"}) {
    EXPECT_NE(std::find(registers.begin(), registers.end(), word), registers.end()) << word;
  }
  EXPECT_EQ(editors::ProgramReservedWords().size(), 21u);
}

TEST(ProgramFiles, CompiledProgramAndTextKeepRollBackCopies) {
  SiteFolder site;
  // Ten bytes is also the size of the new two-command program, so the size alone could not tell
  // old from new; the comparisons of content below do.
  testsupport::WriteFileBytes(site.File("object.prg"), std::string(10, '\x01'));
  testsupport::WriteFileBytes(site.File("object.src"), "END\r\n");
  std::vector<SProgCommand> commands(kProgramCapacity);
  int count = 0;
  SProgramCompileError error;
  ASSERT_TRUE(editors::CompileEditorLines({"MOV MEM(1), 0", ":L", "END"}, commands.data(), &count, &error));
  // The label takes no command of its own: MOV and END make 2, and 2 * 5 bytes give the file size
  // of 10.
  ASSERT_EQ(count, 2);
  ASSERT_TRUE(editors::WriteProgramBinary(0, commands.data(), count));
  ASSERT_TRUE(editors::WriteProgramSource(0, "MOV MEM(1), 0\r\n:L\r\nEND\r\n"));
  EXPECT_EQ(site.Read("object.prg").size(), 10u);
  EXPECT_EQ(site.Read("object.prg"), site::FormatProgramFile(commands.data(), 2));
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.prg", 1)), std::string(10, '\x01'));
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.src", 1)), "END\r\n");
  EXPECT_EQ(site.Read("object.src"), "MOV MEM(1), 0\r\n:L\r\nEND\r\n");
  EXPECT_NE(site.OperatorLog().find("Выход из редактора программ с изменениями: Дом на линии"), std::string::npos);

  // An empty program is refused with a message, which must be scripted before the call. The file
  // from the successful write stays in place.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Программа не содержит команд !", IDOK);
  EXPECT_FALSE(editors::WriteProgramBinary(0, commands.data(), 0));
  EXPECT_EQ(site.Read("object.prg").size(), 10u);
}

}  // namespace
