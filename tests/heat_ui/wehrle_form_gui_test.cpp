// The Wehrle "Энергоучет-1" window against the simulated meter on a
// pseudo-terminal: the poll into the grid (screenshot), the edits written
// from the menus, the clock, the answer that is one byte too long, the
// address search window with "Прервать", and the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/wehrle_form.h"
#include "sim/wehrle_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Drives the window by calling its timer handler and triggering its menu actions, then compares
// the grid with the state the simulator holds. An edit goes through two stages, first a marked
// value in the grid and then a separate write to the meter. Answers to message boxes are queued
// before the action that raises them, in the order they appear. The address search runs inside a
// modal callback that pumps events itself, and the last test looks the window up through the
// family registry.
constexpr int kWehrleWindowCom = 95;

std::string WehrleCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class WehrleWindow : public testsupport::MeterWindowTest<sim::WehrleMeter, kWehrleWindowCom> {
 protected:
  // Runs f with the simulator's state locked. The mutex is not recursive, so f must not call
  // WithMeter again, and it should not wait for an exchange with the meter.
  template <class F>
  void WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(meter_);
  }
};

TEST_F(WehrleWindow, PollEditsAndClock) {
  auto form = std::make_unique<TWehrle>(nullptr, "285", kWehrleWindowCom);
  EXPECT_EQ(form->windowTitle().toStdString(), "Wehrle  (Адрес = 285)");
  EXPECT_EQ(form->ExchangeTimeOut, 1000);
  ASSERT_EQ(form->SpeedItems.size(), 6u);
  EXPECT_TRUE(form->SpeedItems[4]->isChecked()) << "4800 by default";
  form->ExchangeTimeOut = 1500;
  // Called directly, the handler finishes the whole poll before it returns, so the results can be
  // checked without pumping events.
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_NE(form->windowTitle().toStdString().find("Прибор Wehrle №285  ["), std::string::npos);
  EXPECT_EQ(WehrleCell(form->StringGrid1, 3, 0), "Счетчик 1");
  EXPECT_EQ(WehrleCell(form->StringGrid1, 3, 1), "1234.5 м3 (12345 имп)");
  EXPECT_EQ(WehrleCell(form->StringGrid1, 28, 0), "Класс прибора");
  EXPECT_EQ(WehrleCell(form->StringGrid1, 28, 1), "А");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  form->resize(560, 700);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_wehrle_window").empty());

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите значение в импульсах...", IDOK, "500");
  // Index 2 is the third counter, and counters start at row 3, hence row 5. The typed 500 stays in
  // the window as raw pulses with a mark. Only mSetCnt sends it, after which the cell shows 500
  // pulses as 50.0 m3.
  form->CounterItems[2]->trigger();
  EXPECT_EQ(WehrleCell(form->StringGrid1, 5, 1), "500 имп ( изменено )");
  form->mSetCnt->trigger();
  EXPECT_EQ(WehrleCell(form->StringGrid1, 5, 1), "50.0 м3 (500 имп)");
  WithMeter([](sim::WehrleMeter& m) { EXPECT_EQ(m.counters[2], 500u); });

  // A typed text that is no number changes nothing.
  dialogs.Expect("Введите значение коррекции...", IDOK, "abc");
  // The refusal follows the input box, so it is queued second. Row 11 must still show the meter's
  // 10.
  dialogs.Expect("не является целым числом", IDOK);
  form->CorrectionItems[0]->trigger();
  EXPECT_EQ(WehrleCell(form->StringGrid1, 11, 1), "10");

  form->mChClass->trigger();
  EXPECT_EQ(WehrleCell(form->StringGrid1, 28, 1), "B (Изменено)");
  form->mSaveClass->trigger();
  EXPECT_TRUE(form->Timer1->isActive()) << "the window reads the meter again";
  // The exact match matters: the cell already reads "B (Изменено)", and the bare "B" appears only
  // once the timer's reread has replaced the marked text.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return WehrleCell(form->StringGrid1, 28, 1) == "B"; }));
  WithMeter([](sim::WehrleMeter& m) { EXPECT_EQ(m.class_byte, 0); });

  dialogs.Expect("Время установлено...", IDOK);
  form->SpeedButtonSetTime->click();
  ASSERT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  WithMeter([](sim::WehrleMeter& m) {
    // The clock write must be the last frame heard, so a poll sent after it would fail this check.
    EXPECT_EQ(m.heard.back().command, 0x81);
    EXPECT_EQ(m.clock[0], static_cast<uint8_t>(QDate::currentDate().year() - 2000));
  });

  // The meter says one byte too much: two reports, the timer stays off.
  WithMeter([](sim::WehrleMeter& m) { m.extra_bytes = 1; });
  // Automatic polling is switched on so that the idle timer below means something: without it the
  // timer was idle even after the good poll at the start.
  form->CheckBoxAuto->setChecked(true);
  dialogs.Expect("Получено байт: 14 вместо 13", IDOK);
  dialogs.Expect("Нет ответа от прибора...", IDOK);
  form->Timer1Timer();
  EXPECT_FALSE(form->DataFresh());
  EXPECT_FALSE(form->Timer1->isActive());
  form->close();
}

TEST_F(WehrleWindow, SearchWindowListsTheMeterAndBreaks) {
  auto form = std::make_unique<TWehrle>(nullptr, "281", kWehrleWindowCom);
  form->Timer1->stop();
  form->ExchangeTimeOut = 30;  // below 50: the search uses 200
  // The port is opened by hand because no poll runs in this test, and the search needs it open.
  ASSERT_TRUE(form->session().OpenPort(heat::kSpeed4800));
  bool closed_by_break = false;
  std::string listed;
  std::string label_at_end;
  // The modal callback plays the user: it waits for a hit, presses the break button and waits for
  // the window to go. Any other dialog is rejected untouched.
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* find = dynamic_cast<TFWhFind*>(&dialog);
    if (!find) return static_cast<int>(QDialog::Rejected);
    EXPECT_EQ(find->windowTitle().toStdString(), "Поиск приборов Wehrle");
    EXPECT_EQ(find->Search().Start.load(), 282u);
    // The range ends 5000 above the start: 282 + 5000 = 5282. The meter's 285 lies near its
    // beginning.
    EXPECT_EQ(find->Search().End.load(), 5282u);
    EXPECT_EQ(find->Search().TimeOut.load(), 200);
    find->show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return find->ListBoxFound->count() > 0; }));
    // A failed EXPECT does not stop the callback, so the count is tested again before item(0) is
    // dereferenced.
    if (find->ListBoxFound->count() > 0) listed = find->ListBoxFound->item(0)->text().toStdString();
    find->BitBtnBreak->click();
    // The window is given time to hide after the click, so events are pumped until it is no longer
    // visible.
    closed_by_break = testsupport::PumpEventsUntil([&] { return !find->isVisible(); });
    EXPECT_FALSE(testsupport::Screenshot(*find, "heat_wehrle_search").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте начальный адрес поиска", IDOK, "282");
  form->mSearchStart->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(listed, "285");
  EXPECT_TRUE(closed_by_break);
  EXPECT_EQ(form->ExchangeTimeOut, 200);
  EXPECT_EQ(form->FWhFind, nullptr);
  form->close();
}

TEST_F(WehrleWindow, RegisteredEntriesOpenTheWindow) {
  // Drops a registration left from before, so that the entries found below come from this call of
  // RegisterHeat.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // Without this flag a missing menu entry would pass unnoticed, since the checks inside the loop
  // would not run at all.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aWehrle") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Прибор Wehrle (Энергоучет-1) ...");
    EXPECT_EQ(entry.direct_tool->data_key, "Wehrle");
    EXPECT_EQ(entry.direct_tool->default_address, "285");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "285", kWehrleWindowCom);
    EXPECT_NE(dynamic_cast<TWehrle*>(window.get()), nullptr);
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TWehrle"), nullptr);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kWehrleInstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
