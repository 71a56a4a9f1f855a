// "Расположение радиоустройств" and the position settings dialogs: the
// receivers and devices placed from the packets heard, the estimation of
// the 2-s tick, what the window keeps in the settings file, the ".tdve"
// calibration files of both settings dialogs, and the refusal of a typed
// number that is not one.

#include "radionet/positions/ui/radio_pos_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QAction>
#include <QTableWidget>

#include <fstream>
#include <sstream>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "radionet/positions/calibration_file.h"
#include "radionet/positions/ui/position_dialogs.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace radionet_positions;
using radionet_positions_ui::TBrPoSet;
using radionet_positions_ui::TFAddTdve;
using radionet_positions_ui::TRadioPosSet;

// Stands in for the program around the window. A test fills heard before the picker opens, and
// reads shortcuts and closed afterwards to see what the window asked for.
class FakePositionsBench final : public PositionsWorkbench {
 public:
  std::vector<TTDVE> HeardReceivers() const override { return heard; }
  std::vector<std::string> SiteNames() const override { return {"Дом 1"}; }
  bool CreateObjectShortcut(const std::string& caption, const std::string& extra) override {
    // Both arguments go into one string, so one comparison checks them together; a leading blank
    // in extra stays visible after the bar.
    shortcuts.push_back(caption + "|" + extra);
    return true;
  }
  void RadioPosClosed() override { ++closed; }
  std::vector<TTDVE> heard;
  std::vector<std::string> shortcuts;
  int closed = 0;
};

// Source 0 goes with the single site name of the fake bench: address 4 is therefore listed as "Дом
// 1$4".
TTDVE PosReceiverInfo(uint8_t address) {
  TTDVE info;
  info.Source = 0;
  info.Address = address;
  return info;
}

// The id is spread over the packet's low byte first: 210 + 4 * 256 = 1234, with 15 in the high
// word, which the window shows as "15-1234". Level is set last because the assignment of Info
// replaces the whole structure.
BUFFER_PACKET PosFobPacket(uint8_t address, uint8_t level) {
  BUFFER_PACKET p;
  const uint8_t bytes[10] = {10, '8', 210, 4, 15, 0, 5, 5, 5, 0};
  p.SetPacket(bytes);
  p.Info = PosReceiverInfo(address);
  p.Info.Level = level;
  return p;
}

// Plays the engineer's part in the next modal dialog.
class PosModal {
 public:
  // Keeps the runner that was installed before and puts it back in the destructor, so the object
  // must live until the call that opens the dialog has returned.
  explicit PosModal(std::function<int(QDialog&)> play) { previous_ = foundation::SetModalRunner(std::move(play)); }
  ~PosModal() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

// Returns the dialog's own result after accept(), so the caller sees what a dialog closed by hand
// would have given it.
int AcceptDialog(QDialog& dialog) {
  dialog.accept();
  return dialog.result();
}

// One pass through the window's life: place receivers, take packets, put the fob on the plan,
// estimate, close, open again. The steps depend on each other, and the second window reads what
// the first one left in the same ini object and folder.
TEST(RadioPosForm, DevicesHeardArePlacedAndEstimatedAndTheWindowKeepsThem) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FakePositionsBench bench;
  bench.heard = {PosReceiverInfo(3), PosReceiverInfo(4)};
  // The window is deleted through the event loop after close(), so nothing here deletes it; the
  // QPointer turns null when that has happened.
  QPointer<TRadioPos> window = new TRadioPos(nullptr, bench, &ini, dir.path());
  ASSERT_EQ(RadioPos, window.data());
  window->resize(900, 640);
  window->show();
  EXPECT_EQ(window->windowTitle().toStdString(), "Расположение радиоустройств");

  // Both receivers through "Добавить блок ТДВ-Э на карту", placed at the
  // mouse; the second try with the same receiver adds nothing.
  window->settings.scale = 0.05f;
  window->settings.cell = 0.5f;
  const auto add_receiver = [&](int index, int x, int y) {
    // The mouse position must be set before the click handler runs, because the new receiver takes
    // its place from it.
    window->SetMousePosition(x, y);
    PosModal pick([index](QDialog& d) {
      // The cast to a reference throws if some other dialog opens, so a wrong dialog can't pass
      // unnoticed.
      auto& add = dynamic_cast<TFAddTdve&>(d);
      // Still two on the second and third call: receivers already on the plan stay in the list,
      // and a repeated one is turned down after the choice.
      EXPECT_EQ(add.ListBox1->count(), 2);
      EXPECT_EQ(add.ListBox1->item(1)->text().toStdString(), "Дом 1$4");
      add.ListBox1->setCurrentRow(index);
      return AcceptDialog(d);
    });
    window->pmAddTdveClick();
  };
  add_receiver(0, 100, 200);
  add_receiver(1, 400, 200);
  add_receiver(1, 10, 10);
  ASSERT_EQ(window->receivers.Count(), 2);
  // Scale is metres per pixel: 400 * 0.05 = 20 m and 200 * 0.05 = 10 m. The repeated try at pixel
  // (10, 10) has not moved the receiver either.
  EXPECT_FLOAT_EQ(window->receivers.Get(1)->x, 20.0f);
  EXPECT_FLOAT_EQ(window->receivers.Get(1)->y, 10.0f);

  // The key fob 15-1234 heard by both: listed with its kind.
  window->PushPacket(PosFobPacket(3, 120));
  window->PushPacket(PosFobPacket(4, 120));
  // Address 9 has no receiver on the plan. The packet carries the same fob id, so the list of ids
  // must still show one line.
  window->PushPacket(PosFobPacket(9, 120));
  // Packets are taken from the buffer while events run. The wait ends with the packet of receiver
  // 4, and the 50 ms after it leave time for the last one.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->receivers.Get(1)->points.Count() == 1; }));
  testsupport::PumpEvents(50);
  ASSERT_EQ(window->ListBoxId->count(), 1);
  EXPECT_EQ(window->ListBoxId->item(0)->text().toStdString(), "15-1234 Брелок с акс.");
  EXPECT_EQ(window->LabelIdCount->text(), "1");
  // The buffer has been emptied by now, so a direct call finds no packet and says so in the first
  // panel.
  window->ProcessPacket();
  EXPECT_EQ(window->StatusBar1[0]->text().toStdString(), "Ошибка выбора пакета из буфера...");

  // "Добавить " twice: the second time the box says so and adds nothing.
  window->ListBoxId->setCurrentRow(0);
  window->SetMousePosition(250, 50);
  window->pmAddBlockClick();
  ASSERT_EQ(window->blocks.Count(), 1);
  EXPECT_EQ(window->blocks.Get(0)->kind, 5);
  EXPECT_FLOAT_EQ(window->blocks.Get(0)->x, 2.0f) << "a new block stands at 2 m, wherever the mouse was";
  EXPECT_FLOAT_EQ(window->blocks.Get(0)->y, 2.0f);
  {
    testsupport::ScriptedDialogs dialogs;
    // The answer has to be queued before the click, since the message box opens inside the
    // handler.
    dialogs.Expect("Блок уже на карте...", IDOK);
    window->pmAddBlockClick();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "15-1234");
  }
  EXPECT_EQ(window->blocks.Count(), 1);
  // The probability map is drawn for the selected block; without this selection the second picture
  // below would be a plain plan.
  window->ListBoxMapRadioBlock->setCurrentRow(0);

  // The 2-s tick: the fob lies between the receivers 15 m apart, each
  // hearing it at 7.5 m.
  SetCalibrationPoints(window->calibration, {{120, 7.5f, 1.0f, 1.0f}, {60, 30.0f, 2.0f, 2.0f}});
  // The handler is called directly, so the test does not wait for the timer; the estimate is ready
  // after the fourth call.
  for (int i = 0; i < 4; ++i) window->Timer1Timer();
  // An empty panel means the tick had nothing to complain of; without receivers it would hold a
  // message.
  EXPECT_EQ(window->StatusBar1[1]->text().toStdString(), "");
  const MAP_BLOCK& block = *window->blocks.Get(0);
  EXPECT_EQ(block.contributors, 2u);
  // The receivers stand at x = 5 and x = 20, so the middle is 12.5. The tolerance of 1 m equals
  // two cells of 0.5 m.
  EXPECT_NEAR(block.estimate_x, 12.5f, 1.0f);
  // The rings touch in a lens around (12.5, 10); the last of the strongest
  // cells lie in its lower half.
  EXPECT_NEAR(block.estimate_y, 10.0f, 3.0f);
  EXPECT_GT(block.last_time, 0);
  testsupport::Screenshot(*window, "radio_pos");
  window->settings.mode = 1;
  window->Plan->update();
  testsupport::Screenshot(*window, "radio_pos_probability_map");
  window->mLinkClick();
  EXPECT_EQ(bench.shortcuts, std::vector<std::string>{"Положение радиоустройств| -radiopos"});

  // Copied before the window closes: block refers to an object inside the window and is not valid
  // once that is deleted.
  const float estimate_x = block.estimate_x;
  window->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
  EXPECT_EQ(RadioPos, nullptr);
  // The window was made by its constructor and not by ShowRadioPos with true, so its closing is
  // not reported to the bench.
  EXPECT_EQ(bench.closed, 0) << "not started for this window alone";

  // Opened again: receivers, blocks, their positions, the estimate and the
  // calibration come back.
  TRadioPos again(nullptr, bench, &ini, dir.path());
  ASSERT_EQ(again.receivers.Count(), 2);
  EXPECT_EQ(again.receivers.Get(1)->info.Address, 4);
  EXPECT_FLOAT_EQ(again.receivers.Get(1)->x, 20.0f);
  ASSERT_EQ(again.blocks.Count(), 1);
  // The high word is 15 and the low word 1234, together 984274: the id comes back whole, not just
  // its caption.
  EXPECT_EQ(again.blocks.Get(0)->id.Value(), 1234u + 15u * 65536u);
  EXPECT_FLOAT_EQ(again.blocks.Get(0)->estimate_x, estimate_x);
  // The block was put at 2 m, but after reopening it stands at its estimate.
  EXPECT_FLOAT_EQ(again.blocks.Get(0)->x, estimate_x);
  EXPECT_EQ(again.blocks.Get(0)->kind, 5);
  EXPECT_EQ(CalibrationPointsOf(again.calibration).size(), 2u);
  EXPECT_FLOAT_EQ(again.settings.scale, 0.05f);
  EXPECT_EQ(again.ListBoxMapRadioBlock->count(), 1);
}

// The counterpart of the zero checked in the test before: here the flag passed to ShowRadioPos is
// true, and closing must reach RadioPosClosed once.
TEST(RadioPosForm, ClosingAWindowStartedForItselfTellsTheWorkbench) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FakePositionsBench bench;
  QPointer<TRadioPos> window = radionet_positions_ui::ShowRadioPos(nullptr, bench, true, &ini, dir.path());
  ASSERT_FALSE(window.isNull());
  // A second call while the window is open returns the same window and makes no new one.
  EXPECT_EQ(radionet_positions_ui::ShowRadioPos(nullptr, bench, true, &ini, dir.path()), window.data())
      << "one window at a time";
  // With nothing on the plan the tick says so.
  for (int i = 0; i < 4; ++i) window->Timer1Timer();
  EXPECT_EQ(window->StatusBar1[1]->text().toStdString(), "Не добавлены блоки ТДВ-Э...");
  window->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
  EXPECT_EQ(bench.closed, 1);
}

// Levels fall from 200 by one per row while distances grow from 1 m. Keep count at 200 or less:
// row 200 would get level 0, which ends a saved table, and the next would wrap to 255.
void FillPoints(radionet_positions_ui::TPositionSettings& dialog, int count) {
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({static_cast<uint8_t>(200 - i), 1.0f + static_cast<float>(i), 0.5f, 0.25f});
  dialog.ShowPoints(points);
}

// Saves from the positions window's dialog and loads into the object's dialog, then compares the
// points both tables give back, so the two must agree on the file's form.
TEST(PositionSettings, AFileSavedByOneDialogLoadsInTheOther) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  const std::string path = dir.File("kal.tdve");
  TRadioPosSet first(nullptr);
  FillPoints(first, 4);
  // Column 2 is the distance. The comma is typed on purpose: it must be read as 1.5, replacing the
  // 2.0 filled in.
  first.StringGrid1->item(1, 2)->setText("1,5");
  testsupport::Screenshot(first, "radio_pos_settings");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Калибровка ТДВ-Э|*.tdve", IDOK, path);
    first.BitBtnSaveKalibClick();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "savefile");
  }
  TBrPoSet second(nullptr);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Калибровка ТДВ-Э|*.tdve", IDOK, path);
    second.BitBtnLoadKalibClick();
  }
  const auto a = first.TakePoints();
  const auto b = second.TakePoints();
  // TakePoints gives an optional, so both are checked before they are dereferenced below.
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 4u);
  EXPECT_EQ(*a, *b);
  EXPECT_FLOAT_EQ((*b)[1].distance, 1.5f);
  second.PageControl1->setCurrentIndex(2);
  testsupport::Screenshot(second, "br_pos_settings_calibration");
}

// Rows 3 to 5 keep valid levels, yet they must not be written: saving stops at the first zero
// level instead of skipping that row.
TEST(PositionSettings, ARowWithLevelZeroEndsTheFile) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  const std::string path = dir.File("three.tdve");
  TBrPoSet dialog(nullptr);
  FillPoints(dialog, 6);
  dialog.StringGrid1->item(2, 1)->setText("0");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Калибровка ТДВ-Э", IDOK, path);
    dialog.BitBtnSaveKalibClick();
  }
  // Read as plain text and not through a dialog, so a section written after the end mark could not
  // be hidden by the loader.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[0]"), std::string::npos);
  EXPECT_NE(text.str().find("[1]"), std::string::npos);
  EXPECT_EQ(text.str().find("[2]"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("[3]"), std::string::npos) << text.str();
}

// The levels run from 200 to 101. Once the first row is gone the rest move up, 199 stands first,
// and the last row is left blank but keeps its number 100.
TEST(PositionSettings, DeletingTheFirstOfAHundredRowsLeavesNinetyNine) {
  testsupport::EnsureApp();
  TBrPoSet dialog(nullptr);
  FillPoints(dialog, 100);
  // The menu action deletes the current row, so the row must be chosen before the trigger.
  dialog.StringGrid1->setCurrentCell(0, 1);
  ASSERT_NE(dialog.pmDelStr, nullptr);
  EXPECT_EQ(dialog.pmDelStr->text().toStdString(), "Удалить строку");
  dialog.pmDelStr->trigger();
  const auto points = dialog.TakePoints();
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), 99u);
  EXPECT_EQ((*points)[0].level, 199);
  EXPECT_EQ(dialog.StringGrid1->item(99, 1)->text(), "");
  EXPECT_EQ(dialog.StringGrid1->item(99, 0)->text(), "100");
}

// A refused value shows one message and leaves the dialog unaccepted. Level 300 is a number but
// does not fit in a byte; the message counts rows from 1, so grid row 0 is "Строка 1".
TEST(PositionSettings, OkRefusesATypedNumberThatIsNotOneAndKeepsTheDialog) {
  testsupport::EnsureApp();
  struct Case {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"EditScale", "abc", "Значение «abc» не принято"},
      {"EditLocSetka", "1.5.2", "Значение «1.5.2» не принято"},
      {"level", "300", "Строка 1: Значение «300» не принято"},
      {"distance", "abc", "Строка 1: Значение «abc» не принято"},
  };
  // "level" and "distance" stand for cells of the first table row; the other names are object
  // names, looked up with findChild. Every field gets a good value first, so the one under test is
  // the cause of the refusal.
  for (const Case& c : cases) {
    TRadioPosSet dialog(nullptr);
    dialog.EditScale->setText("0,5");
    dialog.EditSetka->setText("0");
    dialog.EditLocSetka->setText("1");
    dialog.EditVelocity->setText("2");
    FillPoints(dialog, 2);
    if (std::string(c.field) == "level")
      dialog.StringGrid1->item(0, 1)->setText(c.text);
    else if (std::string(c.field) == "distance")
      dialog.StringGrid1->item(0, 2)->setText(c.text);
    else
      dialog.findChild<QLineEdit*>(c.field)->setText(c.text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.message, IDOK);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field;
    ASSERT_EQ(dialogs.Shown().size(), 1u);
  }
  TRadioPosSet good(nullptr);
  good.EditScale->setText("0,5");
  // An empty grid spacing is accepted, unlike the text fields refused above; comma and dot both
  // serve as the decimal sign.
  good.EditSetka->setText("");
  good.EditLocSetka->setText("1.25");
  good.EditVelocity->setText("2");
  FillPoints(good, 3);
  good.accept();
  EXPECT_EQ(good.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(good.scale, 0.5);
  EXPECT_DOUBLE_EQ(good.cell, 1.25);
  EXPECT_EQ(good.points.size(), 3u);
}

// A new name is the count plus one. After the first of two is deleted one is left, so the next is
// again "ТДВ-Э 2" and two receivers share a name: names can't serve as keys.
TEST(PositionSettings, TheReceiversTabNamesNewReceiversByTheirCount) {
  testsupport::EnsureApp();
  TBrPoSet dialog(nullptr);
  dialog.BitBtnAddTdveClick();
  dialog.BitBtnAddTdveClick();
  ASSERT_EQ(dialog.ListBox1->count(), 2);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "ТДВ-Э 2");
  dialog.ListBox1->setCurrentRow(0);
  dialog.BitBtnDelClick();
  dialog.BitBtnAddTdveClick();
  ASSERT_EQ(dialog.ListBox1->count(), 2);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "ТДВ-Э 2");
  dialog.ListBox1->setCurrentRow(1);
  // isHidden is asked because the dialog has not been shown yet, and isVisible would be false for
  // its children in any case.
  EXPECT_FALSE(dialog.GroupBoxParams->isHidden());
  EXPECT_TRUE(dialog.BitBtnToTdve->isHidden());
  dialog.EditAddress->setText("4");
  dialog.EditX->setText("2,5");
  dialog.EditName->setText("Лестница");
  // Typing into the fields brings up the button that stores them; until it is clicked the receiver
  // keeps its old values.
  EXPECT_FALSE(dialog.BitBtnToTdve->isHidden());
  dialog.BitBtnToTdveClick();
  EXPECT_EQ(dialog.receivers.Get(1)->address, 4);
  EXPECT_DOUBLE_EQ(dialog.receivers.Get(1)->x, 2.5);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "Лестница");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Значение «256» не принято", IDOK);
    dialog.EditAddress->setText("256");
    dialog.BitBtnToTdveClick();
  }
  // 256 is one above the largest byte value, so the address stored before, 4, must remain.
  EXPECT_EQ(dialog.receivers.Get(1)->address, 4) << "a refused address is not taken";
  dialog.PageControl1->setCurrentIndex(3);
  testsupport::Screenshot(dialog, "br_pos_settings_receivers");
  TFAddTdve add(nullptr);
  add.ListBox1->addItem("Дом 1$3");
  testsupport::Screenshot(add, "add_tdve_dialog");
}

}  // namespace

namespace {

// Follows receivers and blocks on a live plan: dragging, selection kept across changes of the
// list, typed coordinates, and removal.
TEST(RadioPosForm, ReceiversDragBlocksMoveToTypedPlacesAndTheSelectionStays) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FakePositionsBench bench;
  TRadioPos window(nullptr, bench, &ini, dir.path());
  window.resize(900, 640);
  window.show();
  window.settings.scale = 0.1f;
  // The reference stays in use until pmRemoveClick near the end; after that call it must not be
  // touched.
  MAP_TDVE& receiver = window.AddTdveToMap(PosReceiverInfo(3), 0.1f);
  receiver.SetX(10.0f);
  receiver.SetY(5.0f);
  auto* picture = window.Plan->findChild<QLabel*>("TdveImage1");
  ASSERT_NE(picture, nullptr);
  // 10 m at 0.1 m per pixel is pixel 100, and it is the centre of the picture that stands there,
  // not its left edge.
  EXPECT_EQ(picture->x() + picture->width() / 2, 100);
  // A drag of 30 pixels to the right and 10 down: the receiver takes the
  // picture's centre, and its count label shows again.
  const QPointF grab(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, grab, picture->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers at once, so the effect of the press can be checked without running the
  // event loop.
  QCoreApplication::sendEvent(picture, &press);
  auto* count = window.Plan->findChild<QLabel*>("TdveImage1Count");
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->isHidden());
  const QPointF to = grab + QPointF(30, 10);
  QMouseEvent move(QEvent::MouseMove, to, picture->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(picture, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, picture->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(picture, &release);
  // 30 pixels are 3 m and 10 pixels are 1 m, so (10, 5) becomes (13, 6). The tolerance is just
  // over one pixel of 0.1 m.
  EXPECT_NEAR(receiver.x, 13.0f, 0.11f);
  EXPECT_NEAR(receiver.y, 6.0f, 0.11f);
  EXPECT_FALSE(count->isHidden());

  // Three blocks; the first selected stays selected as others come and go.
  for (uint32_t id : {100u, 200u, 300u}) window.AddBlockToMap(id, 0.1f, 0);
  window.RefreshBlockList();
  window.ListBoxMapRadioBlock->setCurrentRow(0);
  // Removes id 200, which stands below the selected one, so the selected row number must not
  // change.
  window.pmRemoveBlockClick(window.blocks.Get(1));
  EXPECT_EQ(window.ListBoxMapRadioBlock->currentRow(), 0);
  window.AddBlockToMap(400, 0.1f, 0);
  window.RefreshBlockList();
  EXPECT_EQ(window.ListBoxMapRadioBlock->currentRow(), 0);
  EXPECT_EQ(window.ListBoxMapRadioBlock->currentItem()->text().toStdString(), "0-100");
  EXPECT_EQ(window.LabelMapCount->text(), "3");
  // The one selected removed: nothing is selected.
  window.pmRemoveIndexClick();
  EXPECT_EQ(window.ListBoxMapRadioBlock->currentRow(), -1);
  EXPECT_EQ(window.blocks.Count(), 2);
  // Block 300 is now first. It is selected again because the next command moves the selected
  // block.
  window.ListBoxMapRadioBlock->setCurrentRow(0);

  // "Поставить в координаты...": both asked, a refused number asked again.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите положение в метрах", IDOK, "abc");
    dialogs.Expect("не принято", IDOK);
    dialogs.Expect("Введите положение в метрах", IDOK, "12,5");
    // Four dialogs in order: X, the refusal, X again, Y. That is why the caption for Y is looked
    // up at index 3.
    dialogs.Expect("Введите положение в метрах", IDOK, "7.25");
    window.pmLocateClick();
    EXPECT_EQ(dialogs.Shown()[0].caption, "Координата X");
    EXPECT_EQ(dialogs.Shown()[3].caption, "Координата Y");
  }
  EXPECT_FLOAT_EQ(window.blocks.Get(0)->x, 12.5f);
  EXPECT_FLOAT_EQ(window.blocks.Get(0)->y, 7.25f);
  {
    testsupport::ScriptedDialogs dialogs;
    // Cancelling the first question ends the command; no question for Y is scripted.
    dialogs.Expect("Введите положение в метрах", IDCANCEL);
    window.pmLocateClick();
  }
  EXPECT_FLOAT_EQ(window.blocks.Get(0)->x, 12.5f) << "cancelled: nothing moves";
  window.pmNoSelectClick();
  EXPECT_EQ(window.ListBoxMapRadioBlock->currentRow(), -1);
  window.pmRemoveClick(&receiver);
  EXPECT_EQ(window.receivers.Count(), 0);
  // Checked without running events, so the picture has to leave the plan during the removal
  // itself.
  EXPECT_EQ(window.Plan->findChild<QLabel*>("TdveImage1"), nullptr) << "its picture went with it";
}

}  // namespace

namespace {

TEST(RadioPosForm, TheProbabilityMapWithoutASelectedBlockIsPlainWithItsGridLines) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FakePositionsBench bench;
  TRadioPos window(nullptr, bench, &ini, dir.path());
  window.resize(600, 400);
  window.show();
  window.settings.scale = 0.1f;
  window.settings.grid_spacing = 1.0f;
  window.settings.mode = 1;
  const QImage plan = window.FormPaint();
  // The background is taken from the window's palette, so the check does not depend on the
  // desktop's colours.
  const QColor plain = window.palette().window().color();
  EXPECT_EQ(plan.pixelColor(5, 5), plain);
  EXPECT_EQ(plan.pixelColor(10, 5), QColor(0x80, 0x80, 0x80)) << "a line every 10 pixels";
  EXPECT_EQ(plan.pixelColor(5, 20), QColor(0x80, 0x80, 0x80));
}

}  // namespace

namespace {

// A press alone opens the popup, and the call returns while the menu is still open: callers then
// find it by name and must close it themselves.
void RightClick(QWidget* picture) {
  const QPointF at(3, 3);
  QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(picture, &press);
}

TEST(RadioPosForm, ThePicturesPopupDeletesItsOwnPicture) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FakePositionsBench bench;
  TRadioPos window(nullptr, bench, &ini, dir.path());
  window.resize(600, 400);
  window.show();
  window.AddTdveToMap(PosReceiverInfo(3), 0.1f);
  window.AddBlockToMap(77, 0.1f, 0);
  window.RefreshBlockList();
  QPointer<QLabel> receiver = window.Plan->findChild<QLabel*>("TdveImage1");
  // Receivers and blocks share one running number: the receiver took 1, so the first block's
  // picture is number 2.
  QPointer<QLabel> block = window.Plan->findChild<QLabel*>("BlkImage2");
  ASSERT_FALSE(receiver.isNull());
  ASSERT_FALSE(block.isNull());
  RightClick(receiver);
  auto* menu = window.findChild<QMenu*>("PopupMenuTdve");
  ASSERT_NE(menu, nullptr);
  menu->findChild<QAction*>("pmRemove")->trigger();
  // Triggering an action from code does not close the menu, so it is closed by hand before the
  // wait.
  menu->close();
  // The picture is destroyed later, from the event loop, and the QPointer shows when. The second
  // half does the same for the block.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return receiver.isNull(); }));
  EXPECT_EQ(window.receivers.Count(), 0);
  RightClick(block);
  menu = window.findChild<QMenu*>("PopupMenuBlock");
  ASSERT_NE(menu, nullptr);
  menu->findChild<QAction*>("pmRemoveBlock")->trigger();
  menu->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return block.isNull(); }));
  EXPECT_EQ(window.blocks.Count(), 0);
  EXPECT_EQ(window.ListBoxMapRadioBlock->count(), 0);
}

}  // namespace

namespace {

// The two dialogs differ on purpose here: a click on the first one's sample opens a colour choice,
// and its no-grid button empties the field, where the other dialog writes "0".
TEST(PositionSettings, ColourSamplesAndTheNoGridButtonOfEachDialog) {
  testsupport::EnsureApp();
  TBrPoSet object_dialog(nullptr);
  object_dialog.SetColour(0, 255);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "65280");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The colour is passed as a decimal number both ways: 255 is offered and 65280, which is 255 *
    // 256, is taken.
    QCoreApplication::sendEvent(object_dialog.ShapeColor[0], &press);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "color");
    EXPECT_EQ(dialogs.Shown()[0].value, "255") << "preset to the sample's colour";
  }
  EXPECT_EQ(object_dialog.Colour(0), 65280u);
  object_dialog.EditSetka->setText("300");
  object_dialog.ButtonNoSetka->click();
  EXPECT_EQ(object_dialog.EditSetka->text(), "");
  // The positions window's samples only show their colours.
  TRadioPosSet plan_dialog(nullptr);
  plan_dialog.SetColour(1, 123);
  // No dialog answer is scripted for this call; the colour must simply stay 123.
  plan_dialog.ShapeColorMouseDown(1);
  EXPECT_EQ(plan_dialog.Colour(1), 123u);
  plan_dialog.ButtonNoSetka->click();
  EXPECT_EQ(plan_dialog.EditSetka->text(), "0");
}

// The table is indexed by level, so a shorter set must also clear the points and the filled-in
// distances of the longer one.
TEST(PositionSettings, TakingTwoPointsIntoATableOfFiveLeavesTwo) {
  radio::LevelDistanceTable table{};
  SetCalibrationPoints(table, {{120, 5, 1, 1}, {100, 8, 1, 1}, {90, 10, 1, 1}, {80, 12, 1, 1}, {60, 20, 2, 2}});
  SetCalibrationPoints(table, {{110, 6, 1, 1}, {70, 15, 1, 1}});
  EXPECT_EQ(CalibrationPointsOf(table), (std::vector<CalibrationPoint>{{110, 6, 1, 1}, {70, 15, 1, 1}}));
  // Between two points the distance runs in a straight line: level 90 is 20 of the 40 steps from
  // 110 to 70, so 6 + 9 * 20 / 40 = 10.5 m.
  EXPECT_FLOAT_EQ(table[90].Distance, 6.0f + (15.0f - 6.0f) * 20.0f / 40.0f);
  EXPECT_EQ(table[111].Distance, 0.0f) << "above the highest point";
}

}  // namespace
