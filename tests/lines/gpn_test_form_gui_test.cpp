// The ГПН tariff counter window on a simulated line over a pseudo-terminal:
// opened by the line search for its kind, the grid's headers and factor
// row, counters scaled by a typed factor, the zone edits filled by the
// first round and written by "Установить", the error list, and a
// screenshot.

#include "lines/ui/gpn_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "block_window_fixture.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "sim/gpn_block_sim.h"
#include "support/artifact_png.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kGpn = 34;

class GpnWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::GpnModel>();
    model->counters[4] = 300;  // channel 2, zone 1
    model->errors = 0x02;
    Place(kGpn, 10, sim::GpnBlock(kGpn, model));
  }
  std::shared_ptr<sim::GpnModel> model;
};

TEST_F(GpnWindow, ShowsCountersZonesAndErrors) {
  // Some fifty exchanges a round: a second attempt keeps a loaded machine's
  // slow answer from failing the round.
  TestOpros = 3;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGpnTestForm&>(dialog);
    EXPECT_EQ(GpnTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ГПН ID=91 VER=260 [")));
    EXPECT_EQ(form.Timer->interval(), 100);
    EXPECT_EQ(form.GridCounters->item(0, 1)->text().toStdString(), "Канал 1");
    EXPECT_EQ(form.GridCounters->item(4, 0)->text().toStdString(), "Зона 4");
    EXPECT_EQ(form.GridCounters->item(5, 0)->text().toStdString(), "Коэфф.");
    form.GridCounters->item(5, 2)->setText("2");
    form.core().keep_spacing = false;
    form.TimerTimer();
    EXPECT_EQ(form.GridCounters->item(1, 2)->text().toStdString(), "600.00");
    EXPECT_EQ(form.GridCounters->item(1, 1)->text().toStdString(), "0.00");
    EXPECT_EQ(form.LabelTime->text().toStdString(), "17.05.24  10:15:30");
    EXPECT_EQ(form.EditHour[1]->text().toStdString(), "10");
    EXPECT_EQ(form.EditMinute[1]->text().toStdString(), "30");
    EXPECT_EQ(form.ListErrors->count(), 1);
    EXPECT_EQ(form.ListErrors->item(0)->text().toStdString(), "произошла ошибка КС тарифных зон");

    form.EditHour[0]->setText("6");
    form.BtnSetZones->click();
    EXPECT_EQ(model->zones[0].first, 7);  // only at the next poll
    form.TimerTimer();
    EXPECT_EQ(model->zones[0].first, 6);
    EXPECT_EQ(form.LabelZonesResult->text().toStdString(), "ОК");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 2, Ошибок: 0, Время опроса: \\d+ мс$"));
    form.show();
    QApplication::processEvents();
    {
      const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
      EXPECT_FALSE(testsupport::Screenshot(form, "lines_gpn_test_form").empty());
    }
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(GpnTestForm, nullptr);
}

// The factors kept in "position.ini" are read whole: a damaged one shows
// 0.00, as a missing one, never its leading digits ("7x" once showed 7.00
// and multiplied the channel's counters by 7).
TEST_F(GpnWindow, DamagedKeptFactorsShowAsMissingOnes) {
  testsupport::Setting<std::string> positions{PositionFileName, dir.File("position.ini")};
  const struct {
    const char* stored;  // nullptr: no key
    const char* shown;
  } cases[lines::GpnTest::kChannels] = {{"7x", "0.00"}, {"1e+06", "1000000.00"}, {"0,5", "0.50"}, {"abc", "0.00"},
                                        {nullptr, "0.00"}};
  {
    TMYIniFile ini(PositionFileName);
    for (int c = 0; c < lines::GpnTest::kChannels; ++c)
      if (cases[c].stored) ini.WriteString("TGpnTestForm", "PARAM" + std::to_string(c + 1), cases[c].stored);
  }
  TestOpros = 3;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TGpnTestForm&>(dialog);
    for (int c = 0; c < lines::GpnTest::kChannels; ++c)
      EXPECT_EQ(form.GridCounters->item(5, c + 1)->text().toStdString(), cases[c].shown) << "channel " << c + 1;
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
