// The UV700 board window on a raw serial line to the simulated board: the
// first read fills the six frames and the fault picture with its alarm
// texts, a lamp press toggles its bit, a silent board stops the reads with
// its box, and a node above 99 is refused; the window's picture is kept.

#include "lines/ui/uv700_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/qt_text.h"
#include "sim/uv700_board_sim.h"
#include "support/ask_flag.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"

namespace {

constexpr int kUv700WindowCom = 66;

class Uv700Window : public testsupport::BoardWindowTest<sim::Uv700BoardSim, kUv700WindowCom> {
 protected:

  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(Uv700Window, ReadsTheFramesAndShowsTheFaultPicture) {
  sim_.registers[226] = 0x0102;
  sim_.registers[227] = 0x0020;
  sim_.registers[229] = 3;
  lines::TFUV700 window(nullptr, "", kUv700WindowCom);
  window.show();
  EXPECT_EQ(window.picture_index(), 0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.board().read_count() >= 1; }));
  window.ShowPicture();
  EXPECT_EQ(window.Frames[0]->Value(), 0x0102);
  EXPECT_EQ(window.picture_index(), 6);
  EXPECT_NE(window.picture_hint().find(lines::Uv700AlarmText(1)), std::string::npos);
  EXPECT_EQ(lines::PaintedColour(window.Frames[0]->Led(8)), lines::Colour::kLime);
  // The first panel counts the reads, the second has the last result.
  EXPECT_EQ(window.PanelText(0), "Прочитано: " + std::to_string(window.board().read_count()));
  EXPECT_EQ(window.PanelText(1), "Данные получены...");
  testsupport::Screenshot(window, "uv700_board_window");
  // A press on a lamp toggles its bit until the next read.
  window.PollTimer()->stop();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window.Frames[1]->Led(0), &press);
  EXPECT_EQ(window.Frames[1]->Value(), 0x0021);
  window.close();
}

TEST_F(Uv700Window, ASilentBoardStopsTheReadsWithItsBox) {
  sim_.fault = sim::Uv700BoardSim::Fault::kSilent;
  dialogs_.Expect("Плата UV700 не отвечает...", IDOK);
  lines::TFUV700 window(nullptr, "", kUv700WindowCom);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !window.PollTimer()->isActive(); }));
  EXPECT_EQ(window.PanelText(1), "Плата UV700 не отвечает...");
  window.ShowPicture();
  EXPECT_EQ(window.picture_index(), 7);
  window.close();
}

TEST_F(Uv700Window, ANodeAboveNinetyNineIsRefused) {
  lines::TFUV700 window(nullptr, "", kUv700WindowCom);
  window.PollTimer()->stop();
  window.board().node = 7;
  // 100 does not fit the frame's two digits; "abc" is not read as node 0,
  // nor "7x" as 7.
  for (const char* typed : {"100", "abc", "7x", "-1", ""}) {
    dialogs_.Expect("", IDOK, typed);
    dialogs_.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 99", IDOK);
    window.AskNode();
    EXPECT_EQ(window.board().node, 7) << typed;
  }
  dialogs_.Expect("", IDOK, "12");
  window.AskNode();
  EXPECT_EQ(window.board().node, 12);
  window.close();
}

// The answer time-out and the repeat interval are whole numbers of
// milliseconds: other text is refused with the range and the setting
// stays ("1,5" is not one millisecond, "abc" not the default).
TEST_F(Uv700Window, TimeOutAndRepeatIntervalRefuseOtherText) {
  lines::TFUV700 window(nullptr, "", kUv700WindowCom);
  window.PollTimer()->stop();
  window.board().timeout_ms = 700;
  for (const char* typed : {"1,5", "abc", "700000"}) {
    dialogs_.Expect("", IDOK, typed);
    dialogs_.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 600000", IDOK);
    window.AskTimeOut();
    EXPECT_EQ(window.board().timeout_ms, 700) << typed;
  }
  dialogs_.Expect("", IDOK, "0");
  window.AskTimeOut();
  EXPECT_EQ(window.board().timeout_ms, 1000);
  dialogs_.Expect("", IDOK, "2500");
  window.AskTimeOut();
  EXPECT_EQ(window.board().timeout_ms, 2500);

  EXPECT_EQ(window.auto_time_ms(), 200);
  window.EditAutoTime->setText("2 с");
  dialogs_.Expect("Значение «2 с» не принято: введите число от 0 до 600000", IDOK);
  emit window.EditAutoTime->editingFinished();
  EXPECT_EQ(window.auto_time_ms(), 200);
  EXPECT_EQ(window.EditAutoTime->text().toStdString(), "200");
  window.EditAutoTime->setText("50");
  emit window.EditAutoTime->editingFinished();
  EXPECT_EQ(window.auto_time_ms(), 50);
  window.close();
}

// The stored answer time-out comes back within what the window's own box
// lets through (up to 10 minutes); a value that is no number is the
// default.
TEST_F(Uv700Window, AStoredTimeOutOpensWithinItsRange) {
  TFastIniFile ini(folder_.File("params.ini"));
  testsupport::Setting<TFastIniFile*> params(ParamsIni, &ini);
  for (const auto& c : testsupport::StoredTimeoutCases(1000, 1, lines::kUv700MaxTimeOutMs, 2500)) {
    testsupport::StoreTimeout(ini, "FUV700", "TimeOut", c);
    lines::TFUV700 window(nullptr, "", kUv700WindowCom);
    window.PollTimer()->stop();
    EXPECT_EQ(window.board().timeout_ms, c.expected) << testsupport::Describe(c);
  }
}

}  // namespace
