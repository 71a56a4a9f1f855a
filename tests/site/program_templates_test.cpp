// The program generator's macro list "object.tml": the file against a
// hand-made golden file (1251, CR LF) and the line reading rules.

#include "site/program_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "outside_tools.h"
#include "platform/codepage.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

std::string ProgramTemplatesFixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

TEST(MacroTemplates, GoldenRoundTrip) {
  TProgTemplate door;
  door.NAME = "Дверь 1";
  door.ZONE = 3;
  door.TAKTIKS = "door.prg";
  door.DA = 5, door.DC = 1, door.BA = 255, door.BC = 0, door.LA = 12, door.LC = 2;
  door.TIMER = 5;
  TProgTemplateList list(256);
  ASSERT_TRUE(list.Add(door));
  ASSERT_TRUE(list.Add(TProgTemplate()));  // the defaults
  TempDir dir;
  ASSERT_TRUE(list.SaveToFile(dir.File("object.tml")));
  EXPECT_FALSE(list.IsModified());
  EXPECT_EQ(ReadFileBytes(dir.File("object.tml")), ReadFileBytes(ProgramTemplatesFixture("object.tml")));
  const std::string text = sitetest::IconvToUtf8(dir.File("object.tml"), "CP1251");
  EXPECT_NE(text.find("\r\n  0,\"Дверь 1\",  3,\"door.prg\",  5,  1,255,  0, 12,  2,  5,  0,  0\r\n"),
            std::string::npos);
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.tml"))));

  TProgTemplateList back(256);
  ASSERT_TRUE(back.LoadFromFile(ProgramTemplatesFixture("object.tml")));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.at(0), door);
  EXPECT_EQ(back.at(1), TProgTemplate());
  EXPECT_FALSE(back.IsModified());
  EXPECT_FALSE(back.LoadFromFile(dir.File("none.tml")));
  EXPECT_EQ(back.count(), 0);
}

TEST(MacroTemplates, LineRules) {
  TProgTemplate t;
  // NUMBER may hold anything; blanks outside quotes do not matter.
  ASSERT_TRUE(t.Parse("7,\"A\",200,\"x.prg\",1,2,3,4,5,6,7,8,9"));
  EXPECT_EQ(t.NAME, "A");
  EXPECT_EQ(t.ZONE, 200u);
  EXPECT_EQ(t.USR2, 9);
  // A zone past a byte is refused, never kept as its low 8 bits.
  EXPECT_FALSE(t.Parse("7,\"B\",300,\"x.prg\",1,2,3,4,5,6,7,8,9"));
  EXPECT_EQ(t.NAME, "A");
  EXPECT_FALSE(t.Parse("0,\"A\",1,\"b\",1,2,3,4,5"));  // 22 characters
  EXPECT_TRUE(t.Parse("0,\"A\",1,\"b\",1,2,3,4,5,6"));
  EXPECT_EQ(t.TIMER, 0);  // cleared to zero, not to the defaults

  TProgTemplateList list(256);
  std::string file = cp::Utf8ToCp1251("; comment\r\n  0 , \"Имя с пробелом\" , 1 , \"f.prg\" , 1,2,3,4,5,6,7,8,9 ; x\r\n");
  for (int i = 0; i < 300; ++i) file += "0,\"N" + std::to_string(i) + "\",1,\"f\",1,2,3,4,5,6,7,8,9\r\n";
  ASSERT_TRUE(list.LoadFromBytes(file));
  EXPECT_EQ(list.count(), 256);  // the 257th and later are dropped
  EXPECT_EQ(list.at(0).NAME, "Имя с пробелом");
  EXPECT_EQ(list.at(0).TAKTIKS, "f.prg");

  list.Exchange(0, 1);
  EXPECT_EQ(list.at(1).NAME, "Имя с пробелом");
  EXPECT_TRUE(list.IsModified());
  EXPECT_FALSE(list.SetAt(256, TProgTemplate()));
  list.Delete(300);
  EXPECT_EQ(list.count(), 256);
  EXPECT_FALSE(list.Add(TProgTemplate()));
  TProgTemplateList empty(1);
  empty.Clear();
  EXPECT_FALSE(empty.IsModified());
}

}  // namespace
