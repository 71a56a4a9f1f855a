// The verification window from the radio block window: "Поверка" and
// "Индивидуальная поверка" ask the access code and open the one
// verification window with the radio block window as owner; it goes with
// its owner.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QLabel>

#include <memory>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/stand_dialogs.h"
#include "foundation/ui/modal_runner.h"
#include "gasverify/ui/kalib_form.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/packet_format.h"
#include "support/event_pump.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kVerifyBenchTdve = 6;

TEST(KalibFromRadioBench, MenuOpensTheOneVerificationWindow) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kVerifyBenchTdve, model);
  site.line.SetDevice(kVerifyBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kVerifyBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    QAction* item = bench->findChild<QAction*>("mPoverka");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Поверка");
    ASSERT_NE(bench->findChild<QAction*>("mPoverkaInd"), nullptr);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, "1");  // a wrong code opens nothing
      item->trigger();
      EXPECT_EQ(gasverify_ui::Kalib, nullptr);
      dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      item->trigger();
    }
    ASSERT_NE(gasverify_ui::Kalib, nullptr);
    gasverify_ui::TKalib* window = gasverify_ui::Kalib;
    EXPECT_EQ(window->parentWidget(), bench.get());
    EXPECT_TRUE(window->isVisible());
    item->trigger();  // the code is kept: no box, the same window
    EXPECT_EQ(gasverify_ui::Kalib, window);
    testsupport::Screenshot(*window, "gasverify_kalib_from_radio_bench");
    // The shortcut command through the radio block window: no site is
    // selected in the main window, so only the warning comes.
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Не выбран объект подключения в основном окне...", IDOK);
      window->mShortCutClick();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_EQ(dialogs.Shown().back().caption, "Внимание");
    }
    // "Калибровка" shows its panel and menu under its caption.
    window->mKalibrovka->trigger();
    EXPECT_EQ(window->windowTitle().toStdString(), "Калибровка счетчиков");
    EXPECT_TRUE(window->PanelCorr->isVisibleTo(window));
    EXPECT_TRUE(window->MenuAction->menuAction()->isVisible());
    bench.reset();
  }
  EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  ParamsIni = saved;
}

// A gas meter under test heard by the radio block window opens the
// verification window by itself when "Автоматически открывать
// дополнительные окна" is checked and the access code is given; the packet
// that opened it is the window's first.
TEST(KalibFromRadioBench, AGasMeterPacketOpensTheWindowWhenCompanionWindowsOpenByThemselves) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kVerifyBenchTdve, model);
  site.line.SetDevice(kVerifyBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  const auto meter_packet = [](uint8_t type) {
    std::vector<uint8_t> bytes(27, 0);
    bytes[0] = 27;
    bytes[1] = type;
    bytes[2] = 0x01;  // meter 12-00001
    bytes[4] = 12;
    bytes[5] = 20;
    radio::SetPacketCrc(bytes);
    BUFFER_PACKET packet;
    packet.SetPacket(bytes);
    packet.Info.Address = kVerifyBenchTdve;
    return packet;
  };
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kVerifyBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    bench->Timer1->stop();
    bench->Timer2->stop();
    testsupport::ScriptedDialogs dialogs;
    bench->mAutoWindow->setChecked(false);
    bench->ring().Push(meter_packet('g'));
    bench->TakePackets();
    EXPECT_EQ(gasverify_ui::Kalib, nullptr) << "not asked for";
    bench->mAutoWindow->setChecked(true);
    bench->ring().Push(meter_packet('9'));  // a key fob opens nothing
    bench->TakePackets();
    EXPECT_EQ(gasverify_ui::Kalib, nullptr);
    EXPECT_TRUE(dialogs.Shown().empty());
    dialogs.Expect("", IDOK, "1");  // a wrong code opens nothing
    bench->ring().Push(meter_packet('g'));
    bench->TakePackets();
    EXPECT_EQ(gasverify_ui::Kalib, nullptr);
    dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
    bench->ring().Push(meter_packet('g'));
    bench->TakePackets();
    ASSERT_NE(gasverify_ui::Kalib, nullptr);
    gasverify_ui::TKalib* window = gasverify_ui::Kalib;
    EXPECT_EQ(window->parentWidget(), bench.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Поверка счетчиков");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
    // Open: the next packets only reach it.
    bench->ring().Push(meter_packet('g'));
    bench->TakePackets();
    EXPECT_EQ(gasverify_ui::Kalib, window);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    bench.reset();
  }
  EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  ParamsIni = saved;
}

// Closing the radio block window closes the verification window it opened;
// unsaved results kept by the operator ("Отмена") keep both windows open.
TEST(KalibFromRadioBench, ClosingTheBenchAsksForUnsavedResults) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kVerifyBenchTdve, model);
  site.line.SetDevice(kVerifyBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  int asked = 0;
  int answer = gasstand_ui::kModalCancel;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    if (!dynamic_cast<gasstand_ui::TFormKalibSave*>(&dialog)) return gasstand_ui::kModalCancel;
    ++asked;
    return answer;
  });
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kVerifyBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    bench->show();
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      bench->findChild<QAction*>("mPoverka")->trigger();
    }
    ASSERT_NE(gasverify_ui::Kalib, nullptr);
    gasverify_ui::Kalib->SetResultsModified(true);
    bench->reject();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(bench->isVisible()) << "the results were kept: the radio block window stays";
    ASSERT_NE(gasverify_ui::Kalib, nullptr);
    EXPECT_TRUE(gasverify_ui::Kalib->isVisible());
    answer = gasstand_ui::kModalNoSave;
    bench->reject();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(bench->isVisible());
    EXPECT_FALSE(gasverify_ui::Kalib && gasverify_ui::Kalib->isVisible());
    bench.reset();
  }
  EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  foundation::SetModalRunner(previous);
  ParamsIni = saved;
}

}  // namespace
