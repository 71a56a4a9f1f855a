// The stand window's heard-meters list and the meters dragged between it
// and the ramp grids with the mouse.

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QImage>
#include <QListWidget>
#include <QMenuBar>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasstand/ui/stand_dialogs.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/kaprium_poverka.h"
#include "radio/packet_fanout.h"
#include "radio/task_queue.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using namespace gasstand_ui;

// Packs a serial as the tests expect it: 10 in the high 16 bits, the number in the low 16, so S(1)
// is shown as "10-00001". The number must stay at or below 65535, or its upper bits would mix into
// the 10.
uint32_t S(int number) { return 10u << 16 | static_cast<uint32_t>(number); }

// Gives each test a fresh stand window over a temporary folder. The window's surroundings are
// process-wide globals, so SetUp saves and redirects them and TearDown puts them back. Tests act
// through the window's handlers or through sent Qt events, then read the places, the records and
// the widgets.
class MeterList : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    // The emptiness check has to come first, because back() on an empty string is undefined. The
    // slash lets a file name be appended directly to the folder.
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    // ShiftState is a global that outlives a test, so a Ctrl bit left over from an earlier one is
    // cleared here.
    ShiftState = 0;
    window_ = std::make_unique<TIrbasStend>(nullptr);
    // The unique_ptr owns the window. With delete-on-close left on, a close would free it and the
    // later reset would free it again.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->resize(1400, 900);
    window_->show();
    // The list and run commands look at which page is shown, so each test starts with ramp 1 in
    // front.
    window_->PageControl1->setCurrentWidget(window_->TabSheetRampa1);
  }
  // The window goes first, while ParamsIni and ProgramFolder still refer to this test's file and
  // folder. The globals are restored before the fixture's members are destroyed, so ParamsIni is
  // not left pointing at a freed ini object.
  void TearDown() override {
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // Returns the serials of the ramp's eight places in order, with 0 for an empty place. Ramps
  // count from 1, places from 0.
  std::vector<uint32_t> Ramp(int ramp) const {
    std::vector<uint32_t> serials;
    for (int n = 0; n < 8; ++n) serials.push_back(window_->Places().Place(ramp, n).Serial);
    return serials;
  }
  // Imitates a meter heard on the air by publishing a packet with the serial in bytes 2 to 4,
  // lowest byte first. S(300) is 0x0A012C and goes out as 2C 01 0A. Just 24 bits are carried, so
  // the part above the number must fit one byte.
  void Hear(uint32_t serial) {
    BUFFER_PACKET b;
    b.Packet[0] = 26;
    b.Packet[1] = 'g';
    b.Packet[2] = static_cast<uint8_t>(serial);
    b.Packet[3] = static_cast<uint8_t>(serial >> 8);
    b.Packet[4] = static_cast<uint8_t>(serial >> 16);
    b.Packet[5] = 20;
    b.Packet[20] = 21;
    // Callers then pump events until LabelQCnt shows the expected count, since the list is not to
    // be read straight after publishing.
    radio::ReceivedPacketFanOut().Publish(b);
  }
  // Gives the screen point at the middle of the row's first cell. For a row that does not exist,
  // visualRect is empty and the point falls on the viewport's top left corner, which still lies on
  // that grid.
  static QPoint RowPoint(QTableWidget* grid, int row) {
    return grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(row, 0)).center());
  }
  // A left press on a row, a move beyond the drag distance and the release
  // at a point of the screen: all delivered to the pressed list, as while
  // the mouse is grabbed.
  static void Drag(QTableWidget* from, int row, const QPoint& to) {
    // An item view gets its mouse events through its viewport, so the events go there and not to
    // the grid itself.
    QWidget* v = from->viewport();
    const QPoint start = RowPoint(from, row);
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
      // The local position may lie far outside the pressed grid. The global position is what
      // identifies a drop on another widget.
      QMouseEvent e(type, QPointF(v->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(v, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // By Qt's convention a move names no causing button and reports the left one as held; the
    // release below is the reverse, with the left button as cause and none held.
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  // Declared first and therefore destroyed last, so the folder outlasts the ini object whose file
  // lies in it.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
};

TEST_F(MeterList, DraggingWithinRampOneAndFromTheList) {
  TIrbasStend& w = *window_;
  const uint32_t A = S(1), B = S(2), C = S(3), D = S(4);
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(w.Places().AssignPlace(1, std::vector<uint32_t>{A, B, C, D}[n], n));
  Drag(w.StringGrid1, 0, RowPoint(w.StringGrid1, 2));
  // The drop inserts and does not swap: A leaves place 0, B and C move up by one, and A lands in
  // place 2 while D stays put.
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{B, C, A, D, 0, 0, 0, 0}));
  EXPECT_EQ(w.StringGrid1->currentRow(), 2);
  // Cell takes the column before the row: column 1 of row 2 is the serial of A in its new place.
  EXPECT_EQ(w.Cell(gasstand::StandGrid::Ramp1, 1, 2), "10-00001");

  // Off the ramp onto the heard list.
  Drag(w.StringGrid1, 3, RowPoint(w.StringGridCnt, 0));
  // Leaving the ramp empties place 3 and moves no other meter.
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{B, C, A, 0, 0, 0, 0, 0}));

  // From the list onto row 0 of a full ramp: place 8 leaves.
  for (int n = 3; n < 8; ++n) ASSERT_TRUE(w.Places().AssignPlace(1, S(10 + n), n));
  Hear(S(50));
  // Waiting for exactly 1 also shows that D, dropped on the list just before, was not added to it
  // as a heard meter.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "1"; }));
  Drag(w.StringGridCnt, 0, RowPoint(w.StringGrid1, 0));
  // Places 3 to 7 held S(13) to S(17). Inserting S(50) at the top pushes each meter down by one,
  // so S(17) falls off the end.
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(50), B, C, A, S(13), S(14), S(15), S(16)}));
  EXPECT_FALSE(testsupport::Screenshot(w, "gasstand_stand_meter_list").empty());

  // A press that does not move is no drag; a running ramp keeps its meters.
  const auto before = Ramp(1);
  Drag(w.StringGrid1, 0, RowPoint(w.StringGrid1, 0));
  // A disabled clear button is how these tests put the ramp into its running state; both a move
  // within the ramp and a drag off it must then be refused.
  w.ButtonClearRampa1->setEnabled(false);
  Drag(w.StringGrid1, 0, RowPoint(w.StringGrid1, 5));
  Drag(w.StringGrid1, 0, RowPoint(w.StringGridCnt, 0));
  EXPECT_EQ(Ramp(1), before);
}

TEST_F(MeterList, ListCommandsFillTheShownRamp) {
  TIrbasStend& w = *window_;
  // Heard out of order on purpose: the sorted list holds 3, 5, 7, which makes row 1 the meter
  // S(5).
  for (int n : {7, 3, 5}) Hear(S(n));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "3"; }));
  ASSERT_TRUE(w.Places().AssignPlace(1, S(9), 0));
  w.StringGridCnt->setCurrentCell(1, 0);  // 10-00005 (the list is sorted)
  w.StringGridCntDblClick();
  w.StringGridCntDblClick();  // already on the ramp: once only
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(9), S(5), 0, 0, 0, 0, 0, 0}));
  // The ramp's current row follows the meter just added, here to the first free place after S(9).
  EXPECT_EQ(w.StringGrid1->currentRow(), 1);
  w.pmAddAllClick();
  // Adding the whole list fills the free places in list order and skips S(5), which is already
  // there, so S(3) and S(7) follow.
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(9), S(5), S(3), S(7), 0, 0, 0, 0}));

  // Ramp 2 changes only while its page is shown.
  w.pmAddAllClick();
  EXPECT_EQ(Ramp(2), std::vector<uint32_t>(8, 0));
  w.PageControl1->setCurrentWidget(w.TabSheetRampa2);
  w.EditFrom->setText("10-00100");
  w.SpeedButtonAll->click();
  // The places are filled with eight consecutive serials counted up from the typed one. None of
  // them has been heard, so this command does not depend on the list.
  EXPECT_EQ(Ramp(2), (std::vector<uint32_t>{S(100), S(101), S(102), S(103), S(104), S(105), S(106), S(107)}));
  EXPECT_EQ(Ramp(1)[0], S(9)) << "ramp 1 untouched";
}

TEST_F(MeterList, TheShownRangeRemovesOnlyForARealRange) {
  TIrbasStend& w = *window_;
  for (int n : {1, 2, 300}) Hear(S(n));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "3"; }));
  // From above to: an empty range, nothing leaves.
  w.EditFrom->setText("11-00");
  w.EditTo->setText("10-99");
  w.EditFromExit();
  EXPECT_EQ(w.LabelQCnt->text().toStdString(), "3");
  w.EditFrom->setText("10-00002");
  w.EditTo->setText("10-00300");
  // Leaving the edit applies the range. Both bounds belong to it: 2 and 300 stay and 1 goes, which
  // leaves two meters.
  w.EditFromExit();
  EXPECT_EQ(w.LabelQCnt->text().toStdString(), "2");
  EXPECT_EQ(gasstand::FindMeterRecord(w.Table(), S(1)), -1);
  // item() returns null for a cell that was never filled, so this stops the test before the next
  // line dereferences it.
  ASSERT_NE(w.StringGridCnt->item(0, 0), nullptr);
  EXPECT_EQ(w.StringGridCnt->item(0, 0)->text().toStdString(), "10-00002");
}

TEST_F(MeterList, ASlipInTheShownRangeRemovesHidesAndPlacesNothing) {
  TIrbasStend& w = *window_;
  testsupport::ScriptedDialogs dialogs;
  for (int n : {1, 2, 300}) Hear(S(n));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "3"; }));
  // As its leading digits "10-2x" would be 10-00002 and remove 10-00300.
  w.EditFrom->setText("10-00001");
  w.EditTo->setText("10-2x");
  // The box has to be scripted before the action that raises it, as EditFromExit shows it during
  // the call.
  dialogs.Expect("Показать до\nНеверный номер радиоблока: 10-2x\n", IDOK);
  w.EditFromExit();
  EXPECT_EQ(w.LabelQCnt->text().toStdString(), "3");
  EXPECT_GE(gasstand::FindMeterRecord(w.Table(), S(300)), 0);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  // The range before (10-01..13-00) still shows a meter heard afterwards.
  Hear(S(500));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "4"; }));
  // Shown() keeps growing over the whole test, so an unchanged 1 means the packet raised no second
  // box, though the slip is still in the edit.
  EXPECT_EQ(dialogs.Shown().size(), 1u) << "a packet reads the range without a box";

  // "Добавить подряд" with a slip in "от" leaves the ramp as it was.
  w.EditTo->setText("10-00400");
  // With the upper bound valid again, the slip in the lower one is the sole cause of the refusal
  // below.
  w.EditFrom->setText("10-1x");
  dialogs.Expect("Показать от\nНеверный номер радиоблока: 10-1x\n", IDOK);
  w.SpeedButtonAll->click();
  EXPECT_EQ(Ramp(1), std::vector<uint32_t>(8, 0));
  EXPECT_EQ(dialogs.Shown().size(), 2u);
}

TEST_F(MeterList, AmbientArrowsStepTheTypedValues) {
  TIrbasStend& w = *window_;
  auto trigger = [&](QLineEdit* edit, const char* name) {
    QAction* action = edit->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  };
  // The expected texts are built with the system's separator, so the test passes whether the
  // machine writes 20,3 or 20.3.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  w.EditTemperature->setText("20");
  for (int i = 0; i < 3; ++i) trigger(w.EditTemperature, "UpDownTokrUp");
  EXPECT_EQ(w.EditTemperature->text().toStdString(), "20" + sep + "3");
  // Three steps of 0.1 do not add up exactly in binary floating point, hence the tolerance.
  EXPECT_NEAR(w.Store().settings.Temperature, 20.3, 1e-9);
  w.EditPressure->setText("750,4");
  trigger(w.EditPressure, "UpDownPokrDown");
  // The pressure steps by a whole unit and keeps its decimals: 750.4 becomes 749.4.
  EXPECT_EQ(w.EditPressure->text().toStdString(), "749" + sep + "4");
  // A refused text: the step starts from the value kept before.
  w.EditPressIzb->setText("abc");
  // Read after the refused text is set and before the arrow, so it is the kept value that the step
  // must start from.
  const double before = w.Store().settings.PressureIzb;
  trigger(w.EditPressIzb, "UpDownPizbUp");
  EXPECT_NEAR(w.Store().settings.PressureIzb, before + 1, 1e-9);
}

TEST_F(MeterList, TheReminderBlinksUntilTheAmbientTemperatureIsTouched) {
  TIrbasStend& w = *window_;
  auto trigger = [](QLineEdit* edit, const char* name) {
    if (QAction* action = edit->findChild<QAction*>(name)) action->trigger();
  };
  ASSERT_EQ(w.LabelUserData->text().toStdString(), "Задайте !");
  // Each row: what the operator does, and whether that acknowledges.
  const struct {
    const char* what;
    std::function<void()> act;
    bool acknowledges;
  } cases[] = {
      {"pressure arrows", [&] { trigger(w.EditPressure, "UpDownPokrUp"); }, false},
      {"excess pressure arrows", [&] { trigger(w.EditPressIzb, "UpDownPizbDown"); }, false},
      {"temperature arrows", [&] { trigger(w.EditTemperature, "UpDownTokrUp"); }, true},
      {"entering the temperature",
       [&] {
         QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
         QApplication::sendEvent(w.EditTemperature, &focus);
       },
       true},
      {"a click on the reminder",
       [&] {
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(w.LabelUserData->mapToGlobal(QPoint(2, 2))),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w.LabelUserData, &press);
       },
       true},
  };
  // The two rows that do not acknowledge come first, so the label is checked as still shown before
  // any row has hidden it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, or an acknowledgement from the row before would carry over.
    w.reminder_acknowledged = false;
    w.BlinkReminder();
    const QString first = w.LabelUserData->styleSheet();
    w.BlinkReminder();
    // Two calls in a row must give different styles; comparing them avoids tying the test to
    // particular colours.
    EXPECT_NE(w.LabelUserData->styleSheet(), first) << "it blinks";
    c.act();
    // The action sets the flag, and the label's visibility is checked after one more blink, as the
    // timer would give it.
    w.BlinkReminder();
    EXPECT_EQ(w.reminder_acknowledged, c.acknowledges);
    EXPECT_EQ(w.LabelUserData->isHidden(), c.acknowledges);
  }
}

TEST_F(MeterList, MeterTypeOperatorKeyFobTargetAndCompensationButton) {
  TIrbasStend& w = *window_;
  // Leaving the meter type edit keeps its first 63 characters.
  w.EditType->setText(QString(70, QChar(0x0416)));
  emit w.EditType->editingFinished();
  // The limit counts characters and not bytes: these Cyrillic letters take two bytes each in
  // UTF-8, so the 63 kept letters are 126 bytes.
  EXPECT_EQ(QString::fromStdString(w.Store().settings.GetMeterType()), QString(63, QChar(0x0416)));

  // A right press on a start or stop button makes it the key-fob target.
  ASSERT_TRUE(w.Places().AssignPlace(1, 10u << 16 | 1, 0));
  ASSERT_TRUE(w.Places().AssignPlace(2, 10u << 16 | 2, 0));
  // Ramp 2 comes before ramp 1 so that the target has to change on each pass; a fixed default
  // could not satisfy both.
  for (QPushButton* button : {w.ButtonStartRampa2, w.ButtonStartRampa1}) {
    // Qt does not handle a context menu event on a disabled widget, so a disabled button would
    // make the check below meaningless.
    ASSERT_TRUE(button->isEnabled());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(button, &menu);
    EXPECT_EQ(w.KeyFobTarget, button) << button->objectName().toStdString();
  }

  // "&Оператор...": the chosen operator; a cancel keeps the one before and
  // leaves the window open.
  ini_->WriteString("Kaprium", "Operator0", "Иванов");
  ini_->WriteString("Kaprium", "Operator1", "Петров");
  ini_->WriteString("Kaprium", "Operator2", "");
  int pick = 1;
  // The runner stands in for showing a dialog modally and supplies its result. It reads pick by
  // reference, so the later change to -1 turns the next run into a cancel, and it must be replaced
  // before pick goes out of scope.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* choose = dynamic_cast<TSelOperator*>(&dialog);
    if (!choose || pick < 0) return kModalCancel;
    choose->ListBox1->setCurrentRow(pick);
    return kModalOk;
  });
  QAction* item = w.findChild<QAction*>("mSelOperator");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "&Оператор...");
  item->trigger();
  EXPECT_EQ(w.Store().settings.GetOperator(), "Петров");
  pick = -1;
  item->trigger();
  EXPECT_EQ(w.Store().settings.GetOperator(), "Петров");
  EXPECT_TRUE(w.isVisible());
  foundation::SetModalRunner(previous);

  // The button "Компенсация атм.давления" opens the compensation window.
  w.SpeedButtonCompensation->click();
  ASSERT_NE(KapriumPoverka, nullptr);
  EXPECT_FALSE(KapriumPoverka->Model().PlaceErrors());
  KapriumPoverka->close();
  QApplication::processEvents();
}

TEST_F(MeterList, TheMessageListCopiesEveryLine) {
  TIrbasStend& w = *window_;
  // Removes lines the window may have logged while starting, so the copied text can be compared
  // whole.
  w.ListBoxDebug->clear();
  w.DebugLine("10:00:01 Старт");
  w.DebugLine("10:00:02 Qmax");
  QAction* copy = w.ListBoxDebug->findChild<QAction*>("pmDebugCopy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text().toStdString(), "Копировать");
  copy->trigger();
  // Every line ends with CR LF, the last one included.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "10:00:01 Старт\r\n10:00:02 Qmax\r\n");
}

TEST_F(MeterList, RunMetersSwitchedOffOnlyOnTheTestedRampsPage) {
  TIrbasStend& w = *window_;
  ASSERT_TRUE(w.Run().ramp1);
  w.StringGrid1->setCurrentCell(3, 1);
  w.pmOff1Click();
  // The command acts on the grid's current row, set to 3 above, through the run's own meter
  // entries.
  EXPECT_EQ(w.Places().Run(3).SwitchedOff, 1);
  w.PageControl1->setCurrentWidget(w.TabSheetRampa2);
  w.pmOn1Click();
  EXPECT_EQ(w.Places().Run(3).SwitchedOff, 1) << "not the tested ramp's page";
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  w.pmOn1Click();
  EXPECT_EQ(w.Places().Run(3).SwitchedOff, 0);
}

TEST_F(MeterList, CtrlDoubleClickAndAddMeterTakeATypedSerial) {
  TIrbasStend& w = *window_;
  std::string corr_caption;
  std::string year = "12", number = "345";
  // Answers the serial dialog with the current year and number, held by reference so that later
  // steps can retype them. A correction dialog has its caption noted and is cancelled, as is any
  // other dialog.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    if (auto* id = dynamic_cast<TFormBlockId*>(&dialog)) {
      id->EditYear->setText(QString::fromStdString(year));
      id->EditNum->setText(QString::fromStdString(number));
      return kModalOk;
    }
    if (auto* cor = dynamic_cast<TFGazCor*>(&dialog)) corr_caption = cor->windowTitle().toStdString();
    return kModalCancel;
  });
  const uint32_t typed = 12u << 16 | 345u;
  ASSERT_TRUE(w.Places().AssignPlace(1, S(1), 2));
  // Without Ctrl a double-click changes nothing.
  ShiftState = 0;
  // The signal carries row, then column: this is the serial column of place 2.
  emit w.StringGrid1->cellDoubleClicked(2, 1);
  EXPECT_EQ(w.Places().Place(1, 2).Serial, S(1));
  ShiftState = kCtrlBit;
  emit w.StringGrid1->cellDoubleClicked(2, 1);
  EXPECT_EQ(ShiftState, 0) << "the keyboard state is cleared";
  EXPECT_EQ(w.Places().Place(1, 2).Serial, typed);
  // Column 4: the flow-correction dialog of the row's meter.
  w.RampGridCtrlDblClick(1, 2, 4);
  // The caption writes the number without leading zeros, unlike the grids, which pad it to five
  // digits.
  EXPECT_EQ(corr_caption, "Коррекция счётчика 12-345");
  corr_caption.clear();
  w.RampGridCtrlDblClick(1, 5, 4);  // no meter on the row
  EXPECT_TRUE(corr_caption.empty());

  // "Добавить счётчик" onto the current row; a running ramp keeps its place.
  w.StringGrid1->setCurrentCell(4, 1);
  number = "346";
  w.pmAddCntClick();
  EXPECT_EQ(w.Places().Place(1, 4).Serial, typed + 1);
  w.ButtonClearRampa1->setEnabled(false);
  number = "347";
  w.pmAddCntClick();
  w.RampGridCtrlDblClick(1, 2, 1);
  // Both ways of typing a serial are refused while the clear button is disabled: 347 reaches
  // neither place 4 nor place 2.
  EXPECT_EQ(w.Places().Place(1, 4).Serial, typed + 1);
  EXPECT_EQ(w.Places().Place(1, 2).Serial, typed);
  w.ButtonClearRampa1->setEnabled(true);

  // A number beyond its field is refused with its range: nothing placed.
  testsupport::ScriptedDialogs boxes;
  // 70000 does not fit the 16-bit number. Packed unchecked, its top bit would spill into the year
  // and give 13-4464.
  boxes.Expect("65535", IDOK);
  number = "70000";
  w.StringGrid1->setCurrentCell(6, 1);
  w.pmAddCntClick();
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(w.Places().Place(1, 6).Serial, 0u);
  foundation::SetModalRunner(previous);
}

TEST_F(MeterList, SerialChangeIsSentOnlyThroughAnOpenRadioBlockWindow) {
  radio::RadioTaskQueue queue;
  bool open = false;
  window_.reset();
  StandOptions options;
  // The window asks for the queue through this function, and open is captured by reference, so the
  // same window sees the radio block window open later.
  options.tasks = [&]() -> radio::RadioTaskQueue* { return open ? &queue : nullptr; };
  window_ = std::make_unique<TIrbasStend>(nullptr, std::string(), options);
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->show();
  TIrbasStend& w = *window_;
  Hear(S(5));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "1"; }));
  w.StringGridCnt->setCurrentCell(0, 0);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Введите новый номер...", IDOK, "10-00099");
    w.mChangeSerNumClick();  // the radio block window is closed
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].value, "10-00005") << "the old serial offered";
  }
  // Zero means no change is pending: with no queue to send through, the typed serial must not be
  // recorded either.
  EXPECT_EQ(w.Table().Records[0].ReplacementSerial, 0u);
  open = true;
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Введите новый номер...", IDOK, "10-70000");
    boxes.Expect("65535", IDOK);
    w.mChangeSerNumClick();  // beyond the number's field: refused, nothing sent
  }
  EXPECT_EQ(queue.Count(), 0);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Введите новый номер...", IDOK, "10-00005");
    w.mChangeSerNumClick();  // the same serial: nothing to change
  }
  // Checked separately from the refusal above, so a task queued by either case is caught at its
  // own step.
  EXPECT_EQ(queue.Count(), 0);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Введите новый номер...", IDOK, "10-00099");
    w.mChangeSerNumClick();
  }
  EXPECT_EQ(queue.Count(), 1);
  // The new serial is kept beside the old one in the record, and this pending state is what the
  // clock in the row marks.
  EXPECT_EQ(w.Table().Records[0].ReplacementSerial, S(99));
  // The row carries the clock at its top left corner while the change is on its way.
  w.StringGridCnt->viewport()->update();
  QApplication::processEvents();
  const QImage image = w.StringGridCnt->viewport()->grab().toImage();
  const QRect cell = w.StringGridCnt->visualRect(w.StringGridCnt->model()->index(0, 0));
  auto black_at = [&](int y) {
    // Any of three neighbouring pixels may be pure black, which tolerates a small shift of the
    // drawn hand; coordinates count from one pixel inside the cell.
    for (int x = 6; x <= 8; ++x)
      if (image.pixelColor(cell.left() + 1 + x, cell.top() + 1 + y) == QColor(Qt::black)) return true;
    return false;
  };
  EXPECT_TRUE(black_at(5)) << "the clock's hand";
  EXPECT_FALSE(testsupport::Screenshot(w, "gasstand_stand_heard_clock").empty());
}

}  // namespace
