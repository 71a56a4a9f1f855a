// The heat meter windows that talk to a meter through the controller's line
// adapter (ТЭМ-106, МАГИКА and МАГИКА through a gateway, the older ТЭРМ-02
// window, SKU-02) keep the controller connection's retry question off while
// they are open: a block whose tries the silent controller used up fails
// quietly into the window's own report, and closing the window puts the
// question back as it was, on or off.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/magika_form.h"
#include "heat/ui/magika_gate_form.h"
#include "heat/ui/sku02_form.h"
#include "heat/ui/tem106_form.h"
#include "heat/ui/term02_forms.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kAdapterAddress = 5;

struct QuietWindow {
  const char* name;
  // Opens the window on the current connection.
  std::function<std::unique_ptr<QDialog>(const std::string& folder)> open;
  // One exchange with the meter, as the window's command or timer starts it.
  std::function<void(QDialog&)> exchange;
};

void PrintTo(const QuietWindow& window, std::ostream* out) { *out << window.name; }

const QuietWindow kQuietWindows[] = {
    {"Tem106",
     [](const std::string& folder) { return std::make_unique<TTem106Form>(nullptr, 7, folder, "5", kAdapterAddress); },
     [](QDialog& window) { static_cast<TTem106Form&>(window).mCur->trigger(); }},
    {"Magika", [](const std::string&) { return std::make_unique<TMagikaForm>(nullptr, kAdapterAddress); },
     [](QDialog& window) { static_cast<TMagikaWindow&>(window).CurrentToolButtonClick(); }},
    {"MagikaGate", [](const std::string&) { return std::make_unique<TMagikaGateForm>(nullptr, kAdapterAddress); },
     [](QDialog& window) { static_cast<TMagikaWindow&>(window).CurrentToolButtonClick(); }},
    {"Term02", [](const std::string&) { return std::make_unique<heat::TTerm02Form>(nullptr, "12", kAdapterAddress); },
     [](QDialog& window) {
       auto& term = static_cast<heat::TTerm02Form&>(window);
       term.Timer->stop();
       term.TimerTimer();
     }},
    {"Sku02", [](const std::string&) { return std::make_unique<TSKU02Form>(nullptr, "1", kAdapterAddress); },
     [](QDialog& window) {
       auto& sku = static_cast<TSKU02Form&>(window);
       sku.Timer1->stop();
       sku.Timer1Timer();
     }},
};

class HeatRetryQuestion : public testing::TestWithParam<QuietWindow> {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    saved_ini_ = ParamsIni;
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
    PositionFileName = dir_.File("position.ini");
    ASSERT_TRUE(site_.Ready());
    // A given-up byte costs this long; the controller's answers are in
    // memory and wait for no one.
    site_.connection->set_byte_answer_ms(200);
    saved_connection_ = CurrentConnection;
    CurrentConnection = site_.connection.get();
  }
  void TearDown() override {
    CurrentConnection = saved_connection_;
    ParamsIni = saved_ini_;
  }

  testsupport::ScopedDataFolder folders_;
  testsupport::TempDir dir_;
  linebus::MemorySite site_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_P(HeatRetryQuestion, IsOffWhileTheWindowIsOpenAndRestoredAfter) {
  const QuietWindow& kind = GetParam();
  for (const uint8_t before : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(before);
    testsupport::AskFlag ask(before);
    // No box is expected: the test's dialog handler fails on the question.
    testsupport::ScriptedDialogs dialogs;
    {
      std::unique_ptr<QDialog> window = kind.open(dir_.path());
      EXPECT_EQ(AskOnRetryExhausted, 0);
      // The controller leaves one block's ten tries unanswered.
      site_.controller.SetFault(sim::Fault::kNoReply, 10);
      site_.controller.ClearTranscript();
      kind.exchange(*window);
      EXPECT_FALSE(site_.controller.Transcript().empty()) << "the window exchanged nothing";
      EXPECT_EQ(AskOnRetryExhausted, 0);
    }
    EXPECT_TRUE(dialogs.Shown().empty()) << dialogs.Shown().front().text;
    EXPECT_EQ(AskOnRetryExhausted, before);
    site_.controller.SetFault(sim::Fault::kNone);
  }
}

// Two windows open at once (this one and the next of the list), closed in
// the order they opened or the other way round: the question stays off while
// either is open (a block that fails in the window still open asks nothing)
// and comes back as it was only when both have closed.
TEST_P(HeatRetryQuestion, StaysOffUntilTheLastOfTwoWindowsCloses) {
  const QuietWindow& first = GetParam();
  const size_t count = std::size(kQuietWindows);
  size_t index = 0;
  while (index < count && kQuietWindows[index].name != first.name) ++index;
  const QuietWindow& second = kQuietWindows[(index + 1) % count];
  for (const bool first_closes_first : {true, false}) {
    for (const uint8_t before : {uint8_t{1}, uint8_t{0}}) {
      SCOPED_TRACE(std::string(second.name) + (first_closes_first ? " closed last" : " closed first") +
                   ", question before " + std::to_string(before));
      testsupport::AskFlag ask(before);
      testsupport::ScriptedDialogs dialogs;
      std::unique_ptr<QDialog> a = first.open(dir_.path());
      std::unique_ptr<QDialog> b = second.open(dir_.path());
      EXPECT_EQ(AskOnRetryExhausted, 0);
      std::unique_ptr<QDialog>& closed = first_closes_first ? a : b;
      std::unique_ptr<QDialog>& open = first_closes_first ? b : a;
      closed.reset();
      EXPECT_EQ(AskOnRetryExhausted, 0) << "one window is still open";
      if (before) {
        // The controller leaves one block's ten tries unanswered.
        site_.controller.SetFault(sim::Fault::kNoReply, 10);
        site_.controller.ClearTranscript();
        (first_closes_first ? second : first).exchange(*open);
        EXPECT_FALSE(site_.controller.Transcript().empty()) << "the window exchanged nothing";
        EXPECT_TRUE(dialogs.Shown().empty()) << dialogs.Shown().front().text;
        site_.controller.SetFault(sim::Fault::kNone);
      }
      open.reset();
      EXPECT_EQ(AskOnRetryExhausted, before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, HeatRetryQuestion, testing::ValuesIn(kQuietWindows),
                         [](const testing::TestParamInfo<QuietWindow>& info) { return std::string(info.param.name); });

}  // namespace
