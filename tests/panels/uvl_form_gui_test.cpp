// The panel configuration window offscreen: its pages, lists, actions and
// menus; the default files it opens with; a read of selected rows on the
// transfer thread against the panel simulator (results applied on the
// window's thread, the started button showing "Прекратить" meanwhile); the
// record dialogs, sorting and the question on closing with changes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/ui/modal_runner.h"
#include "instruments/device_transceiver.h"
#include "panels/ui/uvl_dialogs.h"
#include "panels/ui/uvl_form.h"
#include "sim/uvl_panel_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "support/event_pump.h"

namespace {

using panels::UvlPage;

QString U(const char* text) { return QString::fromUtf8(text); }

// Holds the transfer thread after a number of exchanges until the test lets
// it go, so a test can act while a read is surely half-way.
struct UvlExchangeGate {
  std::mutex mutex;
  std::condition_variable opened;
  int hold_after = -1;  // exchanges before the hold; -1: never held
  int exchanges = 0;
  bool open = false;
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    if (hold_after >= 0 && exchanges >= hold_after)
      opened.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    ++exchanges;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

class SimTransceiver : public device_transceiver {
 public:
  SimTransceiver(sim::UvlPanelSim& panel, int delay_ms, UvlExchangeGate* gate)
      : panel_(panel), delay_ms_(delay_ms), gate_(gate) {}
  int32_t retry(int32_t, const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected, answer_check,
                int32_t) override {
    if (gate_) gate_->Pass();
    if (delay_ms_) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
    const std::vector<uint8_t> reply = panel_.Answer(std::vector<uint8_t>(request, request + length));
    const auto got = static_cast<int32_t>(std::min<size_t>(reply.size(), static_cast<size_t>(expected)));
    std::memcpy(answer, reply.data(), static_cast<size_t>(got));
    return got;
  }

 private:
  sim::UvlPanelSim& panel_;
  int delay_ms_;
  UvlExchangeGate* gate_;
};

class UvlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    std::string fire(2048, '\0');
    fire[0] = 1, fire[1] = 7, fire[3] = 1;  // row 0: temperature sensor 7, fragment 1
    testsupport::WriteFileBytes(dir_.File("object.01"), fire);
    for (int i = 0; i < 256; ++i)
      panel_.fire[static_cast<size_t>(i)] = {0x08, static_cast<uint8_t>(100 + i), 0x81, 2, 5, 1, 0x7C, 0};
  }
  void TearDown() override { foundation::SetModalRunner(nullptr); }
  std::unique_ptr<TUVL_form> Open(int delay_ms = 0) {
    auto form = std::make_unique<TUVL_form>(nullptr, dir_.path(), 1, "COM1", [this, delay_ms](std::string*) {
      return std::make_unique<SimTransceiver>(panel_, delay_ms, &gate_);
    });
    form->show();
    return form;
  }
  static void WaitIdle(TUVL_form& form) {
    QElapsedTimer waited;
    waited.start();
    while (form.Busy() && waited.elapsed() < testsupport::kHungTestMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  }
  static void Select(QTreeWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int row : rows) list->topLevelItem(row)->setSelected(true);
  }

  testsupport::TempDir dir_;
  sim::UvlPanelSim panel_{false};
  UvlExchangeGate gate_;
};

TEST_F(UvlWindow, OpensWithItsPagesActionsAndDefaultFiles) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle(), U("УВЛ COM1"));
  ASSERT_EQ(form->Pages->count(), 5);
  const char* tabs[] = {"Пожарная сигнализация", "Охранная сигнализация", "Сообщения", "Журнал", "Информация"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(form->Pages->tabText(i), U(tabs[i]));
  QTreeWidget* fire = form->Lists[0];
  EXPECT_EQ(fire->topLevelItemCount(), 256);
  EXPECT_EQ(fire->columnCount(), 9);
  EXPECT_EQ(fire->headerItem()->text(3), U("Тепловая маска"));
  EXPECT_EQ(form->Lists[2]->topLevelItemCount(), 512);
  EXPECT_EQ(form->Lists[3]->headerItem()->text(3), U("Событие"));
  // "object.01" filled the fire page; there is no guard file.
  EXPECT_EQ(fire->topLevelItem(0)->text(1), U("Т"));
  EXPECT_EQ(fire->topLevelItem(0)->text(2), "7");
  EXPECT_EQ(form->store(UvlPage::kFire).changes, 0);
  EXPECT_FALSE(form->store(UvlPage::kGuard).Used(0));
  EXPECT_TRUE(form->act_fread_def->isEnabled());
  EXPECT_EQ(form->act_fread_def->toolTip(), U("Прочесть записи из ") + QString::fromStdString(dir_.File("object.01")));
  EXPECT_EQ(form->act_read->toolTip(), U("Загрузить выделенные записи из УВЛ, или все записи, если ни одна не выделена"));
  EXPECT_EQ(form->act_fwrite->shortcuts().value(0), QKeySequence(Qt::Key_F2));
  EXPECT_FALSE(form->act_stop->isEnabled());
  ASSERT_EQ(form->MenuBar->actions().size(), 3);
  EXPECT_EQ(form->MenuBar->actions()[2]->text(), U("Работа"));
  // The journal page cannot be written or sorted; its default file is absent.
  form->Pages->setCurrentIndex(3);
  EXPECT_FALSE(form->act_write->isEnabled());
  EXPECT_FALSE(form->act_sort->isEnabled());
  EXPECT_FALSE(form->act_fread_def->isEnabled());
  form->Pages->setCurrentIndex(0);
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(*form, "panel_window");
  }
  // Nothing changed: closing asks nothing.
  testsupport::ScriptedDialogs dialogs;
  form->close();
}

TEST_F(UvlWindow, ReadingSelectedRowsGoesThroughTheThread) {
  auto form = Open(5);
  Select(form->Lists[0], {5, 9});
  form->act_read->trigger();
  EXPECT_TRUE(form->Busy());
  EXPECT_EQ(form->ReadButton->defaultAction(), form->act_stop);
  EXPECT_TRUE(form->act_stop->isEnabled());
  EXPECT_FALSE(form->act_edit->isEnabled());
  WaitIdle(*form);
  EXPECT_FALSE(form->Busy());
  EXPECT_EQ(form->ReadButton->defaultAction(), form->act_read);
  EXPECT_EQ(form->Lists[0]->topLevelItem(5)->text(2), "105");
  EXPECT_EQ(form->Lists[0]->topLevelItem(9)->text(2), "109");
  EXPECT_EQ(form->Lists[0]->topLevelItem(9)->text(3), "10000001");
  EXPECT_FALSE(form->store(UvlPage::kFire).Used(6));
  EXPECT_EQ(form->store(UvlPage::kFire).changes, 2);
  EXPECT_EQ(form->StatusBar->currentMessage(), U("Успешно считаны 2 строки"));

  // Closing with changes asks for the fire page only.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Сохранить изменения, внесенные в список пожарных датчиков?", IDNO);
  form->close();
}

TEST_F(UvlWindow, StopEndsTheReadAndKeepsWhatWasRead) {
  // The transfer thread waits after its 40th exchange until "Стоп" is in.
  gate_.hold_after = 40;
  auto form = Open();
  form->Lists[0]->clearSelection();
  form->act_read->trigger();
  QElapsedTimer waited;
  waited.start();
  while (form->store(UvlPage::kFire).changes < 3 && waited.elapsed() < testsupport::kHungTestMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  form->act_stop->trigger();
  gate_.Open();
  WaitIdle(*form);
  const int read = form->store(UvlPage::kFire).changes;
  EXPECT_GE(read, 3);
  EXPECT_LT(read, 256);
  EXPECT_EQ(form->StatusBar->currentMessage().left(8), U("Успешно "));
  for (int row = 0; row < read; ++row) EXPECT_EQ(form->store(UvlPage::kFire).Row(row)[1], static_cast<uint8_t>(100 + row)) << row;
  EXPECT_FALSE(form->store(UvlPage::kFire).Used(read));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Сохранить изменения", IDNO);
  form->close();
}

TEST_F(UvlWindow, DialogsEditAndSortRows) {
  auto form = Open();
  Select(form->Lists[0], {0});
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& d = dynamic_cast<TUVL_fire_alarm_form&>(dialog);
    EXPECT_EQ(d.windowTitle(), U("Свойства пожарного датчика"));
    EXPECT_TRUE(d.TempEdit->isEnabled());
    EXPECT_FALSE(d.MaskBoxes[0]->isEnabled());
    d.TypeBoxes[3]->click();
    EXPECT_TRUE(d.MaskBoxes[0]->isEnabled());
    d.PiketEdit->setText("999");
    // Not one whole number: the conversion message; a number the record's
    // bits cannot hold: the range (600 was once stored as 88 with bit 8).
    // Each refusal leaves the dialog open and the record as it was.
    const std::pair<QLineEdit*, const char*> refused[] = {
        {d.MessEdit, "abc"}, {d.MessEdit, "24,7"}, {d.AddressEdit, "12x"},
        {d.MessEdit, "600"}, {d.TempEdit, "128"},  {d.GistEdit, "-1"}};
    for (const auto& [edit, text] : refused) {
      const QString kept = edit->text();
      edit->setText(text);
      EXPECT_FALSE(d.OKButtonClick()) << text;
      EXPECT_EQ(d.result(), 0) << text;
      edit->setText(kept);
    }
    d.MessEdit->setText("300");
    EXPECT_TRUE(d.OKButtonClick());
    return d.result();
  });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("'abc' is not a valid integer value", IDOK);
  dialogs.Expect("'24,7' is not a valid integer value", IDOK);
  dialogs.Expect("'12x' is not a valid integer value", IDOK);
  dialogs.Expect("Значение «600» не принято: введите число от 0 до 511", IDOK);
  dialogs.Expect("Значение «128» не принято: введите число от 0 до 127", IDOK);
  dialogs.Expect("Значение «-1» не принято: введите число от 0 до 7", IDOK);
  form->act_edit->trigger();
  const std::span<const uint8_t> row = form->store(UvlPage::kFire).Row(0);
  EXPECT_EQ(row[0], 0x89);  // temperature, heat, bit 8 of message 300
  EXPECT_EQ(row[4], 0xE7);
  EXPECT_EQ(row[5], 0x2C);
  EXPECT_EQ(form->Lists[0]->topLevelItem(0)->text(7), U("999"));

  // Guard: "up" sets direction bits 5 and 3; "abc" as the fragment is
  // refused (it once gave 0), and so is a fragment of 32.
  form->Pages->setCurrentIndex(1);
  Select(form->Lists[1], {2});
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& d = dynamic_cast<TUVL_guard_form&>(dialog);
    d.TypeBoxes[0]->click();
    d.OrientationButtons[0]->click();
    for (const char* refused : {"abc", "32"}) {
      d.FragEdit->setText(refused);
      d.OKButtonClick();
      EXPECT_EQ(d.result(), 0) << refused;
    }
    d.FragEdit->setText("0");
    d.OKButtonClick();
    return d.result();
  });
  dialogs.Expect("Значение «abc» не принято: введите число от 0 до 31", IDOK);
  dialogs.Expect("Значение «32» не принято: введите число от 0 до 31", IDOK);
  form->act_edit->trigger();
  EXPECT_EQ(form->store(UvlPage::kGuard).Row(2)[2], 0x28);
  EXPECT_EQ(form->store(UvlPage::kGuard).Row(2)[4] & 0x1F, 0);

  // Sorting rows 3 to 5 by address, descending; rows 3 and 5 alone refused.
  form->Pages->setCurrentIndex(0);
  for (int r = 3; r <= 5; ++r) {
    const uint8_t bytes[7] = {1, static_cast<uint8_t>(10 * r), 0, 1, 0, 0, 0};
    form->store(UvlPage::kFire).SetRow(r, bytes);
  }
  Select(form->Lists[0], {3, 5});
  dialogs.Expect("Вам нужно выбрать непрерывный список из двух и более элементов для сортировки", IDOK);
  form->act_sort->trigger();
  Select(form->Lists[0], {3, 4, 5});
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& d = dynamic_cast<TUVL_sort_window&>(dialog);
    EXPECT_EQ(d.InfoLabel->text(), U("Выделены 3 записи"));
    d.Keys[0]->setCurrentIndex(3);
    d.Descending->setChecked(true);
    d.OKButtonClick();
    return d.result();
  });
  form->act_sort->trigger();
  EXPECT_EQ(form->store(UvlPage::kFire).Row(3)[1], 50);
  EXPECT_EQ(form->store(UvlPage::kFire).Row(5)[1], 30);
  EXPECT_EQ(form->Lists[0]->topLevelItem(3)->text(2), "50");
  dialogs.Expect("Сохранить изменения, внесенные в список пожарных датчиков?", IDYES);
  dialogs.Expect("Сохранить изменения, внесенные в список охранных датчиков?", IDNO);
  form->close();
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("object.01"))[3 * 8 + 1], 50);
}

// Closing with changes and a Yes to saving them, on a disk that fills up
// half-way through the write: the box says why, the window stays open with
// the rows, and the file is kept as it was. With room again the next close
// saves the page and ends.
TEST_F(UvlWindow, AClosingSaveThatFailsKeepsTheWindowAndItsRows) {
  auto form = Open();
  const std::string path = dir_.File("object.01");
  const std::string before = testsupport::ReadFileBytes(path);
  ASSERT_EQ(before.size(), 2048u);
  form->store(UvlPage::kFire).SetRow(0, std::vector<uint8_t>(7, 0));
  {
    testsupport::ScopedWriteFault full_disk(path, 10);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Сохранить изменения, внесенные в", IDYES);
    dialogs.Expect("Недостаточно места на диске.", IDOK);
    form->close();
  }
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  EXPECT_NE(form->store(UvlPage::kFire).changes, 0);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Сохранить изменения, внесенные в", IDYES);
    form->close();
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(testsupport::ReadFileBytes(path), std::string(2048, '\0'));
}

}  // namespace
