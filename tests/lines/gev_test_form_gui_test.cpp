// The ГЕВ analog input window on a simulated block over a pseudo-terminal:
// opened by the line search's test action, caption and pages, a channel
// page's codes and values, the memory page with a byte typed in hex and
// read back, a failed memory write's box, the calibration page's
// "Применить", the ranges, the log period's file name, and a screenshot.

#include "lines/ui/gev_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "block_window_fixture.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/scripted_dialogs.h"

namespace {

// Walks one open window through its pages in a single test, comparing what the controls show with
// what the simulated block's memory holds. The steps build on each other: the byte written on the
// memory page, the silenced write command and its release, and the calibration and ranges all act
// on the same block. Message and input boxes are answered by a script set up before the action
// that raises them. The test's function gets the dialog while it is open, and the checks on the
// global form pointer cover both its life and its end.
constexpr uint8_t kGev = 72;

// A control of the window by its object name.
template <typename T>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class GevWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kGev, 18, sim::GevBlock(kGev)); }
};

TEST_F(GevWindow, PollsChannelsEditsMemoryAndCalibrates) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGevTestForm&>(dialog);
    EXPECT_EQ(GevTestForm, &form);
    auto* pages = Child<QTabWidget>(form, "PageControl1");
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ГЕВ ID=82 VER=259 [")));
    EXPECT_EQ(form.PollTimer()->interval(), 20);
    EXPECT_TRUE(pages->isTabVisible(lines::GevTest::kConfiguration));
    EXPECT_EQ(Child<QLineEdit>(form, "EditPrefix")->text().toStdString(), "09");
    EXPECT_EQ(Child<QLineEdit>(form, "EditNumber")->text().toStdString(), "0016");
    EXPECT_FALSE(Child<QPushButton>(form, "BtnWriteSerial")->isEnabled());
    // The filter flags hold one bit per channel; the simulated block starts with 0Fh, so boxes 0
    // to 3 are ticked and box 4 is not.
    EXPECT_TRUE(form.CheckBoxFilter[3]->isChecked());
    EXPECT_FALSE(form.CheckBoxFilter[4]->isChecked());
    EXPECT_EQ(Child<QComboBox>(form, "ComboThreshold")->currentIndex(), 1);
    EXPECT_TRUE(Child<QRadioButton>(form, "RadioRange8_3")->isChecked());
    // A channel's slot is 24 bytes and a point takes 6, a 16-bit code and a 32-bit float, so four
    // rows fill it.
    EXPECT_EQ(form.GridCalib->rowCount(), 4);
    EXPECT_EQ(form.GridCalib->item(1, 0)->text().toStdString(), "2000");
    EXPECT_EQ(form.GridCalib->item(1, 1)->text().toStdString(), "10.000");

    // Calling the timer's slot by hand runs the first cycle without waiting. The count of 1 is
    // checked before processEvents below, which may let the real timer add cycles.
    form.TimerTimer();
    EXPECT_EQ(form.LabelCode[0]->text().toStdString(), "1500");
    EXPECT_EQ(form.LabelResult[0]->text().toStdString(), "5.0000");
    EXPECT_EQ(form.LabelResult[1]->text().toStdString(), "Нет калиб. данных");
    EXPECT_EQ(form.LabelCode[0]->toolTip().toStdString(), "Код АЦП");
    EXPECT_EQ(form.PanelText(0).rfind("Обменов: 1, Ошибок: 0, Время опроса: ", 0), 0u) << form.PanelText(0);
    form.resize(760, 520);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_gev_test_form").empty());

    pages->setCurrentIndex(lines::GevTest::kEprom);
    EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "X0");
    EXPECT_EQ(form.StringGrid1->item(3, 0)->text().toStdString(), "2X");
    // Row 0 and column 0 are headings, so a cell's address is (row - 1) x 16 + column - 1: here 2
    // x 16 + 0 = 32, and cell (3, 9) below is 40.
    EXPECT_EQ(form.StringGrid1->item(3, 1)->text().toStdString(), "09");  // address 32
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите число (0x.. - HEX)", IDOK, "0x1F");
      form.GridDoubleClick(3, 9);  // address 40
      EXPECT_EQ(dialogs.Shown().at(0).caption, "EPROM[40]");
    }
    EXPECT_EQ(block->Memory(40), 31);
    EXPECT_EQ(form.StringGrid1->item(3, 9)->text().toStdString(), "1F");
    form.GridClick(3, 2);
    EXPECT_EQ(form.StringGrid1->toolTip().toStdString(), "Адрес: 33 Значение=16\nСерийный номер");
    const auto before = block->Memory(41);
    {
      // Not a byte: refused with the range, nothing written (300 once
      // went to the block as 44).
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите число (0x.. - HEX)", IDOK, "300");
      dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
      form.GridDoubleClick(3, 10);
    }
    EXPECT_EQ(block->Memory(41), before);
    // Command 101 writes a memory byte. With it unanswered the input is valid but the byte is not
    // stored, which brings up the second box.
    block->unanswered.insert(101);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите число (0x.. - HEX)", IDOK, "44");
      dialogs.Expect("Не удалось записать в EPROM...", IDOK);
      form.GridDoubleClick(3, 10);
      EXPECT_EQ(dialogs.Shown().at(1).caption, "ВНИМАНИЕ");
    }
    // Must come before the calibration page, whose "Применить" also writes its bytes with command
    // 101.
    block->unanswered.clear();
    form.GridDoubleClick(0, 0);  // a fixed cell does nothing

    pages->setCurrentIndex(lines::GevTest::kCalibration);
    // The spin box counts channels from 1, so 3 is tables()[2], with its slot at 64 + 24 x 2 =
    // 112.
    Child<QSpinBox>(form, "SpinCalibChannel")->setValue(3);
    // The table takes ownership of the items and deletes those they replace, so nothing is freed
    // here.
    form.GridCalib->setItem(0, 0, new QTableWidgetItem("1000"));
    form.GridCalib->setItem(0, 1, new QTableWidgetItem("0"));
    form.GridCalib->setItem(1, 0, new QTableWidgetItem("2000"));
    form.GridCalib->setItem(1, 1, new QTableWidgetItem("10"));
    Child<QPushButton>(form, "BtnApply")->click();
    EXPECT_EQ(form.core().tables()[2].Count(), 2u);
    // The second point starts 6 bytes into the slot. Its code 2000 is 07D0h, stored low byte
    // first, so D0h leads; byte 11 is the top byte of the float 10.0, 41200000h.
    EXPECT_EQ(block->Memory(64 + 48 + 6), 0xD0);
    EXPECT_EQ(block->Memory(64 + 48 + 11), 0x41);
    // The typed "10" comes back with three decimals, so the grid was refilled from the applied
    // table.
    EXPECT_EQ(form.GridCalib->item(1, 1)->text().toStdString(), "10.000");

    Child<QRadioButton>(form, "RadioRange5_3")->setChecked(true);
    Child<QPushButton>(form, "BtnWriteRanges")->click();
    // Each of the four ranges takes two bits, the first one lowest. From 0, 1, 2, 3 the first
    // becomes 3: 3 + 4 x 1 + 16 x 2 + 64 x 3 = 231 = E7h.
    EXPECT_EQ(block->Memory(62), 0xE7);

    Child<QSpinBox>(form, "SpinPeriod")->setValue(5);
    EXPECT_EQ(form.PanelText(1), lines::GevTest::LogPath());
    return static_cast<int>(QDialog::Rejected);
  });
  // Once the dialog has closed the global pointer must be null again, or later users would reach a
  // form that is gone.
  EXPECT_EQ(GevTestForm, nullptr);
}

}  // namespace
