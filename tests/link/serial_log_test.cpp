// The device exchange journal: its file, the time prefix, text and byte
// lines, and switching it on, off and clearing it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "link/serial_log.h"
#include "support/main_window_stand_in.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The file's lines, each checked to end with CR LF and to start with the
// time prefix; the items after the prefix are returned.
std::vector<std::string> Items(const std::string& path) {
  // Read as raw bytes, so that the CR LF endings can be checked as they are stored.
  const std::string file = ReadFileBytes(path);
  const std::regex prefix("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]:[0-9]{4}:  ");
  std::vector<std::string> items;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    // The break is needed: npos + 2 wraps round to 1, and the loop would start again near the head
    // of the file and never end.
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF at " << at;
      break;
    }
    const std::string line = file.substr(at, end - at);
    EXPECT_TRUE(std::regex_search(line, prefix)) << line;
    // The line was cut at CR LF, so an LF still inside it is a bare one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The prefix takes 16 characters: 9 for "HH:MM:SS:", 4 digits, a colon and two blanks. A line
    // of exactly 16 gives an empty item, as write_text("") does; the size test keeps substr from
    // throwing on a shorter one.
    items.push_back(line.size() >= 16 ? line.substr(16) : std::string());
    at = end + 2;
  }
  return items;
}

// The flag asks for the character beside the hex code. An unprintable byte such as 0x1F leaves
// that column blank, and 0x20 looks the same because its character is a blank. An incoming item
// without characters ends right after the hex digits.
TEST(SerialLogLines, ByteItems) {
  EXPECT_EQ(SERIAL_LOG::OutByteItem(0x41, true), " 41 A >  ");
  EXPECT_EQ(SERIAL_LOG::OutByteItem(0x41, false), " 41   >  ");
  EXPECT_EQ(SERIAL_LOG::InByteItem(0x0D, true), "      <  0D  ");
  EXPECT_EQ(SERIAL_LOG::InByteItem(0x0D, false), "      <  0D");
  EXPECT_EQ(SERIAL_LOG::InByteItem(0xAB, false), "      <  AB");
  EXPECT_EQ(SERIAL_LOG::OutByteItem(0x1F, true), " 1F   >  ");
  EXPECT_EQ(SERIAL_LOG::OutByteItem(0x20, true), " 20   >  ");
}

TEST(SerialLogLines, TimePrefixIsTheLocalTime) {
  const std::string prefix = SERIAL_LOG::TimePrefix();
  ASSERT_EQ(prefix.size(), 16u);
  EXPECT_TRUE(std::regex_match(prefix, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]:0[0-9]{3}:  "))) << prefix;
  // Taken after the prefix, so the clock can only have moved on from the logged minute.
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  const int minutes_now = local.tm_hour * 60 + local.tm_min;
  const int minutes_logged = std::stoi(prefix.substr(0, 2)) * 60 + std::stoi(prefix.substr(3, 2));
  // The same minute, or the one just before across a boundary.
  EXPECT_TRUE(minutes_now == minutes_logged || (minutes_now + 1440 - minutes_logged) % 1440 == 1)
      << prefix;
}

TEST(SerialLog, WritesLinesOnlyWhileOn) {
  TempDir dir;
  const std::string path = dir.File("device.log");
  SERIAL_LOG log(path);
  EXPECT_EQ(log.file_name(), path);
  EXPECT_FALSE(log.on());
  log.write_text("before");   // off: nothing, no file
  EXPECT_FALSE(Exists(path));

  ASSERT_TRUE(log.open());
  EXPECT_TRUE(log.on());
  log.write_text("");
  log.write_line("Передача блока...");
  log.show_characters = 1;
  log.write_out_byte(0x41);
  log.write_in_byte(0x0D);
  log.show_characters = 0;
  const uint8_t bytes[3] = {0x01, 0x03, 0xFF};
  log.write_out_bytes(bytes, 3);
  // Only two of the three bytes are passed, so FF is expected in the outgoing column alone.
  log.write_in_bytes(bytes, 2);
  log.close();
  EXPECT_FALSE(log.on());
  log.write_text("after");

  const std::vector<std::string> expected = {"",           "Передача блока...", " 41 A >  ",
                                             "      <  0D  ", " 01   >  ",        " 03   >  ",
                                             " FF   >  ",   "      <  01",       "      <  03"};
  EXPECT_EQ(Items(path), expected);

  // Opening again appends.
  log.enable(true);
  EXPECT_TRUE(log.on());
  log.write_text("again");
  log.enable(false);
  // Nine items from the first session plus one: neither "before" nor "after" was kept for later.
  EXPECT_EQ(Items(path).size(), expected.size() + 1);
  EXPECT_EQ(Items(path).back(), "again");
}

TEST(SerialLog, FilesThatCannotBeOpenedLeaveItOff) {
  SERIAL_LOG unnamed("");
  EXPECT_FALSE(unnamed.open());
  EXPECT_FALSE(unnamed.on());
  unnamed.write_text("nothing");

  TempDir dir;
  // Opening fails because the parent folder is absent, and the last check shows that the journal
  // does not create it.
  SERIAL_LOG nowhere(dir.File("missing-folder/device.log"));
  EXPECT_FALSE(nowhere.open());
  EXPECT_FALSE(nowhere.on());
  nowhere.write_text("nothing");
  EXPECT_FALSE(Exists(dir.File("missing-folder")));
}

TEST(SerialLog, ClearDeletesAndReopensWhenItWasOn) {
  TempDir dir;
  const std::string path = dir.File("device.log");
  SERIAL_LOG log(path);

  // Off: the file goes and the journal stays off.
  testsupport::WriteFileBytes(path, "old\r\n");
  log.clear();
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(log.on());

  // On: emptied and on again.
  ASSERT_TRUE(log.open());
  log.write_text("first");
  log.clear();
  EXPECT_TRUE(log.on());
  log.write_text("second");
  log.close();
  // "first" is gone, which tells a real emptying from a mere reopening that appends.
  EXPECT_EQ(Items(path), std::vector<std::string>{"second"});
}

TEST(SerialLog, ShowOpensTheViewerOnAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("device.log");
  std::vector<std::string> shown;
  testsupport::MainWindowStandIn main_window;
  main_window.show_text_file = [&](QWidget*, const std::string& file, const std::string& caption) {
    shown.push_back(file + "|" + caption);
  };
  SERIAL_LOG log(path);
  log.show(nullptr, "Журнал");   // no file yet
  // Opening alone creates the file, so the second show has something to display though no line was
  // written.
  ASSERT_TRUE(log.open());
  log.show(nullptr, "Журнал");
  // A single entry proves that the first show, made before the file existed, never reached the
  // window.
  EXPECT_EQ(shown, std::vector<std::string>{path + "|Журнал"});
}

// Without a viewer window the journal opens in the desktop's program for
// text files; nothing is started for a journal that has no file yet.
TEST(SerialLog, ShowWithoutAViewerOpensTheFileWithTheDesktopsProgram) {
  TempDir dir;
  testsupport::WriteShellScript(dir.File("opener"), testsupport::RecordArgumentsScript(dir.File("args")));
  testsupport::ScopedEnv opener("ORMIX_OPENER", dir.File("opener"));
  // The blank and the Cyrillic letters in the name check that the path reaches the program whole,
  // as one argument.
  const std::string path = dir.File("Журнал прибора.log");
  SERIAL_LOG log(path);
  log.show(nullptr, "Журнал");
  EXPECT_FALSE(Exists(dir.File("args")));
  ASSERT_TRUE(log.open());
  log.write_text("строка");
  log.show(nullptr, "Журнал");
  const auto args = testsupport::ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{path});
}

}  // namespace
