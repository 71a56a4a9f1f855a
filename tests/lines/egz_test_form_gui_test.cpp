// The ЕГЗ windows on simulated detectors over a pseudo-terminal: the pair
// detector's window and the two-channel sensor's, each opened by the search
// for its ID and version, a track bar move sent to the detector, the gain
// write, and screenshots.

#include "lines/ui/egz_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "block_window_fixture.h"
#include "platform/ticks.h"
#include "support/window_test.h"

namespace {

// Line address of the simulated detector. Both tests place their block under it, each in its own
// fixture, and the version given to EgzBlock differs.
constexpr uint8_t kEgz = 41;

class EgzWindow : public blocktest::BlockWindow {};

// The bars run opposite to the thresholds: position is 200 minus threshold, so thresholds 40 and
// 60 stand at 160 and 140, and moving the left bar to 150 asks for 50.
TEST_F(EgzWindow, PairDetectorWindow) {
  Place(kEgz, 2, sim::EgzBlock(kEgz, 99));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgzTestForm&>(dialog);
    EXPECT_EQ(EgzTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЕГЗ ID=15 VER=99 [")));
    EXPECT_EQ(form.LTrackBar->value(), 160);
    EXPECT_EQ(form.RTrackBar->value(), 140);
    EXPECT_EQ(form.LPorogLabel->text().toStdString(), "40");
    // The pair detector makes no exchange on a tick that comes sooner than kSpacingMs after the
    // last one. Without this wait the tick below would leave the new threshold unsent and the
    // labels unfilled.
    sys::Sleep(lines::EgzTest::kSpacingMs + 60);
    form.LTrackBar->setValue(150);  // threshold 50
    form.TimerTimer();
    EXPECT_EQ(form.core().left_threshold(), 50);
    // The flag drops only when the echo of the line address has confirmed the thresholds, so this
    // proves delivery and not just a moved bar.
    EXPECT_FALSE(form.core().thresholds_changed());
    EXPECT_EQ(form.TempLabel->text().toStdString(), "T= 21 °C");
    EXPECT_EQ(form.LALabel->text().toStdString(), "50");
    EXPECT_EQ(form.OpdChart->Points(2).back().y, 50);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    form.CB3D->setChecked(true);
    EXPECT_TRUE(form.OpdChart->Is3D());
    form.resize(760, 360);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_egz_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(EgzTestForm, nullptr);
}

TEST_F(EgzWindow, TwoChannelSensorWindow) {
  Place(kEgz, 2, sim::EgzBlock(kEgz, 120));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgz2sTst&>(dialog);
    EXPECT_EQ(Egz2sTst, &form);
    EXPECT_EQ(form.Timer->interval(), 1200);
    EXPECT_EQ(form.Pages->tabText(1).toStdString(), "Дополнительные параметры");
    // Bar positions are signed here, -40 and 60, unlike the pair window's 200 minus threshold.
    EXPECT_EQ(form.LTrackBar->value(), -40);
    EXPECT_EQ(form.RTrackBar->value(), 60);
    EXPECT_TRUE(form.ZumItems[1]->isChecked());
    EXPECT_TRUE(form.SV->isChecked());
    EXPECT_TRUE(form.SAVE_ZUM->isEnabled());
    // No wait is needed first: the two-channel sensor exchanges on back-to-back ticks, and each
    // poll adds one log line.
    form.TimerTimer();
    EXPECT_EQ(form.ListBox1->count(), 1);
    EXPECT_EQ(form.ULabel->objectName().toStdString(), "ULINE");
    EXPECT_EQ(form.ULabel->text().toStdString(), "U= 24.7 В");
    EXPECT_EQ(form.UDC1->text().toStdString(), "Sпк= 0.00 В");
    form.READ->click();
    // One line from the poll above plus 17 from the history make 18.
    EXPECT_EQ(form.ListBox1->count(), 18);
    form.resize(760, 380);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_egz2s_test_form").empty());
    // The gain: x4 with both channels.
    form.ZumItems[2]->click();
    form.SV->setChecked(true);
    form.SAVE_ZUM->click();
    EXPECT_EQ(block->Memory(36), 0x24);
    // The second byte is the complement of the first: 0x24 ^ 0xFF = 0xDB.
    EXPECT_EQ(block->Memory(37), 0xDB);
    EXPECT_TRUE(form.ZumItems[2]->isChecked());
    EXPECT_TRUE(form.Timer->isActive());
    // Another page shown: no exchange.
    form.Pages->setCurrentIndex(2);
    // Emptying the record makes the check below speak of this tick alone.
    block->ClearTaken();
    form.TimerTimer();
    EXPECT_TRUE(block->Taken().empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Egz2sTst, nullptr);
}

}  // namespace
