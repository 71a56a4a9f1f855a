// The ЛБН-64 test window on a simulated concentrator over a pseudo-terminal:
// opened by the line search for a block of its kind, the page tick, a
// page's kinds set by its button, the memory tab's dump with its regions,
// the hint switches that act on all five grids, the channel-type dialog,
// the poll that waits while the mouse rests over the kind buttons, and
// screenshots.

#include "multiline/ui/lbn64_test_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <string>
#include <vector>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "multiline/ui/register_multiline.h"
#include "platform/ticks.h"
#include "sim/lbn64_sim.h"
#include "support/event_pump.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLbn64 = 30;

class Lbn64Window : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    multiline::SharedLbn64Data() = multiline::Lbn64Data{};
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    sim_ = sim::MakeLbn64Block(kLbn64);
    Place(kLbn64, 36, sim_.state);
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  sim::Lbn64Block sim_;
};

QString Text(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

TEST_F(Lbn64Window, PollsSetsKindsDumpsMemoryAndSharesTheHintSwitch) {
  int result = -1;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLBN64&>(dialog);
    EXPECT_EQ(TestLBN64, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЛБН64 ID=190 VER=259 ["))) << form.windowTitle().toStdString();
    EXPECT_EQ(form.PollTimer()->objectName(), "Timer16");
    EXPECT_EQ(form.PollTimer()->interval(), 2000);
    EXPECT_TRUE(form.PollTimer()->isActive());
    EXPECT_EQ(Text(form.StringGrid_CH[0], 0, 3).toStdString(), "Сопротивление");
    EXPECT_EQ(Text(form.StringGrid_CH[0], 1, 1).toStdString(), "Охранный");

    form.Timer16Timer();
    EXPECT_EQ(form.PanelText(0), " Обменов: 1");
    EXPECT_EQ(form.PanelText(1), " Ошибок: 0");

    // "Герконовое реле (1...16)".
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      sim_.live->reading[0] = 74;
      sim_.live->reading[1] = 75;
    }
    EXPECT_EQ(form.KindButtons[0][3]->text().toStdString(), "Герконовое реле (1...16)");
    form.KindButtons[0][3]->click();
    for (int cell = 10; cell <= 13; ++cell) EXPECT_EQ(block->Memory(static_cast<uint8_t>(cell)), 0xFF);
    EXPECT_EQ(Text(form.StringGrid_CH[0], 1, 1).toStdString(), "Геркон");
    EXPECT_EQ(form.StringGrid_CH[0]->item(1, 2)->toolTip().toStdString(), "Замкнут");
    EXPECT_EQ(form.StringGrid_CH[0]->item(2, 2)->toolTip().toStdString(), "Разомкнут");
    EXPECT_EQ(form.StringGrid_CH[0]->item(1, 1)->background().color(), QColor(255, 255, 0));

    // Page 17..32 filled by the switch.
    form.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(Text(form.StringGrid_CH[1], 16, 0).toStdString(), "32");
    EXPECT_EQ(Text(form.StringGrid_CH[1], 1, 3).toStdString(), "R ~ 414 Ом");

    form.resize(760, 560);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbn64_channels").empty());

    // The channel-type dialog on channel 37 (row 5 of the page 33..48).
    form.PageControl1->setCurrentIndex(2);
    block->ClearTaken();
    const ModalRunner outer = foundation::SetModalRunner([&](QDialog& d) {
      auto& nastr = dynamic_cast<TForm_Nastr&>(d);
      EXPECT_EQ(Form_Nastr, &nastr);
      EXPECT_EQ(nastr.windowTitle().toStdString(), "Установка типа канала");
      const auto taken = block->Taken();
      EXPECT_FALSE(taken.empty());
      if (!taken.empty()) EXPECT_EQ(taken[0], (std::pair<uint8_t, uint8_t>{100, 19}));
      const size_t before = block->Taken().size();
      nastr.RadioGroup_Nastr->button(0)->click();  // already chosen: nothing
      EXPECT_EQ(block->Taken().size(), before);
      nastr.RadioGroup_Nastr->button(1)->click();
      EXPECT_EQ(Text(form.StringGrid_CH[2], 5, 1).toStdString(), "Пожарный");
      EXPECT_EQ(form.StringGrid_CH[2]->item(5, 1)->background().color(), QColor(147, 20, 255));
      nastr.show();
      QApplication::processEvents();
      EXPECT_FALSE(testsupport::Screenshot(nastr, "multiline_lbn64_channel_type").empty());
      nastr.BitBtn_Nastr->click();
      return nastr.result();
    });
    form.GridDblClick(2, 5, 1);
    foundation::SetModalRunner(outer);
    EXPECT_EQ(block->Memory(19), 0x01);
    EXPECT_TRUE(form.PollTimer()->isActive());
    // A double click off the "Тип" column opens nothing and stops the poll.
    form.GridDblClick(2, 5, 2);
    EXPECT_FALSE(form.PollTimer()->isActive());

    // Settings: the NAMUR page reads erased cells and shows the design values.
    form.PCMain->setCurrentIndex(1);
    EXPECT_EQ(form.EditNamRpos->text().toStdString(), "2.2");
    EXPECT_EQ(form.EditNamRpar->text().toStdString(), "5.6");
    form.ButtonWhriteNam->click();
    EXPECT_EQ(form.PanelText(2), " Запись завершена");
    EXPECT_EQ(block->Memory(34), 11);
    EXPECT_EQ(block->Memory(35), 244);
    // Each page's loop picture: the states from the open loop down to the
    // shorted one, beside its thresholds.
    const std::vector<std::vector<std::string>> kZones = {
        {"Разомкнут, саботаж", "Разомкнут", "Замкнут", "Замкнут, саботаж"},
        {"Сработка", "Норма", "Сработка"},
        {"Обрыв", "Норма", "Пожар", "Короткое замыкание"}};
    static const char* const kShots[3] = {"multiline_lbn64_namur", "multiline_lbn64_security",
                                          "multiline_lbn64_fire"};
    for (int page = 0; page < 3; ++page) {
      form.PageControlNastr->setCurrentIndex(page);
      QWidget* sheet = form.PageControlNastr->widget(page);
      for (size_t n = 0; n < kZones[page].size(); ++n) {
        auto* zone = sheet->findChild<QLabel*>(QString("LabelZone%1").arg(n));
        if (!zone) {
          ADD_FAILURE() << "no state " << n << " on settings page " << page;
          continue;
        }
        EXPECT_EQ(zone->text().toStdString(), kZones[page][n]);
      }
      EXPECT_EQ(sheet->findChild<QLabel*>(QString("LabelZone%1").arg(kZones[page].size())), nullptr);
      EXPECT_FALSE(testsupport::Screenshot(form, kShots[page]).empty());
    }
    form.PageControlNastr->setCurrentIndex(0);

    // Memory tab.
    block->SetMemory(10, 0xE4);
    form.PCMain->setCurrentIndex(2);
    EXPECT_FALSE(form.PollTimer()->isActive());
    EXPECT_EQ(form.PanelText(2), " Чтение завершено");
    EXPECT_EQ(Text(form.SGEPROM, 1, 11).toStdString(), "E4");
    EXPECT_EQ(form.SGEPROM->item(1, 11)->background().color(), QColor(47, 255, 173));
    EXPECT_EQ(form.SGEPROM->item(1, 1)->toolTip().toStdString(), "Адрес ЛБН-64 в линии РУФ-47");
    EXPECT_EQ(form.SGEPROM->item(1, 9)->toolTip().toStdString(), "");
    EXPECT_EQ(Text(form.SGEPROM, 0, 16).toStdString(), "0F");
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbn64_memory").empty());

    // Hints off on one page: off on all five grids.
    form.CheckBoxDelHelp[1]->click();
    for (QCheckBox* box : form.CheckBoxDelHelp) EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(form.SGEPROM->item(1, 1)->toolTip().isEmpty());
    EXPECT_TRUE(form.StringGrid_CH[3]->item(1, 1)->toolTip().isEmpty());
    form.CheckBoxDelHelp[4]->click();
    for (QCheckBox* box : form.CheckBoxDelHelp) EXPECT_FALSE(box->isChecked());

    form.PCMain->setCurrentIndex(0);
    EXPECT_TRUE(form.PollTimer()->isActive());
    EXPECT_EQ(form.PanelText(2), "");
    form.findChild<QPushButton*>("BitBtn1")->click();
    result = form.result();
    return result;
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(TestLBN64, nullptr);
}

TEST_F(Lbn64Window, ASilentBlockOpensWithTheDesignCaptionAndItsFirstFailure) {
  testsupport::Setting<int32_t> one{TestOpros, 1};
  // The failure counted is the block's; a controller slowed down by a busy
  // machine must not stop the test with the retry question instead.
  testsupport::AskFlag no_question{0};
  block->SetFault(sim::BlockState::Fault::kSilent);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLBN64&>(dialog);
    EXPECT_EQ(form.windowTitle().toStdString(), "TestLBN64");
    form.Timer16Timer();
    EXPECT_EQ(form.PanelText(1), " Ошибок: 1");
    EXPECT_EQ(form.StatusPanels()->toolTip().toStdString(), "Ошибка чтения ID датчика (ком.255)");
    return static_cast<int>(QDialog::Rejected);
  });
}

// A mouse move (no button held) at `at` in `widget`.
void Lbn64MoveMouse(QWidget* widget, const QPoint& at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

TEST_F(Lbn64Window, ThePollWaitsWhileTheMouseRestsOverTheKindButtons) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLBN64&>(dialog);
    form.resize(760, 560);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.PollTimer()->isActive());
    for (int p : {0, 2}) {
      form.PageControl1->setCurrentIndex(p);
      QApplication::processEvents();
      QGroupBox* box = form.GroupBoxUstAll[p];
      QPushButton* button = form.KindButtons[p][1];
      // Over a button (the move comes to the button itself), then over the
      // group box between two buttons: still the buttons' area.
      Lbn64MoveMouse(button, button->rect().center());
      EXPECT_FALSE(form.PollTimer()->isActive()) << p;
      const QRect below = form.KindButtons[p][2]->geometry();
      Lbn64MoveMouse(box, QPoint(below.center().x(), below.top() - 1));
      EXPECT_FALSE(form.PollTimer()->isActive()) << p;
      // Out across the group box's frame: the poll goes on.
      Lbn64MoveMouse(box, QPoint(2, box->height() - 2));
      EXPECT_TRUE(form.PollTimer()->isActive()) << p;
    }
    return static_cast<int>(QDialog::Rejected);
  });
}

// Pixels of a cell with much blue in them: the white text of a security,
// fire or NAMUR row (its gradient has at most 107 of blue, a reed row's
// none).
int WhiteTextPixels(QTableWidget* grid, int row, int column) {
  const QImage image = grid->viewport()->grab().toImage();
  const QRect cell = grid->visualRect(grid->model()->index(row, column)).intersected(image.rect());
  int count = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      if (QColor(image.pixel(x, y)).blue() > 200) ++count;
  return count;
}

TEST_F(Lbn64Window, SelectedRowsKeepTheTextColourOfTheirKind) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLBN64&>(dialog);
    form.PollTimer()->stop();
    form.SetPageKind(0, multiline::kReedRelay);
    form.SetPageKind(1, multiline::kSecurityLoop);
    form.PollTimer()->stop();
    form.resize(760, 560);
    form.show();
    for (int p : {0, 1}) {
      form.PageControl1->setCurrentIndex(p);
      QTableWidget* grid = form.StringGrid_CH[p];
      grid->selectRow(3);
      QApplication::processEvents();
      EXPECT_FALSE(Text(grid, 3, 1).isEmpty()) << p;
      if (p == 0)
        EXPECT_EQ(WhiteTextPixels(grid, 3, 1), 0) << "a selected reed row is drawn in black";
      else
        EXPECT_GT(WhiteTextPixels(grid, 3, 1), 0) << "a selected security row is drawn in white";
      EXPECT_EQ(grid->rowHeight(1), 21) << p;
      EXPECT_EQ(grid->rowHeight(2), p == 0 ? 21 : 20) << p;
      EXPECT_EQ(grid->rowHeight(3), 20) << p;
    }
    return static_cast<int>(QDialog::Rejected);
  });
}

TEST_F(Lbn64Window, CellHintsShowAtOnceUnlessSwitchedOff) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLBN64&>(dialog);
    form.PollTimer()->stop();
    form.resize(760, 560);
    form.show();
    QApplication::processEvents();
    QTableWidget* grid = form.StringGrid_CH[0];
    const auto centre = [&](int row, int column) { return grid->visualRect(grid->model()->index(row, column)).center(); };
    const std::string state = multiline::StateHintText(form.core().data().StateCode[0]);
    EXPECT_FALSE(state.empty());
    const struct {
      int column;
      std::string hint;
    } cases[] = {{1, "Кликните два раза для установки типа канала"}, {2, state}, {3, "Значение сопротивления цепи"}};
    for (const auto& c : cases) {
      Lbn64MoveMouse(grid->viewport(), centre(1, c.column));
      EXPECT_TRUE(QToolTip::isVisible()) << c.column;
      EXPECT_EQ(QToolTip::text().toStdString(), c.hint) << c.column;
    }
    // A hint that goes away fades for a moment.
    const auto hint_gone = [] {
      const uint64_t deadline = sys::GetTickCount64() + testsupport::kHungTestMs;
      while (QToolTip::isVisible() && sys::GetTickCount64() < deadline) {
        QApplication::processEvents();
        sys::Sleep(10);
      }
      return !QToolTip::isVisible();
    };
    // The number column has no hint.
    Lbn64MoveMouse(grid->viewport(), centre(1, 0));
    EXPECT_TRUE(hint_gone());
    // Switched off on another page: the hint that shows goes away, none comes.
    Lbn64MoveMouse(grid->viewport(), centre(2, 3));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), "Значение сопротивления цепи");
    form.CheckBoxDelHelp[2]->click();
    Lbn64MoveMouse(grid->viewport(), centre(2, 1));
    EXPECT_TRUE(hint_gone());
    Lbn64MoveMouse(grid->viewport(), centre(2, 2));
    EXPECT_FALSE(QToolTip::isVisible());
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
