// Whole-file edits of DEVICE.INI: header rewrites, adding and deleting
// blocks, code-page conversion, the configuration check, the lift block
// body and the parameter lines of a block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "recorder/block_edits.h"
#include "recorder/block_rewrite.h"
#include "recorder/config_check.h"
#include "recorder/device_ini.h"
#include "recorder/device_lines.h"
#include "recorder/device_txt.h"
#include "recorder/zfrt_block.h"
#include "support/temp_dir.h"

namespace {

std::string Win(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

const char kCode[] = "[CODE]\r\n#FNV:1\r\nraw line\r\n";

// The header line of block `ordinal`, with everything else the same.
recorder::BlockRow HeaderRow(int ordinal, int32_t address, const char* name, const char* section) {
  recorder::BlockRow row;
  row.ordinal = ordinal;
  row.hidden_address = address;
  row.name = name;
  row.address_text = address < 0 ? "" : std::to_string(address);
  row.section = section;
  return row;
}

TEST(HeaderRewrite, CommentCodePageFollowsTheChoice) {
  const std::string file = recorder::NewDeviceIniText("01.01.2026 10:00:00");
  recorder::BlockRow row = HeaderRow(1, 0, "FNV", "RUF");
  row.comment = "Тест";
  row.coding = 0;  // keep: the old comment was code page 1251 text
  const auto keep = recorder::RewriteBlock(file, row, nullptr, std::nullopt);
  ASSERT_TRUE(keep.found);
  EXPECT_NE(keep.text.find("#FNV:0    ;" + Win("Тест") + "\r\n"), std::string::npos);
  row.coding = 1;
  const auto dos = recorder::RewriteBlock(file, row, nullptr, std::nullopt);
  EXPECT_NE(dos.text.find("#FNV:0    ;" + recorder::WinToDosCopy(Win("Тест")) + "\r\n"), std::string::npos);
  EXPECT_EQ(recorder::CommentText(recorder::WinToDosCopy(Win("Тест"))), "Тест");
  // A block without address keeps having none.
  const std::string bare = "#FNV\r\n";
  recorder::BlockRow no_address = HeaderRow(1, -1, "FNV", "RUF");
  no_address.comment = "x";
  EXPECT_EQ(recorder::RewriteBlock(bare, no_address, nullptr, std::nullopt).text, "#FNV    ;x\r\n");
}

// A comment the operator did not edit (only the address, the section or the
// number changed) is written back with its own bytes, whichever code page
// it is in and whatever the comment code-page choice.
TEST(HeaderRewrite, AnUneditedCommentKeepsItsBytes) {
  const std::string windows = Win(" Лифт — подъезд 1 «А» “Б”");
  const std::string dos = recorder::WinToDosCopy(Win(" Подъезд 2"));
  for (const std::string& comment : {windows, dos}) {
    const std::string file = "#FNV:1 ;" + comment + "\r\nX=1\r\n";
    for (int coding = 0; coding <= 2; ++coding) {
      recorder::BlockRow row = HeaderRow(1, 1, "FNV", "RUF");
      row.address_text = "3";
      row.coding = coding;
      row.comment = recorder::CommentText(comment);  // as the grid shows it
      const auto result = recorder::RewriteBlock(file, row, nullptr, std::nullopt);
      ASSERT_TRUE(result.found);
      EXPECT_EQ(result.text, "#FNV:3    ;" + comment + "\r\nX=1\r\n") << "choice " << coding;
    }
  }
}

// Every rewrite of a file whose lines end with LF alone ends its lines so.
TEST(FileRewrites, KeepTheFileLineEnds) {
  const std::string file = Win("; Лифты\n#FNV:1 ; Лифт — подъезд 1\n>1.1.1.1:dtKD,kd0;Вход\nX=1\n#ZFRT:2\nCRC = 1\n"
                               "[CODE]\nraw\n");
  recorder::BlockRow row = HeaderRow(1, 1, "FNV", "DIRECT");
  row.comment = "Другой";
  const std::vector<std::string> channels = {">1.1.1.2:dtKD,kd1;Выход"};
  recorder::ZfrtSettings zfrt;
  const std::vector<std::pair<const char*, std::string>> results = {
      {"header and channels", recorder::RewriteBlock(file, row, &channels, std::string("RUF")).text},
      {"add", recorder::AddBlockAfter(file, {1, 1, "FNV"}, "#FNV:9")},
      {"delete", recorder::DeleteBlock(file, {2, 2, "ZFRT"})},
      {"to dos", recorder::ConvertFileCoding(file, true)},
      {"to windows", recorder::ConvertFileCoding(file, false)},
      {"text", recorder::FileFromTextLines(recorder::FileTextLines(file), file)},
      {"lift block", recorder::RewriteZfrtBlock(file, 2, 2, zfrt).value_or("none")},
  };
  for (const auto& [what, text] : results) {
    EXPECT_EQ(text.find('\r'), std::string::npos) << what;
    EXPECT_TRUE(text.ends_with("[CODE]\nraw\n")) << what;
  }
  EXPECT_EQ(results[4].second, file) << "nothing to convert";
  EXPECT_EQ(results[5].second, file) << "the text form gives the same file";
}

TEST(HeaderRewrite, SectionChangeWritesSectionLinesAndKeepsTheCodeSection) {
  const std::string file = std::string("[RUF]\r\n#A:1\r\n#B:2\r\nX=1\r\n#C:3\r\n") + kCode;
  const auto result = recorder::RewriteBlock(file, HeaderRow(2, 2, "B", "DIRECT"), nullptr, std::string("RUF"));
  ASSERT_TRUE(result.found);
  EXPECT_EQ(result.text, std::string("#A:1\r\n[DIRECT]\r\n#B:2\r\nX=1\r\n[RUF]\r\n#C:3\r\n") + kCode);
}

struct AddCase {
  const char* name;
  std::string file;
  int ordinal;
  int32_t address;
  const char* block;
  std::string expected;
};

class AddBlockTable : public testing::TestWithParam<AddCase> {};

TEST_P(AddBlockTable, PutsTheNewLineAfterTheBlock) {
  const AddCase& c = GetParam();
  const std::string line = recorder::NewBlockLine(0, "ZFRT", 255, "");
  EXPECT_EQ(line, "#ZFRT:255");
  EXPECT_EQ(recorder::AddBlockAfter(c.file, {c.ordinal, c.address, c.block}, line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddBlockTable,
    testing::Values(
        AddCase{"BeforeTheCodeSection", std::string("#FNV:1\r\nA=1\r\n>1.1.1.1:dtKD,k\r\n") + kCode, 1, 1, "FNV",
                std::string("#FNV:1\r\nA=1\r\n>1.1.1.1:dtKD,k\r\n#ZFRT:255\r\n") + kCode},
        AddCase{"BetweenTwoBlocks", "#FNV:1\r\nA=1\r\n#FNV:2\r\n", 1, 1, "FNV", "#FNV:1\r\nA=1\r\n#ZFRT:255\r\n#FNV:2\r\n"},
        AddCase{"AtTheEndOfTheFile", "#FNV:1\r\nA=1", 1, 1, "FNV", "#FNV:1\r\nA=1\r\n#ZFRT:255\r\n"},
        AddCase{"TargetGoneAppends", "#FNV:4\r\n", 1, 1, "FNV", "#FNV:4\r\n#ZFRT:255\r\n"}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(BlockLines, NumberAndCommentOfANewBlock) {
  EXPECT_EQ(recorder::NewBlockLine(3, "FNV", 7, Win("Дом")), "#3,FNV:7;" + Win("Дом"));
}

TEST(DeleteBlock, KeepsTheSectionLineThatEndsTheBlock) {
  const std::string file = std::string("#A:1\r\n#B:2\r\nX=1\r\n[DIRECT]\r\n#C:3\r\n") + kCode;
  bool found = false;
  EXPECT_EQ(recorder::DeleteBlock(file, {2, 2, "B"}, &found), std::string("#A:1\r\n[DIRECT]\r\n#C:3\r\n") + kCode);
  EXPECT_TRUE(found);
  EXPECT_EQ(recorder::DeleteBlock(file, {2, 5, "B"}, &found), file);
  EXPECT_FALSE(found);
}

TEST(FileCoding, ConvertsEveryLineAndTheTextFormIsCodePage1251) {
  const std::string file = Win("#FNV:1;Дом\r\n[CODE]\r\nпривет\r\n");
  const std::string dos = recorder::ConvertFileCoding(file, true);
  EXPECT_EQ(dos, recorder::WinToDosCopy(Win("#FNV:1;Дом")) + "\r\n[CODE]\r\n" + recorder::WinToDosCopy(Win("привет")) +
                     "\r\n");
  EXPECT_EQ(recorder::ConvertFileCoding(dos, false), file);
  const auto lines = recorder::FileTextLines(dos);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "#FNV:1;Дом");
  EXPECT_EQ(recorder::FileFromTextLines(lines, dos), file);
}

TEST(ConfigCheck, BlockAddressesOfSectionRufOnly) {
  const std::vector<recorder::CheckedBlock> blocks = {{"RUF", "5"}, {"DIRECT", "5"}, {"RUF", "5"}};
  const auto clash = recorder::CheckBlockAddresses(blocks);
  EXPECT_TRUE(clash.found);
  EXPECT_EQ(clash.text, "Совпадение адресов в строке 1 и 3 ( Адрес=5)");
  EXPECT_EQ(clash.rows, (std::vector<int>{1, 3}));
  EXPECT_EQ(recorder::CheckBlockAddresses({{"RUF", ""}, {"RUF", ""}}).text,
            "Совпадение адресов в строке 1 и 2 ( Адрес=0)");
  EXPECT_FALSE(recorder::CheckBlockAddresses({{"RUF", "1"}, {"RUF", "2"}, {"DIRECT", "1"}}).found);
}

TEST(ConfigCheck, ChannelAddresses) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<int> rows;
  } cases[] = {
      {">0.1.1.1:dtKD,k\r\n#A:1\r\n", "Ошибочный адрес канала в строке 0 ( Адрес=0.1.1.1)", {0}},
      {"#A:1\r\n>1.2.0.4:dtKD,k\r\n>1.1.1.1:dtKD,k\r\n>1.1.1.1:dtKD,k\r\n",
       "Ошибочный адрес канала в строке 1 ( Адрес=1.2.0.4)", {1}},
      {"#A:1\r\n>1.1.1.1:dtKD,k\r\n>1.1.1.1:dtKD,k\r\n", "Совпадение адресов каналов в строке 1 ( Адрес=1.1.1.1)",
       {1, 1}},
      {"#A:1\r\n>1.1.1.1:dtKD,k\r\n#B:2\r\n[CODE]\r\n>1.1.1.1:dtKD,k\r\n",
       "Совпадение адресов каналов в строке 1 и 2 ( Адрес=1.1.1.1)", {1, 2}},
      {"#A:1\r\n>1.1.1.1:dtKD,k\r\n>1.1.1.2:dtKD,k\r\n", "", {}},
  };
  for (const Case& c : cases) {
    const auto finding = recorder::CheckChannelAddresses(recorder::ReadChannelEntries(c.file));
    EXPECT_EQ(finding.text, c.text) << c.file;
    EXPECT_EQ(finding.rows, c.rows) << c.file;
  }
}

TEST(ZfrtBlock, ReadsKeysAndWritesThemInTheirOrder) {
  const std::string file = std::string("#FNV:1\r\n#ZFRT:4;lift\r\n") + Win(";заметка\r\n") +
                           "MAXTEMP = 80\r\nALARMXOR = 81h\r\nCRC = 1\r\n>1.1.1.1:dtLift,l\r\nGATEPORT=0\r\n"
                           "DEBUG=2\r\nSUBSCRIBIP0 = 1.2\r\nSUBSCRIBALIAS0 = A\r\nGATEIP =   10.0.0.5\r\nJUNK\r\n\r\n" +
                           "[DIRECT]\r\n#B:1\r\n" + kCode;
  const recorder::ZfrtLoad load = recorder::LoadZfrtBlock(file, 2, 4);
  ASSERT_TRUE(load.found);
  EXPECT_TRUE(load.settings.crc);
  EXPECT_EQ(load.settings.alarm_xor, 0x81);
  EXPECT_EQ(load.settings.max_temp, 80);
  EXPECT_EQ(load.settings.debug, 2);
  EXPECT_EQ(load.settings.userto, -1);
  EXPECT_EQ(load.settings.gate_ip, "10.0.0.5");
  EXPECT_EQ(load.body.size(), 11u);
  EXPECT_FALSE(recorder::LoadZfrtBlock(file, 1, 4).found);
  const auto rewritten = recorder::RewriteZfrtBlock(file, 2, 4, load.settings);
  ASSERT_TRUE(rewritten);
  const std::string expected_body =
      "CRC = 1\r\nMOVEENABLE = 1\r\nSTOPENABLE = 1\r\nDOORENABLE = 0\r\nPASSENGERENABLE = 0\r\nNEEDCHECKOHR = 0\r\n"
      "ALARMXOR = 81h\r\nALARMMASK = 00h\r\nMAXIDLE = 30\r\nNEEDOUTCALL = 0\r\nSUBSCRIBALIAS0 = A\r\n"
      "GATEIP = 10.0.0.5\r\nDEBUG = 2\r\nNEEDREADLOG = 0\r\nMAXTEMP = 80\r\n\r\n";
  EXPECT_EQ(*rewritten, std::string("#FNV:1\r\n#ZFRT:4;lift\r\n") + Win(";заметка\r\n") + ">1.1.1.1:dtLift,l\r\n" +
                            expected_body + "[DIRECT]\r\n#B:1\r\n" + kCode);
  // Saving again changes nothing.
  EXPECT_EQ(*recorder::RewriteZfrtBlock(*rewritten, 2, 4, recorder::LoadZfrtBlock(*rewritten, 2, 4).settings),
            *rewritten);
  EXPECT_FALSE(recorder::RewriteZfrtBlock(file, 2, 5, load.settings));
}

TEST(ZfrtBlock, HexValuesAndACodePage866Body) {
  int32_t value = 0;
  EXPECT_TRUE(recorder::MatchKeyHex("ALARMMASK", "alarmmask = 0F h", value));
  EXPECT_EQ(value, 15);
  EXPECT_TRUE(recorder::MatchKeyHex("A", "A=1z", value));
  EXPECT_EQ(value, 16);  // a character that is no digit counts as 0
  EXPECT_FALSE(recorder::MatchKeyHex("A", "A 1", value));
  const std::string file = "#ZFRT:1\r\nCID0 = " + recorder::WinToDosCopy(Win("Лифт")) + "\r\n";
  const auto load = recorder::LoadZfrtBlock(file, 1, 1);
  EXPECT_EQ(load.settings.cid[0], Win("Лифт"));
  EXPECT_NE(recorder::RewriteZfrtBlock(file, 1, 1, load.settings)->find("CID0 = " + Win("Лифт") + "\r\n"),
            std::string::npos);
}

const char kLinesTxt[] =
    "[UNI]\r\nBLOCK=Универсальный\r\nSHEETS=Общие,Линия\r\n"
    "<MAX>\r\nTYPE=INT\r\nDEFAULT=0\r\n"
    "<SPEED>\r\nTYPE=INT\r\n"
    "<LEVEL>\r\nTYPE=INT\r\nMIN=-5\r\nMAX=5\r\nDEFAULT=1\r\n"
    "<K>\r\nTYPE=FLOAT\r\nDEFAULT=0.5\r\n"
    "<MODE>\r\nTYPE=SELECT\r\nTEXT0=a\r\nTEXT1=b\r\nDEFAULT=0\r\n"
    "<MASK>\r\nTYPE=BITS\r\nDEFAULT=0\r\n"
    "<PORT>\r\nTYPE=TEXTSET\r\nTEXT0=COM1\r\nDEFAULT=COM1\r\n";

class DeviceLines : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFileBytes(path_, Win(kLinesTxt));
    recorder::DI_TEXT reader;
    ASSERT_TRUE(reader.Open(path_));
    ASSERT_TRUE(recorder::FindTypeSheets(reader, "UNI"));
    ASSERT_TRUE(recorder::ReadDeviceParameters(reader, params_));
    ASSERT_EQ(params_.size(), 7u);
  }
  recorder::DI_PARAM& Param(const char* name) {
    for (auto& p : params_)
      if (p->name == name) return *p;
    ADD_FAILURE() << name;
    return *params_.front();
  }
  // Every parameter gets a control that holds its value.
  std::optional<std::string> Rewrite(const std::string& file, const std::string& free_line = "") {
    for (auto& p : params_) p->control = p.get();
    return recorder::RewriteParameterLines(file, {1, 3, "UNI"}, params_, free_line, nullptr);
  }

  testsupport::TempDir dir_;
  std::string path_ = dir_.File("device.txt");
  recorder::ParamList params_;
};

TEST_F(DeviceLines, ReadsTheBlocksLinesAndRewritesThem) {
  const std::string file = std::string("#UNI:3\r\nMAXIDLE=5\r\nSPEED=9600\r\nLEVEL=1\r\nK=1\r\nMODE=9\r\nFOO=1\r\n"
                                       "FOO=\r\nno equals\r\n\r\n;note\r\n[DIRECT]\r\n#B:1\r\n") + kCode;
  ASSERT_EQ(recorder::LoadParameterValues("Device.ini", file, {1, 3, "UNI"}, params_, nullptr),
            recorder::ParameterLoad::kLoaded);
  EXPECT_EQ(Param("MAX").int_value, 5);  // MAXIDLE=5 taken by MAX, the first prefix
  EXPECT_TRUE(Param("MAX").present_in_line);
  EXPECT_EQ(Param("SPEED").int_value, 9600);
  EXPECT_DOUBLE_EQ(Param("K").real_value, 1.0);
  EXPECT_FALSE(Param("PORT").present_in_line);
  // Without MIN and MAX the number box keeps a larger value it read.
  EXPECT_EQ(recorder::IntegerRange(Param("SPEED")), (std::pair<int32_t, int32_t>(0, 9600)));
  EXPECT_EQ(recorder::IntegerRange(Param("LEVEL")), (std::pair<int32_t, int32_t>(-5, 5)));
  Param("MODE").int_value = 1;  // the radio group limited 9 to the last item
  Param("MASK").int_value = 3;  // shown with a value that had no line
  const auto out = Rewrite(file, "EXTRA=1");
  ASSERT_TRUE(out);
  // MAXIDLE=5 on rewriting has no parameter beginning with MAXIDLE: copied.
  EXPECT_EQ(*out, std::string("#UNI:3\r\nMAXIDLE=5\r\nSPEED=9600\r\nK=1.00000000\r\nMODE=1\r\nFOO=1\r\nFOO=\r\n;note\r\n"
                              "MAX=5\r\nMASK=3\r\nEXTRA=1\r\n\r\n[DIRECT]\r\n#B:1\r\n") +
                      kCode);
  EXPECT_FALSE(recorder::RewriteParameterLines(file, {2, 3, "UNI"}, params_, "", nullptr));
  // A file with LF line ends keeps them.
  const auto without_cr = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  const auto lf = Rewrite(without_cr(file), "EXTRA=1");
  ASSERT_TRUE(lf);
  EXPECT_EQ(*lf, without_cr(*out));
}

TEST_F(DeviceLines, ValuesAndTheirTexts) {
  recorder::DI_PARAM& k = Param("K");
  k.real_value = 1.5;
  EXPECT_EQ(recorder::ParameterValueText(k), "1.50000000");
  EXPECT_FALSE(recorder::ValueEqualsDefault(k));
  k.real_value = 0.5;
  EXPECT_TRUE(recorder::ValueEqualsDefault(k));
  recorder::DI_PARAM& port = Param("PORT");
  port.text = "com1";
  EXPECT_FALSE(recorder::ValueEqualsDefault(port));  // letter case counts
  recorder::DI_PARAM& mode = Param("MODE");
  mode.int_value = -1;
  EXPECT_EQ(recorder::ParameterValueText(mode), "-1");
  // A code section ends the search while loading.
  EXPECT_EQ(recorder::LoadParameterValues("Device.ini", std::string(kCode) + "#UNI:3\r\n", {1, 3, "UNI"}, params_,
                                          nullptr),
            recorder::ParameterLoad::kNoBlock);
}

}  // namespace
