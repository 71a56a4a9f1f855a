/*
 * Checks the texts, flags and answers of message boxes and the bytes of the program log. Box tests
 * queue answers in a ScriptedDialogs object, call the printf-style functions and then inspect what
 * was shown; log tests hold a ScopedProgramLog and compare the file behind it. Both work on
 * process-wide state such as ApplicationTitle, the dialog handler and ProgramLogFileName, so a
 * helper has to exist before the call it is to catch. Texts are UTF-8 in the program and
 * Windows-1251 in the log file.
 */
#include "foundation/message_log.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/file_handle.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/program_log.h"
#include "support/scripted_dialogs.h"

namespace {

using testsupport::ScopedProgramLog;
using testsupport::ScriptedDialogs;

// Ten characters of date, a blank, eight of time and two blanks make the 21 that LogTimePrefix
// returns; group 1 is the text after them. The dot matches no CR, so a line end left on the line
// fails the match.
const std::regex kPrefixed(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  (.*)$)");

// Restores the title in the destructor, so a test that leaves early at a failed ASSERT does not
// pass its title on to the next one.
class TitleGuard {
 public:
  TitleGuard() : previous_(ApplicationTitle) { ApplicationTitle = "ORMIX"; }
  ~TitleGuard() { ApplicationTitle = previous_; }

 private:
  std::string previous_;
};

// ---------------------------------------------------------------------------
// Boxes

TEST(MessageBoxes, EachBoxHasItsFlagsAndTheApplicationTitle) {
  TitleGuard title;
  ScriptedDialogs dialogs;
  dialogs.Expect("Порт COM3 занят", IDOK);
  dialogs.Expect("Файл сохранён: 12 записей", IDOK);
  dialogs.Expect("Удалить прибор \"ТЭМ-104\"?", IDYES);
  dialogs.Expect("Продолжить?", IDNO);
  ShowErrorMessage("Порт COM%d занят", 3);
  ShowInfoMessage("Файл сохранён: %u записей", 12u);
  EXPECT_TRUE(AskYesNo("Удалить прибор \"%s\"?", "ТЭМ-104"));
  EXPECT_FALSE(AskYesNo("Продолжить?"));

  const auto& shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].flags, 16u);  // MB_ICONERROR
  EXPECT_EQ(shown[1].flags, 0u);   // OK only
  EXPECT_EQ(shown[2].flags, 36u);  // MB_YESNO | MB_ICONQUESTION
  EXPECT_EQ(shown[3].flags, 36u);
  for (const auto& box : shown) {
    EXPECT_EQ(box.caption, "ORMIX");
    EXPECT_EQ(box.kind, "message");
  }
  EXPECT_EQ(shown[0].text, "Порт COM3 занят");
}

TEST(MessageBoxes, OnlyTheYesAnswerCountsAsYes) {
  ScriptedDialogs dialogs;
  // The answers are used up in this order, one a box. The expected text may be a part of the shown
  // one: "?" goes with "1?" to "4?".
  for (int answer : {IDYES, IDNO, IDCANCEL, IDOK}) dialogs.Expect("?", answer);
  EXPECT_TRUE(AskYesNo("%d?", 1));
  EXPECT_FALSE(AskYesNo("%d?", 2));
  EXPECT_FALSE(AskYesNo("%d?", 3));  // closed without an answer
  EXPECT_FALSE(AskYesNo("%d?", 4));
}

TEST(MessageBoxes, AnUnpreparedBoxFailsTheTest) {
  // The handler every test starts with reports the box as a failure.
  EXPECT_NONFATAL_FAILURE(ShowErrorMessage("Нет связи с контроллером %d", 7),
                          "unexpected message box");
  // The macro wants exactly one failure. If the unprepared question were answered with yes, the
  // inner EXPECT_FALSE would add a second and the check would fail.
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(AskYesNo("Выйти?")), "unexpected message box");
}

// Without a handler (command-line use, benchmarks) nobody can agree to
// anything: a question gets its refusing answer, so a retry question cannot
// keep an unattended exchange going for ever.
TEST(MessageBoxes, WithoutAHandlerQuestionsAreRefused) {
  // The handler is global and put back by hand, so nothing before that may leave the test; the
  // answers are collected first and compared afterwards.
  const DialogHandler previous = foundation::SetDialogHandler(nullptr);
  const bool retry_answer = AskYesNo("%ld попыток обмена истекло, продолжить ?", 10L);
  struct Case {
    unsigned flags;
    int answer;
  };
  // The answer follows from the buttons: No where there are just Yes and No, Cancel where that
  // exists, Abort for the last set, and OK for a box with no other button. Icon and default-button
  // flags change nothing.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONERROR, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  std::vector<int> answers;
  for (const Case& c : cases) answers.push_back(foundation::MessageBoxText("?", c.flags));
  foundation::SetDialogHandler(previous);
  EXPECT_FALSE(retry_answer);
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].answer) << "flags 0x" << std::hex << cases[i].flags;
}

TEST(MessageBoxes, TextIsCutAt1024Characters) {
  ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK);
  dialogs.Expect("", IDOK);
  const std::string latin(1500, 'x');
  ShowInfoMessage("%s", latin.c_str());
  // Two bytes a letter: 1100 letters are 2200 bytes, of which 1024 letters or 2048 bytes stay, and
  // the "!" is lost with the rest. A limit in bytes would leave 512 letters.
  std::string cyrillic;
  for (int i = 0; i < 1100; ++i) cyrillic += "Ж";
  ShowErrorMessage("%s!", cyrillic.c_str());
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].text, std::string(1024, 'x'));
  // 1024 whole letters, none cut in half.
  EXPECT_EQ(dialogs.Shown()[1].text, cyrillic.substr(0, 1024 * 2));
}

// ---------------------------------------------------------------------------
// Program log

TEST(ProgramLog, LineWithoutPrefixIsTheTextAndCrLf) {
  ScopedProgramLog log;
  WriteLogLine("INFO\tПодключение к %s : %d", false, "192.168.0.10", 502);
  EXPECT_EQ(log.Bytes(), cp::Utf8ToCp1251("INFO\tПодключение к 192.168.0.10 : 502") + "\r\n");
}

TEST(ProgramLog, WriteLogStartsWithDateAndTime) {
  ScopedProgramLog log;
  WriteLog("ERROR\t%s", "Ошибка открытия порта");
  WriteLogLine("WARNING\tсвязь %s", true, "восстановлена");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kPrefixed)) << lines[0];
  EXPECT_EQ(m[1], "ERROR\tОшибка открытия порта");
  ASSERT_TRUE(std::regex_match(lines[1], m, kPrefixed)) << lines[1];
  EXPECT_EQ(m[1], "WARNING\tсвязь восстановлена");
  EXPECT_EQ(foundation::LogTimePrefix().size(), 21u);
}

TEST(ProgramLog, AppendsAfterTheLastLineAlsoWhileAReaderHasItOpen) {
  ScopedProgramLog log;
  testsupport::WriteFileBytes(log.FileName(), "old line\r\n");
  // Sharing for write lets the log open the same file for appending while this handle is open.
  TFile reader(log.FileName(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
               FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(reader.IsOpen());
  WriteLogLine("first", false);
  WriteLogLine("second %d", false, 2);
  EXPECT_EQ(log.Bytes(), "old line\r\nfirst\r\nsecond 2\r\n");
}

TEST(ProgramLog, FormatLongerThan1024CharactersIsCut) {
  ScopedProgramLog log;
  const std::string text(2000, 'a');
  WriteLogLine("%s%s", false, text.c_str(), "tail");
  // The limit covers the formatted text, here 2004 characters; the CR LF comes on top, so the file
  // has 1026 bytes.
  EXPECT_EQ(log.Bytes(), std::string(1024, 'a') + "\r\n");
  // A Cyrillic text is cut after 1024 letters: 1024 bytes in the file.
  ScopedProgramLog log2;
  std::string cyrillic;
  for (int i = 0; i < 1030; ++i) cyrillic += "я";
  WriteLogLine("%s", false, cyrillic.c_str());
  // 0xFF is this letter in Windows-1251. While both helpers live, the log writes to the file of
  // the later one.
  EXPECT_EQ(log2.Bytes(), std::string(1024, '\xFF') + "\r\n");
}

TEST(ProgramLog, MissingFolderOrNameHasNoEffect) {
  ScopedProgramLog log;
  const std::string folder = log.Dir().File("missing");
  ProgramLogFileName = folder + "/ormix.log";
  WriteLog("INFO\tlost");
  WriteLogLine("lost too", false);
  EXPECT_TRUE(testsupport::ReadFileBytes(folder + "/ormix.log").empty());
  EXPECT_NE(::access(folder.c_str(), F_OK), 0);
  ProgramLogFileName.clear();
  WriteLog("INFO\tlost as well");
  EXPECT_TRUE(log.Bytes().empty());
}

TEST(ProgramLog, FourThreadsWriteFourThousandWholeLines) {
  ScopedProgramLog log;
  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) WriteLog("INFO\tпоток %d, строка %d: состояние обмена", t, i);
    });
  }
  for (auto& th : threads) th.join();

  const std::string bytes = log.Bytes();
  // Every LF belongs to a CR LF, and the file ends with one.
  size_t crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_GT(i, 0u);
      ASSERT_EQ(bytes[i - 1], '\r');
      ++crlf;
    }
  }
  EXPECT_EQ(crlf, static_cast<size_t>(kThreads * kLines));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  const std::regex line_re(
      R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  INFO\tпоток (\d), строка (\d+): состояние обмена$)");
  // next[t] is the number thread t's next line must carry. A lost, doubled or swapped line breaks
  // the count, while lines of different threads may mix freely.
  std::vector<int> next(kThreads, 0);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_re)) << line;
    const int t = std::stoi(m[1]);
    // The pattern lets through digits up to 9, so the index is checked before it is used.
    ASSERT_LT(t, kThreads);
    // Each thread's lines come in the order it wrote them.
    ASSERT_EQ(std::stoi(m[2]), next[t]) << line;
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
