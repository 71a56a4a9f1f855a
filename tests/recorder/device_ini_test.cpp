// The DEVICE.INI line reader, its code-page rules, the new file, the
// replacement of the file and the rewrite of one block.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/block_rewrite.h"
#include "foundation/saved_file_check.h"
#include "recorder/device_ini.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using recorder::DI_LINE;

// Turns a UTF-8 literal of this source into the code page 1251 bytes a device file holds.
std::string W(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

// Reads a single line from a fresh state. The reset has to come first, because the reader
// continues the block count and section it finds in the line object. The check is EXPECT and not
// ASSERT, since a fatal assertion cannot be used in a function that returns a value.
DI_LINE ReadOne(const std::string& utf8_line) {
  recorder::TextLines input(W(utf8_line) + "\r\n");
  DI_LINE line;
  recorder::ResetDeviceIniLine(line);
  EXPECT_TRUE(recorder::ReadDeviceIniLine(line, input));
  return line;
}

struct ReaderCase {
  const char* line;
  bool block;
  bool channel;
  bool section;
  // The number before the comma of a block line, 12 in "#12,FNV:7", or 0 without one.
  int dual;
  const char* name;
  // -1 when a named block gives no address; 0 is a real address, and also the value for lines that
  // are no blocks.
  int address;
  // 0 for a good line, 2 for a block without a name, 3 for a name that had to be cut.
  int error;
  const char* comment;  // UTF-8
  const char* section_name;
};

class ReaderTable : public testing::TestWithParam<ReaderCase> {};

// After a reset the counter can be just 0 or 1, so it shows whether this line was counted as a
// block. The text must come back unchanged even where the name was stripped of spaces or cut.
TEST_P(ReaderTable, ClassifiesTheLine) {
  const ReaderCase& c = GetParam();
  const DI_LINE line = ReadOne(c.line);
  EXPECT_EQ(line.is_block, c.block);
  EXPECT_EQ(line.is_channel, c.channel);
  EXPECT_EQ(line.is_section, c.section);
  EXPECT_EQ(line.dual_config, c.dual);
  EXPECT_EQ(cp::Cp1251ToUtf8(line.name), c.name);
  EXPECT_EQ(line.address, c.address);
  EXPECT_EQ(line.error, c.error);
  EXPECT_EQ(recorder::CommentText(line.comment), c.comment);
  EXPECT_EQ(line.section, c.section_name);
  EXPECT_EQ(line.block_counter, c.block ? 1 : 0);
  EXPECT_EQ(cp::Cp1251ToUtf8(line.text), c.line);
}

// Spaces are dropped from block and section names. Without a colon the name runs to the end of the
// line and takes the comment in: "#FNV ; Блок" is named "FNV;Блок", while the comment is still
// found separately. In the long case the name would have 32 characters, so it is cut to 31 and
// reported as error 3. The section is RUF until a heading is met, and a lone bracket gives an
// empty section name.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ReaderTable,
    testing::Values(
        ReaderCase{"#FNV:0 ; Блок контроля датчиков", true, false, false, 0, "FNV", 0, 0, " Блок контроля датчиков", "RUF"},
        ReaderCase{"#12,FNV:7;Кв. 5", true, false, false, 12, "FNV", 7, 0, "Кв. 5", "RUF"},
        ReaderCase{"#F N V : 7", true, false, false, 0, "FNV", 7, 0, "", "RUF"},
        ReaderCase{"#FNV", true, false, false, 0, "FNV", -1, 0, "", "RUF"},
        ReaderCase{"#FNV:", true, false, false, 0, "FNV", -1, 0, "", "RUF"},
        ReaderCase{"#FNV ; Блок", true, false, false, 0, "FNV;Блок", -1, 0, " Блок", "RUF"},
        ReaderCase{"#FNV ; Очень длинный комментарий блока", true, false, false, 0,
                   "FNV;Оченьдлинныйкомментарийблок", -1, 3, " Очень длинный комментарий блока", "RUF"},
        ReaderCase{"#", true, false, false, 0, "", 0, 2, "", "RUF"},
        ReaderCase{"#12,", true, false, false, 12, "", 0, 2, "", "RUF"},
        ReaderCase{"[ DIRECT ]", false, false, true, 0, "", 0, 0, "", "DIRECT"},
        ReaderCase{"[", false, false, true, 0, "", 0, 0, "", ""},
        ReaderCase{"> 1.2.3.4 ; вход", false, true, false, 0, "", 0, 0, " вход", "RUF"},
        ReaderCase{"[CODE1]", false, false, true, 0, "", 0, 0, "", "CODE1"},
        ReaderCase{"  SPEED=9600 ; скорость", false, false, false, 0, "", 0, 0, " скорость", "RUF"},
        ReaderCase{"", false, false, false, 0, "", 0, 0, "", "RUF"}));

// The same line object goes through the whole loop, so each block sees the section of the last
// heading. The count runs on across headings, includes the nameless "#" and does not stop at the
// code section. The section name keeps its lower case although it is recognised as the code
// section. Lines ending in a bare line feed are accepted.
TEST(DeviceIniReader, CarriesBlockCountAndSectionFromLineToLine) {
  recorder::TextLines input(W("#FNV:1\n[ DIRECT ]\n#\n#ZFRT:3\n[code]\n#X:1\n"));
  DI_LINE line;
  recorder::ResetDeviceIniLine(line);
  std::vector<std::pair<int, std::string>> blocks;
  bool code_seen = false;
  while (recorder::ReadDeviceIniLine(line, input)) {
    if (line.is_block) blocks.emplace_back(line.block_counter, line.section);
    if (line.is_section && recorder::IsCodeSection(line)) code_seen = true;
  }
  EXPECT_TRUE(code_seen);
  const std::vector<std::pair<int, std::string>> expected = {{1, "RUF"}, {2, "DIRECT"}, {3, "DIRECT"}, {4, "code"}};
  EXPECT_EQ(blocks, expected);
}

TEST(DeviceIniReader, ReadsLinesOfAnyLengthWhole) {
  // 602 characters in all. The line text is kept whole, while its comment is cut to kMaxComment.
  const std::string long_line = "; " + std::string(600, 'x');
  recorder::TextLines input(long_line + "\r\n#FNV:2\r\n");
  DI_LINE line;
  recorder::ResetDeviceIniLine(line);
  ASSERT_TRUE(recorder::ReadDeviceIniLine(line, input));
  EXPECT_EQ(line.text, long_line);
  EXPECT_EQ(line.comment.size(), recorder::kMaxComment);
  // The next read must give the block line and not the remainder of the long one.
  ASSERT_TRUE(recorder::ReadDeviceIniLine(line, input));
  EXPECT_TRUE(line.is_block);
  EXPECT_EQ(line.address, 2);
  EXPECT_FALSE(recorder::ReadDeviceIniLine(line, input));
}

// The line has to begin with the key, and what stands between the key and the equals sign is
// skipped, so COLOR matches "colors=". The value keeps its leading space. A shortened key or a
// missing equals sign is no match.
TEST(DeviceIniKeys, MatchKeyIsACaseInsensitivePrefix) {
  EXPECT_EQ(recorder::MatchKey("COLOR", "colors= 12").value_or("none"), " 12");
  EXPECT_FALSE(recorder::MatchKey("COLOR", "COL=1").has_value());
  EXPECT_FALSE(recorder::MatchKey("SPEED", "SPEED 9600").has_value());
  int32_t value = 0;
  // The number is read past leading spaces up to the first character that is no digit: "  -42x"
  // gives -42.
  EXPECT_TRUE(recorder::MatchKeyInt("SPEED", "speed=  -42x", value));
  EXPECT_EQ(value, -42);
  // An empty value still matches and sets 0, overwriting the -42 left from the check before.
  EXPECT_TRUE(recorder::MatchKeyInt("SPEED", "SPEED=", value));
  EXPECT_EQ(value, 0);
  // A number too large for 32 bits is held at the maximum instead of wrapping.
  EXPECT_EQ(recorder::IntegerValue("99999999999999"), 2147483647);
}

// Makes the expected bytes with the system's converter, so the project's own tables are not tested
// against themselves. The input is copied because iconv takes non-const pointers and moves them.
// Both target code pages use one byte a character, so the output buffer cannot run out. What is
// left of it is cut off at the end.
std::string Iconv(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size();
  size_t dst_left = out.size();
  EXPECT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

TEST(DeviceIniCodePages, Cp866CommentShowsAsItsCp1251Twin) {
  std::string alphabet;
  // Builds the UTF-8 of the 64 letters from А to я by hand. А is U+0410: 0x410 >> 6 is 0x10,
  // giving D0, and its low six bits are 0x10, giving 90. я is U+044F and gives D1 8F. Ё and ё lie
  // outside this run.
  for (char32_t c = U'А'; c <= U'я'; ++c) {
    alphabet += static_cast<char>(0xD0 | ((c >> 6) & 0x1F));
    alphabet += static_cast<char>(0x80 | (c & 0x3F));
  }
  const std::string text = "Кв. 5 " + alphabet;
  const std::string dos = Iconv(text, "CP866");
  const std::string win = Iconv(text, "CP1251");
  EXPECT_TRUE(recorder::LooksLikeDosText(dos));
  EXPECT_FALSE(recorder::LooksLikeDosText(win));
  EXPECT_EQ(recorder::CommentText(dos), text);
  EXPECT_EQ(recorder::CommentText(win), text);
  // The way back must restore the very same bytes for the whole alphabet.
  EXPECT_EQ(recorder::WinToDosCopy(win), dos);
  // Ё, ё and the box-drawing range stay as they are.
  std::string kept = "\xF0\xF1\xB0\xDF";
  recorder::DosToWin(kept);
  EXPECT_EQ(kept, "\xF0\xF1\xB0\xDF");
}

// Windows comments with dashes, guillemets, curly quotes and № use bytes of
// the code page 866 letter range; they are still Windows text and show as
// written. Code page 866 comments, short ones too, stay code page 866.
TEST(DeviceIniCodePages, WindowsPunctuationIsNotTakenForCp866) {
  // In code page 1251 the long dash is 97 and the opening guillemet AB, which are Ч and л in code
  // page 866. A single such byte must not decide the matter, even in "ZFRT — 2", where no Cyrillic
  // letter speaks for Windows text.
  const char* const windows[] = {"Лифт — подъезд 1", "«Вход» — подъезд", "“Насос” – ввод", "поле — дом",
                                 "ZFRT — 2",         "‘да’",             "Кв. 5 «Б»",      "„дом“",
                                 "Щит “ВРУ-1”",      "Лифт №2 — 9 эт.",  "“ZFRT”",         "Блок «ФНВ-М»"};
  for (const char* text : windows) {
    const std::string win = Iconv(text, "CP1251");
    EXPECT_FALSE(recorder::LooksLikeDosText(win)) << text;
    EXPECT_EQ(recorder::CommentText(win), text);
  }
  // The shortest case is one letter: и is the single byte A8, which would be Ё in code page 1251.
  const char* const dos[] = {"Счетчик", "тест", "Вход и выход", "Лифт",  "Дом", "привет", "Кв. 5 Подъезд 2, этаж 3",
                             "и",       "Насос ХВС", "Щит ВРУ-1", "Т1, Т2", "0.0 л/ч"};
  for (const char* text : dos) {
    const std::string oem = Iconv(text, "CP866");
    EXPECT_TRUE(recorder::LooksLikeDosText(oem)) << text;
    EXPECT_EQ(recorder::CommentText(oem), text);
  }
}

// The creation time is passed in, which makes the text predictable. The file is checked twice,
// first as plain lines and then through the reader, so that a new file is sure to open as the one
// block it is meant to hold.
TEST(DeviceIniNewFile, ReadsBackAsOneFnvBlockAtAddressZero) {
  const std::string text = recorder::NewDeviceIniText("13.12.2026 11:00:00");
  recorder::TextLines lines(text);
  std::vector<std::string> all;
  std::string one;
  while (lines.Next(one)) all.push_back(cp::Cp1251ToUtf8(one));
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], ";" + std::string(77, '='));
  EXPECT_EQ(all[1], ";Файл создан 13.12.2026 11:00:00");
  EXPECT_EQ(all[3], "<INCLUDE defines.inc>");
  EXPECT_EQ(all[4], "");
  EXPECT_NE(text.find("\r\n#FNV:0 ; "), std::string::npos);

  recorder::TextLines input(text);
  DI_LINE line;
  recorder::ResetDeviceIniLine(line);
  int blocks = 0;
  while (recorder::ReadDeviceIniLine(line, input)) {
    if (!line.is_block) continue;
    ++blocks;
    EXPECT_EQ(line.name, "FNV");
    EXPECT_EQ(line.address, 0);
    EXPECT_EQ(line.section, "RUF");
    EXPECT_EQ(recorder::CommentText(line.comment), " Блок контроля датчиков");
  }
  EXPECT_EQ(blocks, 1);
}

// The forms real files hold and the editors write pass the numbers check:
// a block without an address, a ':' with nothing after it, a block line the
// grid shows as "Ошибка в строке", an empty or partial channel address, the
// lift block's keys as its editor writes them, lines that are no keys.
TEST(DeviceIniNumbers, WhatTheEditorsWriteAndReadPasses) {
  // Numbers are checked where they have a meaning. GATEPORT may hold text under FNV or below
  // [CODE], since it is a key of the ZFRT block alone. ALARMXOR and ALARMMASK are hexadecimal,
  // with or without the trailing h. A colon or digits inside a comment, as in "5;c:d" and "255 ;
  // 7x", do not belong to the address.
  const std::vector<std::string> passing = {
      recorder::NewDeviceIniText("01.02.2024 10:00:00"),
      "#FNV\r\n#FNV:\r\n#FNV:   \r\n#\r\n#12,\r\n#FNV:5;c:d\r\n#0,FNV:255 ; 7x\r\n#65535,B:0\r\n",
      ">:dtKD,k\r\n>1.2:dtKD,k\r\n> 1 . 2 . 3 . 65535 :dtKD,k;a:b\r\n>no channel\r\n",
      "#ZFRT:4\r\nCRC = 1\r\nMOVEENABLE = 0\r\nUSERTO = 0\r\nALARMXOR = 0Fh\r\nALARMMASK = ff\r\nMAXIDLE = 255\r\n"
      "GATEIP = 10.0.0.1\r\nGATEPORT = 32767\r\nDEBUG = -1\r\nMAXTEMP = -1\r\nJUNK\r\n;c\r\n>1.1.1.1:dtLift,l\r\n"
      "[CODE]\r\nGATEPORT = anything\r\n",
      "#FNV:1\r\nGATEPORT = not a lift block\r\n"};
  for (const std::string& bytes : passing) {
    foundation::SavedFileCheck check("Device.ini", bytes);
    EXPECT_TRUE(recorder::CheckDeviceIniNumbers(bytes, check)) << bytes << check.error();
  }
  // The refusal names the line as the file holds it.
  const std::string bytes = "#FNV:1\r\n\r\n>1.2.3.4:dtKD,k\r\n#B:7x ; comment\r\n";
  std::string error;
  EXPECT_FALSE(recorder::CheckDeviceIniBytes("/x/Device.ini", bytes, &error));
  EXPECT_EQ(error, "Файл /x/Device.ini не загружен: неверное значение в строке 4: #B:7x ; comment");
}

TEST(DeviceIniReplace, KeepsTheOldFileAsBackupAndNeverLosesIt) {
  testsupport::TempDir dir;
  const std::string file = dir.File("Device.ini");
  const std::string temp = dir.File("####.tmp");
  testsupport::WriteFileBytes(file, "old\r\n");
  testsupport::WriteFileBytes(temp, "new\r\n");
  // The backup name puts a tilde before the extension and drops its last letter: ini becomes ~in.
  EXPECT_EQ(recorder::BackupPathOf(file), dir.File("Device.~in"));
  // The temporary file is used up by the success, which is what leaves the second call below
  // without one.
  ASSERT_TRUE(recorder::ReplaceWithTemp(file, temp));
  EXPECT_EQ(testsupport::ReadFileBytes(file), "new\r\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Device.~in")), "old\r\n");

  // No temporary file: the box, and the file as it was.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("\nв файл\n", IDOK);
  EXPECT_FALSE(recorder::ReplaceWithTemp(file, temp));
  EXPECT_EQ(dialogs.Shown().at(0).caption, "Не удается переименовать файл...");
  EXPECT_EQ(testsupport::ReadFileBytes(file), "new\r\n");
}

TEST(DeviceIniReplace, AFailedBackupWriteLeavesTheFileAndTheTemporaryFile) {
  testsupport::TempDir dir;
  const std::string file = dir.File("Device.ini");
  const std::string temp = dir.File("####.tmp");
  testsupport::WriteFileBytes(file, "old\r\n");
  testsupport::WriteFileBytes(temp, "new\r\n");
  // The hook picks out the backup copy by its extension and leaves writes to other paths alone.
  sys::SetWriteFaultHookForTests([](const std::string& path) { return path.find(".~in") != std::string::npos ? 2 : -1; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Device.~in", IDOK);
  EXPECT_FALSE(recorder::ReplaceWithTemp(file, temp));
  // The hook is global, so it has to be removed before the next test writes a file.
  sys::SetWriteFaultHookForTests(nullptr);
  // The backup is made before the device file is touched. When that fails the replacement stops,
  // with the old content and the new one both still on disk.
  EXPECT_EQ(testsupport::ReadFileBytes(file), "old\r\n");
  EXPECT_EQ(testsupport::ReadFileBytes(temp), "new\r\n");
}

// A full disk while the new file is put in place: the box, the file as it
// was, its backup copy made.
TEST(DeviceIniReplace, AFullDiskWhileReplacingLeavesTheFileWhole) {
  testsupport::TempDir dir;
  const std::string file = dir.File("Device.ini");
  const std::string temp = dir.File("####.tmp");
  testsupport::WriteFileBytes(file, "old\r\n");
  testsupport::WriteFileBytes(temp, "new\r\n");
  // The fault is tied to the device file itself, so the backup step before it succeeds. It is
  // lifted when the object leaves scope.
  testsupport::ScopedWriteFault full_disk(file, 0);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("\nв файл\n", IDOK);
  EXPECT_FALSE(recorder::ReplaceWithTemp(file, temp));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown().at(0).caption, "Не удается переименовать файл...");
  EXPECT_EQ(testsupport::ReadFileBytes(file), "old\r\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Device.~in")), "old\r\n");
}

// The line #FNV:1 stands twice, once as a real block and once below [CODE]. A rewrite that looks
// for the heading text alone would change the wrong one or both.
const char kFile[] =
    ";head\r\n"
    "#FNV:1 ;first\r\n"
    ">1.1.1.1:dtKD,kd0;a\r\n"
    "SPEED=1\r\n"
    ">1.1.1.2:dtKD,kd1;b\r\n"
    "[DIRECT]\r\n"
    "#ZFRT:3\r\n"
    ">2.2.2.2:dtLift,l;c\r\n"
    "[CODE]\r\n"
    "#FNV:1\r\n"
    "anything\r\n";

// The two old channel lines are dropped and the new one goes to the end of the block, after
// SPEED=1 and before the next heading. The block line is written anew from the row, hence the
// wider gap before its comment. The other blocks and the code section must come through byte for
// byte.
TEST(BlockRewrite, ReplacesTheChannelLinesOfTheTargetBlockOnly) {
  recorder::BlockRow row;
  row.ordinal = 1;
  row.hidden_address = 1;
  row.name = "FNV";
  row.address_text = "1";
  row.comment = "first";
  row.section = "RUF";
  const std::vector<std::string> channels = {">5.5.5.5:dtKD,kd9  ;new"};
  const auto result = recorder::RewriteBlock(kFile, row, &channels, std::string("DIRECT"));
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.text,
            ";head\r\n"
            "#FNV:1    ;first\r\n"
            "SPEED=1\r\n"
            ">5.5.5.5:dtKD,kd9  ;new\r\n"
            "[DIRECT]\r\n"
            "#ZFRT:3\r\n"
            ">2.2.2.2:dtLift,l;c\r\n"
            "[CODE]\r\n"
            "#FNV:1\r\n"
            "anything\r\n");
}

TEST(BlockRewrite, AMissingTargetCopiesTheFileUnchanged) {
  recorder::BlockRow row;
  row.ordinal = 2;
  // The second block of the file is ZFRT with address 3, so position and name fit but the address
  // does not. That is enough to reject it. The empty channel list would otherwise have deleted the
  // block's channel line.
  row.hidden_address = 9;  // the block now has another address
  row.name = "ZFRT";
  row.section = "DIRECT";
  const std::vector<std::string> channels;
  const auto result = recorder::RewriteBlock(kFile, row, &channels, std::nullopt);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.text, kFile);
}

}  // namespace
