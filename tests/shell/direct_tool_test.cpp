// The field-instrument tools' sequence without windows: what runs in which
// order, the address question with its kept value, and the status line.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "shell/direct_tool.h"
#include "support/progress_recorder.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

class DirectToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override { ParamsIni = saved_; }

  // Steps that log what they are asked to do; `select_port` < 0 refuses.
  shell::DirectToolSteps Steps(int select_port) {
    shell::DirectToolSteps steps;
    steps.select = [this, select_port](int* port) {
      events_.push_back("select");
      if (select_port < 0) return false;
      *port = select_port;
      return true;
    };
    steps.show_window = [this](const std::string& address, uint8_t port) {
      const bool refused = refused_.count(address) != 0;
      events_.push_back((refused ? "refused " : "window ") + address + " " + std::to_string(port) + " status=" +
                        (recorder_.statuses.empty() ? "" : recorder_.statuses.back()));
      return !refused;
    };
    steps.disconnect = [this] { events_.push_back("disconnect"); };
    return steps;
  }

  static shell::DirectTool Sa94() {
    return {"Шестизначный номер SA-94/2M", 6, "SA94", "000000", "Работа с теплосчетчиком SA-94/2M..."};
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
  testsupport::ProgressRecorder recorder_;
  std::vector<std::string> events_;
  std::set<std::string> refused_;  // addresses the window refuses
};

TEST_F(DirectToolTest, NoPortChosenEndsTheTool) {
  testsupport::ScriptedDialogs dialogs;  // no box may come
  EXPECT_FALSE(shell::RunDirectTool(Sa94(), Steps(-1)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select"}));
  EXPECT_TRUE(recorder_.statuses.empty());
}

TEST_F(DirectToolTest, WithoutPromptTheWindowGetsThePortAndTheStatus) {
  const shell::DirectTool terminal{"", 0, "", "", "Работа с терминалом..."};
  EXPECT_TRUE(shell::RunDirectTool(terminal, Steps(7)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "window  7 status=Работа с терминалом...", "disconnect"}));
  EXPECT_EQ(recorder_.statuses, (std::vector<std::string>{"Работа с терминалом...", ""}))
      << "the status is emptied before the disconnect";
}

TEST_F(DirectToolTest, AddressQuestionIsPresetAndKept) {
  testsupport::ScriptedDialogs dialogs;
  // First use: the default; the typed address is kept under the key.
  dialogs.Expect("", IDOK, "123456");
  EXPECT_TRUE(shell::RunDirectTool(Sa94(), Steps(1)));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].kind, "input");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Шестизначный номер SA-94/2M");
  EXPECT_EQ(dialogs.Shown()[0].value, "000000");
  EXPECT_EQ(dialogs.Shown()[0].max_length, 6);
  EXPECT_EQ(ParamsIni->ReadString("DATA", "SA94", ""), "123456");
  EXPECT_EQ(events_[1], "window 123456 1 status=Работа с теплосчетчиком SA-94/2M...");

  // Next use: the kept address.
  events_.clear();
  dialogs.Expect("", IDOK, "654321");
  EXPECT_TRUE(shell::RunDirectTool(Sa94(), Steps(3)));
  EXPECT_EQ(dialogs.Shown()[1].value, "123456");
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "window 654321 3 status=Работа с теплосчетчиком SA-94/2M...",
                                               "disconnect"}));
}

TEST_F(DirectToolTest, CancelledQuestionDisconnectsAndKeepsTheOldAddress) {
  ParamsIni->WriteString("DATA", "SA94", "111111");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDCANCEL, "999999");
  EXPECT_FALSE(shell::RunDirectTool(Sa94(), Steps(2)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "disconnect"}));
  EXPECT_EQ(ParamsIni->ReadString("DATA", "SA94", ""), "111111");
  EXPECT_TRUE(recorder_.statuses.empty());
}

// An address the window refuses is asked again on the port already chosen,
// with the text as typed, until a window opens or the question is
// cancelled; the port is given up only at the end.
TEST_F(DirectToolTest, ARefusedAddressIsAskedAgainOnTheSamePort) {
  refused_ = {"12x", "300"};
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "12x");
  dialogs.Expect("", IDOK, "300");
  dialogs.Expect("", IDOK, "17");
  EXPECT_TRUE(shell::RunDirectTool(Sa94(), Steps(4)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "refused 12x 4 status=Работа с теплосчетчиком SA-94/2M...",
                                               "refused 300 4 status=Работа с теплосчетчиком SA-94/2M...",
                                               "window 17 4 status=Работа с теплосчетчиком SA-94/2M...",
                                               "disconnect"}));
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[1].value, "12x");  // the refused text, to mend
  EXPECT_EQ(dialogs.Shown()[2].value, "300");

  // Cancelled after a refusal: the port is given up, nothing more is shown.
  events_.clear();
  dialogs.Expect("", IDOK, "300");
  dialogs.Expect("", IDCANCEL, "300");
  EXPECT_FALSE(shell::RunDirectTool(Sa94(), Steps(4)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "refused 300 4 status=Работа с теплосчетчиком SA-94/2M...",
                                               "disconnect"}));

  // An address given on the command line is not asked: a refusal ends.
  events_.clear();
  shell::DirectTool given = Sa94();
  given.address_given = true;
  given.given_address = "300";
  EXPECT_TRUE(shell::RunDirectTool(given, Steps(4)));
  EXPECT_EQ(events_, (std::vector<std::string>{"select", "refused 300 4 status=Работа с теплосчетчиком SA-94/2M...",
                                               "disconnect"}));
}

}  // namespace
