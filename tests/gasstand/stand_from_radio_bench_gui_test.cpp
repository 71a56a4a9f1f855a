// The calibration stand from the radio block window: "Технологическая
// калибровка KAPRIUM" asks the access code, opens the one stand window
// with the radio block window as owner, and a second press brings the same
// window back; the stand takes the packets published to the program.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <filesystem>
#include <memory>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/packet_fanout.h"
#include "site/site_list.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/memory_keyring.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kStandBenchTdve = 6;

TEST(StandFromRadioBench, MenuOpensTheOneStandWindow) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kStandBenchTdve, model);
  site.line.SetDevice(kStandBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  ini.WriteInteger("IrbasStend", "ComPort", 243);
  ini.WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
  // The bench's site 1, with its own folder.
  std::filesystem::create_directories(dir.File("site"));
  struct SiteGuard {
    SObjectRecord saved = SiteRecords[0];
    int count = SiteCount;
    ~SiteGuard() {
      SiteRecords[0] = saved;
      SiteCount = count;
    }
  } site_guard;
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Folder = dir.File("site/");
  SiteCount = 1;
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kStandBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    QAction* item = bench->findChild<QAction*>("mStend");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Технологическая  калибровка KAPRIUM");
    {
      // A wrong code opens nothing.
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, "1");
      item->trigger();
      EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
      dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      item->trigger();
    }
    ASSERT_NE(gasstand_ui::IrbasStend, nullptr);
    gasstand_ui::TIrbasStend* stand = gasstand_ui::IrbasStend;
    EXPECT_EQ(stand->parentWidget(), bench.get());
    EXPECT_TRUE(stand->isVisible());
    stand->hide();
    item->trigger();  // the code is kept: no box
    EXPECT_EQ(gasstand_ui::IrbasStend, stand);
    EXPECT_TRUE(stand->isVisible());
    testsupport::Screenshot(*stand, "gasstand_stand_from_radio_bench");
    // The stand keeps its calibration files in the bench's site folder.
    const std::string name = stand->NewCalibrationFileName();
    EXPECT_EQ(name.rfind(dir.File("site/Kaprium/"), 0), 0u) << name;
    // A key fob press heard by the radio block window reaches the program's
    // packet fan-out, on which the stand listens, while the stand is open.
    RECEIVED_PACKETS heard;
    int announced = 0;
    radio::PacketSubscription listening =
        radio::ReceivedPacketFanOut().Subscribe(heard, [&announced] { ++announced; });
    BUFFER_PACKET press;
    press.Packet[0] = 10;
    press.Packet[1] = '9';
    press.Packet[2] = 5;
    press.Packet[4] = 10;
    bench->ring().Push(press);
    bench->TakePackets();
    EXPECT_EQ(announced, 1);
    BUFFER_PACKET got;
    ASSERT_TRUE(heard.Pop(got));
    EXPECT_EQ(got.Packet[1], '9');
    bench.reset();  // the stand goes with its owner
  }
  EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
  ParamsIni = saved;
}

// Closing the radio block window closes the stand window it opened, which
// stores its settings as on its own close (the ambient temperature typed).
TEST(StandFromRadioBench, ClosingTheBenchStoresTheStandSettings) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kStandBenchTdve, model);
  site.line.SetDevice(kStandBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  ini.WriteInteger("IrbasStend", "ComPort", 243);
  ini.WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
  // The access code entered once is kept (in the keyring, for the bench's
  // "KalibPass"): the next bench on the same settings does not ask again.
  testsupport::MemoryKeyring keyring;
  const struct {
    bool by_close;  // the window's close (done) or its destruction
    const char* typed;
    double stored;
    bool asks;
  } cases[] = {{true, "23,5", 23.5, true}, {false, "18.2", 18.2, false}};
  for (const auto& c : cases) {
    auto bench = std::make_unique<TGpnE>(nullptr, kStandBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    QAction* item = bench->findChild<QAction*>("mStend");
    ASSERT_NE(item, nullptr);
    {
      testsupport::ScriptedDialogs dialogs;
      if (c.asks) dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      item->trigger();
    }
    ASSERT_NE(gasstand_ui::IrbasStend, nullptr);
    gasstand_ui::IrbasStend->EditTemperature->setText(QString::fromUtf8(c.typed));
    if (c.by_close) bench->reject();
    bench.reset();
    EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
    EXPECT_NEAR(ini.ReadFloat("IrbasStend", "Temperature", -1000.0), c.stored, 1e-6) << c.typed;
  }
  ParamsIni = saved;
}

}  // namespace
