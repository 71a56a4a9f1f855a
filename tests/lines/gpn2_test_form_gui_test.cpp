// The ГПН-2 window on a simulated block over a pseudo-terminal, opened by
// the line search for a block of ID 92: the caption, counters and link
// quality of the poll, the memory page's input, the counter file saved and
// written back, the thresholds behind the access password, and screenshots.

#include "lines/ui/gpn2_test_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "block_window_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kGpn2Window = 46;

class Gpn2Window : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    Place(kGpn2Window, 10, sim::Gpn2Block(kGpn2Window, model_, 0x0201));
    block->id = 92;
  }
  size_t MemoryWrites() {
    size_t n = 0;
    for (const auto& c : block->Taken()) n += c.first == 101;
    return n;
  }
  std::shared_ptr<sim::Gpn2Model> model_ = std::make_shared<sim::Gpn2Model>();
};

TEST_F(Gpn2Window, PollMemoryCountersAndThresholds) {
  model_->counters = {10, 20, 30, 40, 50, 60, 70, 80};
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGpn2Test&>(dialog);
    EXPECT_EQ(Gpn2TestForm, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "ГПН-2  версия ПО 2.1");
    EXPECT_FALSE(form.TEMPER->isHidden());
    EXPECT_FALSE(form.LabelTM->isHidden());
    EXPECT_EQ(form.LabelSerNum->text().toStdString(), "Сер.номер: не задан");
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.TimerTimer();
    EXPECT_EQ(form.StringGrid1->item(2, 1)->text().toStdString(), "30");
    form.TimerTimer();
    // A silent block: the loop codes' read fails first and ends the tick.
    block->SetFault(sim::BlockState::Fault::kSilent);
    form.TimerTimer();
    block->SetFault(sim::BlockState::Fault::kNone);
    EXPECT_EQ(form.core().TickCount, 4);  // the page change ran one tick
    EXPECT_EQ(form.StringGrid2->item(0, 4)->text().toStdString(), "Ошибка");
    EXPECT_EQ(form.LabelProgress->text().toStdString(), "75 %");

    // The memory page's input: hexadecimal after "0x", else decimal.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите число", IDOK, "0x1F");
    form.StringGrid3DblClick(4, 3);
    EXPECT_EQ(block->Memory(67), 31);
    dialogs.Expect("Введите число", IDOK, "300");
    form.StringGrid3DblClick(4, 3);
    EXPECT_EQ(block->Memory(67), 44);

    // The counters saved and written back.
    const std::string file = dir.File("counters.cnt");
    dialogs.Expect("Файл счетчиков", IDOK, file);
    form.pmCntToFile->trigger();
    model_->counters.fill(0);
    dialogs.Expect("Файл счетчиков", IDOK, file);
    form.pmCntWrite->trigger();
    EXPECT_EQ(model_->counters[7], 80u);
    EXPECT_EQ(model_->counters[0], 10u);

    // A wrong password: the threshold buttons do nothing.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    EXPECT_EQ(form.EditPorogL->text().toStdString(), "0.6");
    form.StringGrid2->selectRow(0);
    const size_t writes = MemoryWrites();
    dialogs.Expect("Введите пароль для доступа", IDOK, "1234");
    form.ButtonSaveOne->click();
    dialogs.Expect("Введите пароль для доступа", IDOK, "1234");
    form.ButtonDel->click();
    EXPECT_EQ(MemoryWrites(), writes);
    // The right one: channel 1 gets 32/111/196 with their complements.
    dialogs.Expect("Введите пароль для доступа", IDOK, "53170482");
    form.ButtonSaveOne->click();
    EXPECT_EQ(block->Memory(208), 32);
    EXPECT_EQ(block->Memory(224 + 8), 111 ^ 0xFF);
    EXPECT_EQ(block->Memory(240), 196);
    EXPECT_EQ(form.StringGrid2->item(0, 5)->text().toStdString(), "Цепь НАМУР");
    form.resize(760, 460);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_gpn2_settings").empty());
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_gpn2_channels").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Gpn2TestForm, nullptr);
}

}  // namespace
