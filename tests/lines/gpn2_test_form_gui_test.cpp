// The ГПН-2 window on a simulated block over a pseudo-terminal, opened by
// the line search for a block of ID 92: the caption, counters and link
// quality of the poll, the memory page's input, the counter file saved and
// written back, the thresholds behind the access password, and screenshots.

#include "lines/ui/gpn2_test_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "devkit/eser_num.h"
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
    // A number that is not a byte is refused with the range, not written
    // as its low 8 bits (300 used to become 44).
    const size_t before = MemoryWrites();
    dialogs.Expect("Введите число", IDOK, "300");
    dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
    form.StringGrid3DblClick(4, 3);
    EXPECT_EQ(block->Memory(67), 31);
    EXPECT_EQ(MemoryWrites(), before);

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

// Counters from a file or typed: a file of another block or with keys
// missing asks first and names them; a value that is no counter marks its
// row and is not written; a typed "-1" is refused, not written as
// 4294967295.
TEST_F(Gpn2Window, CounterFilesAndTypedCountersAreCheckedBeforeWriting) {
  model_->counters = {10, 20, 30, 40, 50, 60, 70, 80};
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGpn2Test&>(dialog);
    testsupport::ScriptedDialogs dialogs;
    // The block's own file: written without a question.
    const std::string own = dir.File("own.cnt");
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.TimerTimer();
    dialogs.Expect("Файл счетчиков", IDOK, own);
    form.pmCntToFile->trigger();
    model_->counters.fill(0);
    dialogs.Expect("Файл счетчиков", IDOK, own);
    form.pmCntWrite->trigger();
    EXPECT_EQ(model_->counters, (std::array<uint32_t, 8>{10, 20, 30, 40, 50, 60, 70, 80}));

    // Another block's file without counter 3, with two values no counter holds.
    const std::string other = dir.File("other.cnt");
    {
      std::ofstream out(other);
      out << "[Value]\n1=1\n2=2\n4=4\n5=4294967296\n6=-1\n7=7\n8=8\n[SerNum]\n";
      for (int n = 1; n <= 8; ++n) out << n << "=" << (n == 1 ? 7 : 0) << "\n";
    }
    const std::string block_serial = form.core().SerialHex();
    dialogs.Expect("Файл счетчиков", IDOK, other);
    dialogs.Expect("номер в файле 07000000000000" "00, номер блока " + block_serial, IDNO);
    form.pmCntWrite->trigger();
    EXPECT_EQ(model_->counters, (std::array<uint32_t, 8>{10, 20, 30, 40, 50, 60, 70, 80}));
    const std::string question = dialogs.Shown().back().text;
    EXPECT_NE(question.find("нет значений счетчиков 3"), std::string::npos) << question;
    EXPECT_NE(question.find("Счетчик 5: Значение «4294967296» не принято: введите число от 0 до 4294967295"),
              std::string::npos)
        << question;
    EXPECT_NE(question.find("Счетчик 6: Значение «-1»"), std::string::npos) << question;
    EXPECT_TRUE(form.StringGrid1->item(4, 1)->background().color() == QColor(255, 198, 198));
    EXPECT_TRUE(form.StringGrid1->item(5, 1)->background().color() == QColor(255, 198, 198));
    EXPECT_EQ(form.StringGrid1->item(0, 1)->data(Qt::BackgroundRole), QVariant());
    // Yes: only the counters the file gives are written.
    dialogs.Expect("Файл счетчиков", IDOK, other);
    dialogs.Expect("Записать остальные счетчики из файла?", IDYES);
    form.pmCntWrite->trigger();
    EXPECT_EQ(model_->counters, (std::array<uint32_t, 8>{1, 2, 30, 4, 50, 60, 7, 8}));

    // A typed counter outside 0..4294967295 is refused.
    form.StringGrid1->selectRow(1);
    dialogs.Expect("Введите десятичное число", IDOK, "-1");
    dialogs.Expect("Значение «-1» не принято: введите число от 0 до 4294967295", IDOK);
    form.pmWriteCnt->trigger();
    dialogs.Expect("Введите десятичное число", IDOK, "24,7");
    dialogs.Expect("Значение «24,7» не принято", IDOK);
    form.pmWriteCnt->trigger();
    EXPECT_EQ(model_->counters[1], 2u);
    dialogs.Expect("Введите десятичное число", IDOK, "4294967295");
    form.pmWriteCnt->trigger();
    EXPECT_EQ(model_->counters[1], 4294967295u);
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace

namespace {

// The electronic serial number 8 bytes in the block's memory (24..31), its
// check byte made right.
void Gpn2PutSerial(sim::BlockState& block, std::array<uint8_t, 7> code) {
  std::lock_guard<std::mutex> lock(block.mutex);
  for (size_t i = 0; i < 7; ++i) block.memory[24 + i] = code[i];
  block.memory[31] = Crc8Dallas(std::span<const uint8_t>(code.data(), 7));
}

}  // namespace

// The serial number's pop-up (on the number and on the date) reads it again,
// as a click on the number does; the memory page's cells tell what each
// address holds; the settings page shows the loop states between the
// thresholds.
TEST_F(Gpn2Window, SerialReadAgainCellHintsAndTheLoopPicture) {
  Gpn2PutSerial(*block, {0x28, 10, 20, 30, 5, 6, 124});
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGpn2Test&>(dialog);
    EXPECT_EQ(form.LabelSN->text().toStdString().rfind("Номер:  280A141E05067C", 0), 0u) << form.LabelSN->text().toStdString();
    EXPECT_EQ(form.LabelDate->text().toStdString(), "Изготовлен:  30:20:10  05/06/2024");
    std::vector<std::string> items;
    for (QAction* a : form.PopupMenu2->actions()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Записать серийный номер", "Извлечь серийный номер"}));
    for (QLabel* label : {form.LabelSN, form.LabelDate})
      EXPECT_EQ(label->contextMenuPolicy(), Qt::CustomContextMenu) << label->objectName().toStdString();

    // Another number in the block: the menu item, then a click, show it.
    Gpn2PutSerial(*block, {0x28, 11, 21, 31, 7, 8, 125});
    form.pmGetSerNum->trigger();
    EXPECT_EQ(form.LabelSN->text().toStdString().rfind("Номер:  280B151F07087D", 0), 0u) << form.LabelSN->text().toStdString();
    EXPECT_EQ(form.LabelDate->text().toStdString(), "Изготовлен:  31:21:11  07/08/2025");
    Gpn2PutSerial(*block, {0x28, 12, 22, 32, 9, 10, 126});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form.LabelSN, &press);
    QApplication::sendEvent(form.LabelSN, &release);
    EXPECT_EQ(form.LabelSN->text().toStdString().rfind("Номер:  280C162009", 0), 0u) << form.LabelSN->text().toStdString();

    // The memory page: each cell's hint names its address, its value and
    // what the block keeps there.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите пароль для доступа", IDOK, "53170482");
    // The key reaches the window with the focus in an edit too (an edit
    // would take Ctrl+E as the end of its line).
    QKeyEvent ctrl_e(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier);
    QApplication::sendEvent(form.EditSN1, &ctrl_e);
    EXPECT_GE(form.PageControl1->indexOf(form.TabSheetEprom), 0);
    form.PageControl1->setCurrentWidget(form.TabSheetEprom);
    EXPECT_EQ(form.StringGrid3->item(0, 0)->text().toStdString(), "FF");
    const struct {
      int address;
      const char* meaning;
    } cells[] = {
        {0, "Руф адрес"},
        {7, "Руф адрес"},
        {8, ""},
        {24, "Сериальный номер (дата изготовления)"},
        {31, "Сериальный номер (дата изготовления)"},
        {32, "Серийный номер"},
        {35, "Серийный номер"},
        {36, ""},
        {128, "Копия счетчика номер 1 в EPROM"},
        {135, "Копия счетчика номер 2 в EPROM"},
        {159, "Копия счетчика номер 8 в EPROM"},
        {160, ""},
        {207, ""},
        {208, "Настройка НАМУР для канала 1"},
        {231, "Настройка НАМУР для канала 8"},
        {255, "Настройка НАМУР для канала 8"},
    };
    for (const auto& c : cells) {
      SCOPED_TRACE(c.address);
      std::string hint = "Адрес: " + std::to_string(c.address) + " Значение=" +
                         std::to_string(block->Memory(static_cast<uint8_t>(c.address)));
      if (*c.meaning) hint += std::string("\n") + c.meaning;
      form.StringGrid3Click(c.address / 16, c.address % 16);
      EXPECT_EQ(form.StringGrid3->toolTip().toStdString(), hint);
      EXPECT_EQ(form.StringGrid3->item(c.address / 16, c.address % 16)->toolTip().toStdString(), hint);
    }
    EXPECT_EQ(form.StringGrid3->toolTip().toStdString().rfind("Адрес: 255 Значение=255", 0), 0u);
    // The byte 24 holds 0x28: its value goes in decimal.
    form.StringGrid3Click(1, 8);
    EXPECT_EQ(form.StringGrid3->toolTip().toStdString(), "Адрес: 24 Значение=40\nСериальный номер (дата изготовления)");

    // The loop picture: the four states in order, a threshold between each
    // two.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    std::vector<std::string> picture;
    QLayout* row = form.LoopPicture ? form.LoopPicture->layout() : nullptr;
    for (int i = 0; row && i < row->count(); ++i) {
      QWidget* w = row->itemAt(i)->widget();
      if (auto* label = qobject_cast<QLabel*>(w)) picture.push_back(label->text().toStdString());
      else if (w == form.EditPorogH) picture.push_back("H");
      else if (w == form.EditPorogM) picture.push_back("M");
      else if (w == form.EditPorogL) picture.push_back("L");
    }
    EXPECT_EQ(picture, (std::vector<std::string>{"Разомкнут, саботаж", "H", "Разомкнут", "M", "Замкнут", "L",
                                                 "Замкнут, саботаж"}));
    form.resize(760, 460);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_gpn2_eprom_settings").empty());

    // The grids' columns share their client width by their parts (the
    // channel grid's 102 parts of their sum): none lies beyond it.
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QApplication::processEvents();
    const struct {
      QTableWidget* grid;
      std::vector<int> percents;
    } grids[] = {{form.StringGrid1, {8, 18, 14, 8, 10, 12, 16, 16}}, {form.StringGrid2, {5, 15, 15, 15, 20, 30}}};
    for (const auto& g : grids) {
      SCOPED_TRACE(g.grid->objectName().toStdString());
      const int client = g.grid->viewport()->width();
      EXPECT_GT(client, 300);
      int total = 0, parts = 0;
      for (const int p : g.percents) parts += p;
      for (size_t c = 0; c < g.percents.size(); ++c) {
        EXPECT_EQ(g.grid->columnWidth(static_cast<int>(c)), client * g.percents[c] / std::max(parts, 100)) << c;
        total += g.grid->columnWidth(static_cast<int>(c));
      }
      EXPECT_LE(total, client);
    }
    return static_cast<int>(QDialog::Rejected);
  });
}
