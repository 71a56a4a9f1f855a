// The verification window on a radio block: the simulated TDV-E on a
// controller line behind a pseudo-terminal hears the gas meters, the radio
// block window's receiver polls it and hands the 'g' packets to the
// verification window. The radio block window opens on its state page,
// where its receivers only poll the block's state; "Поверка" brings its
// packet page forward, so the block's receive buffer keeps being read for
// the window: every meter heard reaches it, is placed and run through Qmax,
// and the results go into the day's automatic save.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "gasverify/ui/kalib_form.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kKalibBenchTdve = 6;
// Waits for what the receiver thread does over the loaded machine's line.
constexpr int kKalibBenchWaitMs = 60000;

// A meter's 'g' packet as it is heard in the air: its counter in whole
// litres, its CRC set.
std::vector<uint8_t> KalibGasPacket(uint32_t serial, uint32_t litres) {
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[5] = 20;
  p[10] = litres & 0xFF;
  p[11] = (litres >> 8) & 0xFF;
  p[20] = 21;
  radio::SetPacketCrc(p);
  return p;
}

std::string KalibCellText(QTableWidget* grid, int row, int column) {
  const auto* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

std::string KalibLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Everything the block heard was read out of it.
bool BlockDrained(sim::TdveModel& model) {
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.heard.empty() && model.reading.empty();
}

TEST(KalibOnTdve, MetersHeardByTheBlockKeepReachingTheVerificationWindow) {
  testsupport::EnsureApp();
  linebus::PtySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kKalibBenchTdve, sim::BlockDevice(sim::TdveBlock(kKalibBenchTdve, model)));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
  const auto previous = radio::SetReceiverHostMaker([] {
    radio_tdve::TdveHostOptions options;
    options.attempts = 2;
    return radio_tdve::MakeTdveReceiverHost(options);
  });
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kKalibBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    ASSERT_TRUE(bench->HasReceivers());
    // The window's timer has run on the state page it opens on (its
    // quality line is the timer's), so its receivers only poll the state.
    ASSERT_EQ(bench->PageControl1->currentWidget(), bench->TabSheetState);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return bench->StatusBar1[2]->text().startsWith(QString::fromUtf8("Качество РУФ обмена: ")); }));
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      bench->findChild<QAction*>("mPoverka")->trigger();
    }
    gasverify_ui::TKalib* window = gasverify_ui::Kalib;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(bench->PageControl1->currentWidget(), bench->TabSheetPackets);
    window->SiteFolder = [&dir] { return dir.File("site"); };
    window->EditTemp->setText("20,0");
    window->EditQ[gasverify::kQmax]->setText("10");

    // The first meter reaches the window, and the next ones after it.
    const uint32_t serials[3] = {0xA0001, 0xA0002, 0xA0003};
    model->Hear(KalibGasPacket(serials[0], 99), 90);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }))
        << "the first packet still in the block: " << !BlockDrained(*model);
    model->Hear(KalibGasPacket(serials[1], 99), 90);
    model->Hear(KalibGasPacket(serials[2], 99), 90);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "3"; }))
        << "meters listed: " << window->LabelQCnt->text().toStdString()
        << ", packets left in the block: " << !BlockDrained(*model);
    EXPECT_TRUE(BlockDrained(*model));
    EXPECT_EQ(bench->LabelPacketCounter->text(), "3");

    // They are placed and run through Qmax on the packets that follow:
    // 10 l against the 10 l reference at place 1, 11 l at place 2.
    window->SpeedButtonUpClick();
    ASSERT_EQ(KalibCellText(window->StringGrid1, 2, 1), "10-00002");
    window->StartClick(gasverify::kQmax);
    ASSERT_EQ(window->Bench().State(), 1);
    for (uint32_t serial : serials) model->Hear(KalibGasPacket(serial, 100), 90);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 2; }));
    window->StopClick(gasverify::kQmax);
    const uint32_t ends[3] = {110, 111, 110};
    for (int i = 0; i < 3; ++i) model->Hear(KalibGasPacket(serials[i], ends[i]), 90);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 0; }));
    EXPECT_TRUE(BlockDrained(*model));
    // With the place errors added (-0.10 % at place 1, -0.20 % at place 2).
    EXPECT_EQ(KalibCellText(window->ResultGrid[gasverify::kQmax], 1, 4), KalibLocal("-0.10"));
    EXPECT_EQ(KalibCellText(window->ResultGrid[gasverify::kQmax], 2, 4), KalibLocal("9.80"));
    EXPECT_EQ(window->LampColour(gasverify::kQmax), gasverify_ui::TKalib::kLampOn);
    EXPECT_TRUE(window->ResultsModified());
    testsupport::Screenshot(*window, "gasverify_kalib_on_tdve");
    window->pmAutoClick();
    const std::string day =
        dir.File("site") + "/DATA/" + gasverify_ui::TKalib::DayFolderName(QDate::currentDate());
    EXPECT_TRUE(std::filesystem::exists(day + "/1.klf"));
    EXPECT_FALSE(window->ResultsModified());
    bench.reset();
  }
  EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  radio::SetReceiverHostMaker(previous);
  ParamsIni = saved;
}

}  // namespace
