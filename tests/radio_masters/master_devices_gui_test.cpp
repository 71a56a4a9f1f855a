// Master devices from the workbench's "Радиосеть" page, on its own receiver
// over a simulated line with masters in the TDV-E's air: the search makes a
// tile per answering master, the tile's commands switch and ask it, and
// the workbench answers the masters' commands for this computer as a
// station, with the state of "Подтверждать пакеты ретр.".

#include "radio/masters/ui/master_devices.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/radio_master_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kMasterTdve = 7;
constexpr int kMasterWaitMs = 30000;
const std::array<uint8_t, 4> kMasterA{10, 1, 2, 50};
const std::array<uint8_t, 4> kMasterB{10, 1, 2, 51};
const std::string kStationName30 = "ormix-master-station-test-0001";

constexpr uint32_t MdIp(std::array<uint8_t, 4> a) {
  return static_cast<uint32_t>(a[0]) | static_cast<uint32_t>(a[1]) << 8 | static_cast<uint32_t>(a[2]) << 16 |
         static_cast<uint32_t>(a[3]) << 24;
}

radio_masters::LocalAddressLookup MdStationLookup() {
  radio_masters::LocalAddressLookup lookup;
  lookup.HostName = [] { return std::optional<std::string>(kStationName30); };
  lookup.Resolve = [](const std::string&) {
    return std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{MdIp({10, 1, 2, 3})});
  };
  return lookup;
}

// The master messages a master heard from the station 10.1.2.3.
std::vector<sim::MasterRadioDevice::Heard> MdFromStation(sim::MasterRadioDevice& master) {
  std::vector<sim::MasterRadioDevice::Heard> out;
  for (const auto& h : master.Snapshot().heard)
    if (h.sender == std::array<uint8_t, 4>{10, 1, 2, 3}) out.push_back(h);
  return out;
}

size_t MdAnswersOfKind(sim::MasterRadioDevice& master, uint8_t kind) {
  const auto heard = MdFromStation(master);
  return static_cast<size_t>(
      std::count_if(heard.begin(), heard.end(), [kind](const auto& h) { return h.command == kind; }));
}

QAction* MdTileItem(TFrameMaster& tile, const char* name) { return tile.PopupMenu1->findChild<QAction*>(name); }

// The workbench on its simulated line with masters in the air.
struct MasterBench {
  MasterBench() {
    testsupport::EnsureApp();
    site.line.SetDevice(kMasterTdve, sim::BlockDevice(sim::TdveBlock(kMasterTdve, model)));
    ready = site.Ready();
    ini.WriteInteger("GpnE", "Period", 20);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~MasterBench() {
    form.reset();
    radio::SetReceiverHostMaker(previous);
  }
  std::shared_ptr<sim::MasterRadioDevice> AddMaster(std::array<uint8_t, 4> ip, std::string id) {
    auto m = std::make_shared<sim::MasterRadioDevice>(ip, std::move(id), "master 2.1", 12);
    m->sign = [](std::vector<uint8_t>& p) { radio::SignPacket(p, "58302947"); };
    m->Attach(model);
    return m;
  }
  bool Open() {
    form = std::make_unique<TGpnE>(nullptr, kMasterTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    if (!form->HasReceivers() || !form->masters()) return false;
    form->resize(1400, 800);
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheetNet);
    return testsupport::PumpEventsUntil([&] { return form->send_path().busy_countdown == 0; });
  }
  TGpnEMasters& masters() { return *form->masters(); }
  TFrameMaster* Tile(std::array<uint8_t, 4> ip) { return masters().FindMasterFrame(MdIp(ip)); }

  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  testsupport::TempDir dir;
  TFastIniFile ini{dir.File("params.ini")};
  radio::ReceiverHostMaker previous;
  std::unique_ptr<TGpnE> form;
  bool ready = false;
};

// The station's part: commands for this computer are answered with the
// check box's state, others and the masters' own answers are not.
void MdStationAnswers(MasterBench& bench, sim::MasterRadioDevice& master, const std::string& expected_id) {
  TGpnEMasters& masters = bench.masters();
  ASSERT_NE(masters.CheckBoxRecRetr, nullptr);
  masters.CheckBoxRecRetr->setChecked(false);
  const size_t asks_before = MdAnswersOfKind(master, 1);
  const size_t switches_before = MdAnswersOfKind(master, 3);

  // To 10.255.255.255: kind 1, the check box's state, the host name field.
  master.Command(0, 'T', {10, 255, 255, 255});
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MdAnswersOfKind(master, 1) == asks_before + 1; }));
  auto answer = MdFromStation(master).back();
  EXPECT_EQ(answer.command, 1);
  EXPECT_EQ(answer.argument, 255) << "not confirming";
  EXPECT_EQ(answer.addressee, (std::array<uint8_t, 4>{10, 1, 2, 50}));
  EXPECT_EQ(answer.tag, 'T');
  EXPECT_EQ(answer.text, expected_id);

  // To 10.1.2.4: nothing; the switch that follows it is answered alone.
  master.Command(0, 0, {10, 1, 2, 4});
  master.Command(2, 0, {10, 1, 2, 3});
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MdAnswersOfKind(master, 3) == switches_before + 1; }));
  EXPECT_EQ(MdAnswersOfKind(master, 1), asks_before + 1) << "the message to 10.1.2.4 was answered";
  EXPECT_TRUE(masters.CheckBoxRecRetr->isChecked());
  answer = MdFromStation(master).back();
  EXPECT_EQ(answer.argument, 0) << "confirming";

  // Deactivated for 30 minutes: unchecked, state 255.
  master.Command(2, 30, {255, 255, 255, 255});
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MdAnswersOfKind(master, 3) == switches_before + 2; }));
  EXPECT_FALSE(masters.CheckBoxRecRetr->isChecked());
  EXPECT_EQ(MdFromStation(master).back().argument, 255);

  // Rebuild the zones: the zone packet goes, the box stays as it was.
  masters.CheckBoxRecRetr->setChecked(true);
  master.Command(2, 2, {10, 1, 2, 3});
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MdAnswersOfKind(master, 3) == switches_before + 3; }));
  EXPECT_TRUE(masters.CheckBoxRecRetr->isChecked());
  EXPECT_EQ(MdFromStation(master).back().argument, 0);
  const auto sent = sim::TdveTransmitted(*bench.model);
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& p) { return p.size() > 1 && p[1] == 'Z'; }))
      << "the zone definition";
  EXPECT_EQ(masters.PendingAnswers(), 0);

  // A command without the radio password's signature is not obeyed: the
  // signed ask that follows it is answered alone, the box unchanged.
  master.Command(2, 30, {10, 1, 2, 3}, false);
  master.Command(0, 0, {10, 1, 2, 3});
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MdAnswersOfKind(master, 1) == asks_before + 2; }));
  EXPECT_EQ(MdAnswersOfKind(master, 3), switches_before + 3);
  EXPECT_TRUE(masters.CheckBoxRecRetr->isChecked());
}

}  // namespace

TEST(MasterDevicesOnAir, SearchTilesTileCommandsAndTheStationsAnswers) {
  MasterBench bench;
  ASSERT_TRUE(bench.ready);
  auto master = bench.AddMaster(kMasterA, "KOTEL-1");
  master->SetState(255);
  ASSERT_TRUE(bench.Open());
  TGpnEMasters& masters = bench.masters();
  masters.SetAddressLookup(MdStationLookup());

  // The page's popup holds the master items, enabled after the start-up wait.
  bench.form->PopupMenuNet->popup(QPoint(0, 0));
  EXPECT_TRUE(masters.pmMasterFind->isEnabled());
  EXPECT_EQ(masters.pmMasterFind->text().toStdString(), "Поиск мастер-устройств");
  bench.form->PopupMenuNet->hide();

  masters.pmMasterFindClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench.Tile(kMasterA) != nullptr; }));
  TFrameMaster* tile = bench.Tile(kMasterA);
  EXPECT_EQ(tile->objectName().left(11).toStdString(), "FrameMaster");
  EXPECT_EQ(tile->pos(), QPoint(8, 320));
  EXPECT_EQ(tile->LabelInfo->text().toStdString(), "Неактивен");
  EXPECT_EQ(tile->CounterCount, 12);
  EXPECT_EQ(tile->LabelIp->text().toStdString(), "10.1.2.50");
  // The search went to everyone from this computer; the master's answer is
  // not answered.
  auto heard = MdFromStation(*master);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].command, 0);
  EXPECT_EQ(heard[0].argument, 0);
  EXPECT_EQ(heard[0].addressee, (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(masters.PendingAnswers(), 0);

  // The tile's commands go to its master.
  MdTileItem(*tile, "pmActivate")->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->ActiveState == 0; }));
  EXPECT_EQ(tile->LabelInfo->text().toStdString(), "Активен");
  MdTileItem(*tile, "pmAsk")->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->MasterIdText == "KOTEL-1"; }));
  EXPECT_EQ(tile->LabelIp->text().toStdString(), "KOTEL-1");
  MdTileItem(*tile, "pmAskAll")->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->FirmwareText == "master 2.1"; }));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите время в минутах (3-254)", IDOK, "2");
    dialogs.Expect("Значение «2» не принято: введите число от 3 до 254", IDOK);
    tile->pmDeActivateTimeClick();
    dialogs.Expect("Введите время в минутах (3-254)", IDOK, "45");
    tile->pmDeActivateTimeClick();
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->ActiveState == 45; }));
  EXPECT_EQ(tile->LabelInfo->text().toStdString(), "Неактивен 45 мин");
  heard = MdFromStation(*master);
  EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const auto& h) { return h.command == 2 && h.argument == 2; }))
      << "2 minutes is outside 3..254 and sends nothing";

  // The page's items ask the address; a cancel sends nothing.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите адрес", IDCANCEL, "10.1.2.50");
    const size_t before = MdFromStation(*master).size();
    masters.pmMasterDeactivateClick();
    // A typed address is taken whole: 10.1.2.306 is refused, not sent to as
    // 10.1.2.50, and nothing goes out.
    for (const char* typed : {"10.1.2.306", "10.1.2", "10.1.2.50x"}) {
      dialogs.Expect("Введите адрес", IDOK, typed);
      dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
      masters.pmMasterDeactivateClick();
    }
    dialogs.Expect("Введите адрес", IDOK, "10.1.2.50");
    masters.pmMasterDeactivateClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->ActiveState == 255; }));
    EXPECT_EQ(MdFromStation(*master).size(), before + 1);
  }
  // The request form reaches the master with its argument.
  ASSERT_TRUE(masters.SendMasterRequest(0x0203, MdIp(kMasterA)));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !master->Snapshot().requests.empty(); }));
  EXPECT_EQ(master->Snapshot().requests.back(), 0x0203);
  testsupport::Screenshot(*bench.form, "gpne_master_devices");

  MdStationAnswers(bench, *master, kStationName30.substr(0, 22));

  // Replayed packets: an answer makes its tile, a command is not answered.
  BUFFER_PACKET replay;
  std::vector<uint8_t> other(21, 0);
  other[0] = 21;
  other[1] = 1;
  other[10] = 3;
  other[11] = 0;
  for (size_t i = 0; i < 4; ++i) other[16 + i] = std::array<uint8_t, 4>{10, 1, 2, 60}[i];
  radio::SetPacketCrc(other);
  replay.SetPacket(other);
  bench.form->receive_path().ReceivePacket(replay, 0, false);
  EXPECT_NE(bench.Tile({10, 1, 2, 60}), nullptr);
  other[10] = 0;
  other[12] = other[13] = other[14] = other[15] = 255;
  radio::SetPacketCrc(other);
  replay.SetPacket(other);
  bench.form->receive_path().ReceivePacket(replay, 0, false);
  EXPECT_EQ(masters.PendingAnswers(), 0);
  EXPECT_EQ(masters.MasterFrames().size(), 2u);
  EXPECT_EQ(masters.MasterFrames()[1]->pos(), QPoint(8, 320 + masters.MasterFrames()[0]->height() + 4));

  // A new search first frees the tiles: a silent master disappears.
  master->SetFault(sim::MasterRadioDevice::Fault::kSilent, 1);
  masters.pmMasterFindClick();
  EXPECT_TRUE(masters.MasterFrames().empty());
}

TEST(MasterDevicesOnAir, DamagedAnswersMakeNoTileOrOnlyWhatTheyCarry) {
  struct Case {
    sim::MasterRadioDevice::Fault fault;
    const char* name;
    bool tile;            // of the faulty master's own address
    bool other_address;   // a tile of the address it named instead
    bool counters;        // its 'C' field taken
  };
  const Case cases[] = {
      {sim::MasterRadioDevice::Fault::kSilent, "silent", false, false, false},
      {sim::MasterRadioDevice::Fault::kWrongChecksum, "wrong-checksum", false, false, false},
      {sim::MasterRadioDevice::Fault::kShort, "short", false, false, false},
      {sim::MasterRadioDevice::Fault::kWrongAddress, "wrong-address", false, true, true},
      {sim::MasterRadioDevice::Fault::kGarbled, "garbled", true, false, false},
  };
  MasterBench bench;
  ASSERT_TRUE(bench.ready);
  // The faulty master answers first, the good one after it.
  auto faulty = bench.AddMaster(kMasterA, "A");
  auto good = bench.AddMaster(kMasterB, "B");
  ASSERT_TRUE(bench.Open());
  bench.masters().SetAddressLookup(MdStationLookup());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faulty->SetFault(c.fault, 1);
    bench.masters().pmMasterFindClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench.Tile(kMasterB) != nullptr; }));
    TFrameMaster* own = bench.Tile(kMasterA);
    EXPECT_EQ(own != nullptr, c.tile);
    TFrameMaster* named = bench.Tile({10, 1, 2, 50 ^ 0x40});
    EXPECT_EQ(named != nullptr, c.other_address);
    if (own) EXPECT_EQ(own->CounterCount, c.counters ? 12 : 0);
    if (named) EXPECT_EQ(named->CounterCount, 12);
    EXPECT_EQ(bench.masters().PendingAnswers(), 0);
  }
}

TEST(MasterDevicesOnAir, WithoutItsAddressTheWorkbenchSendsAndAnswersNothing) {
  MasterBench bench;
  ASSERT_TRUE(bench.ready);
  auto master = bench.AddMaster(kMasterA, "KOTEL-1");
  ASSERT_TRUE(bench.Open());
  TGpnEMasters& masters = bench.masters();
  radio_masters::LocalAddressLookup nameless;
  nameless.HostName = [] { return std::optional<std::string>(); };
  nameless.Resolve = [](const std::string&) { return std::optional<std::vector<uint32_t>>(); };
  radio_masters::LocalAddressLookup unresolved = MdStationLookup();
  unresolved.Resolve = nameless.Resolve;
  {
    testsupport::ScriptedDialogs dialogs;
    masters.SetAddressLookup(nameless);
    dialogs.Expect("Не удается определить имя компьютера...", IDOK);
    masters.pmMasterFindClick();
    EXPECT_EQ(dialogs.Shown().at(0).caption, "ВНИМАНИЕ");
    // A master's command is not answered without the address either.
    masters.SetAddressLookup(unresolved);
    dialogs.Expect("Не удается определить IP адрес...", IDOK);
    master->Command(0, 0, {255, 255, 255, 255});
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 2; }));
    EXPECT_EQ(masters.PendingAnswers(), 0);
  }
  // With the address back the search goes, and it is the first message
  // the master hears from this station.
  masters.SetAddressLookup(MdStationLookup());
  masters.pmMasterFindClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench.Tile(kMasterA) != nullptr; }));
  EXPECT_EQ(MdFromStation(*master).size(), 1u);
}

// Inside its own network, host-name and mount namespaces (started by the
// test below): the address comes from the system's own host name, which
// /etc/hosts maps to 10.1.2.3 on the loopback.
TEST(MasterStationNamespace, DISABLED_AnswersForItsOwnAddressInside) {
  const char* marker = std::getenv("ORMIX_MASTERS_NS_MARKER");
  const char* hosts = std::getenv("ORMIX_MASTERS_NS_HOSTS");
  if (!marker || !hosts) GTEST_SKIP() << "runs only inside the namespaces its outer test makes";
  ASSERT_TRUE(testsupport::RunProgram({"ip", "link", "set", "lo", "up"}));
  ASSERT_TRUE(testsupport::RunProgram({"ip", "addr", "add", "10.1.2.3/8", "dev", "lo"}));
  ASSERT_EQ(::sethostname(kStationName30.data(), kStationName30.size()), 0);
  ASSERT_EQ(::mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "bind mount of the hosts file";
  ASSERT_EQ(radio_masters::GetLocalIpAddress(radio_masters::SystemAddressLookup()).ip, MdIp({10, 1, 2, 3}));

  MasterBench bench;
  ASSERT_TRUE(bench.ready);
  auto master = bench.AddMaster(kMasterA, "KOTEL-1");
  ASSERT_TRUE(bench.Open());
  EXPECT_EQ(bench.masters().GetLocalIpAddress(), MdIp({10, 1, 2, 3}));
  // A master's answer updates its tile and is not answered.
  bench.masters().pmMasterFindClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench.Tile(kMasterA) != nullptr; }));
  EXPECT_EQ(MdFromStation(*master).size(), 1u);
  EXPECT_EQ(bench.masters().PendingAnswers(), 0);
  MdStationAnswers(bench, *master, kStationName30.substr(0, 22));
  if (!HasFailure()) std::ofstream(marker) << "passed\n";
}

TEST(MasterStationNamespace, AnswersForItsOwnAddress) {
  testsupport::TempDir dir;
  const std::string hosts = dir.File("hosts");
  std::ofstream(hosts) << "127.0.0.1 localhost\n10.1.2.3 " << kStationName30 << "\n";
  // What the inside needs, tried in throw-away namespaces first.
  const std::string probe_log = dir.File("probe.txt");
  if (!testsupport::RunProgram({"unshare", "-n", "-u", "-m", "--propagation", "private", "mount", "--bind", hosts,
                                "/etc/hosts"},
                               probe_log) ||
      !testsupport::RunProgram({"unshare", "-n", "ip", "link", "set", "lo", "up"}, probe_log))
    GTEST_SKIP() << "network, host-name and mount namespaces cannot be made here (needs root with CAP_SYS_ADMIN, "
                    "unshare and ip): "
                 << testsupport::ReadFileBytes(probe_log);
  const std::string marker = dir.File("passed");
  const std::string log = dir.File("inside.txt");
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const bool ok = testsupport::RunProgram(
      {"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_OUTPUT",
       "ORMIX_MASTERS_NS_MARKER=" + marker, "ORMIX_MASTERS_NS_HOSTS=" + hosts, "unshare", "-n", "-u", "-m",
       "--propagation", "private", std::string(self, static_cast<size_t>(n)),
       "--gtest_filter=MasterStationNamespace.DISABLED_AnswersForItsOwnAddressInside",
       "--gtest_also_run_disabled_tests"},
      log);
  EXPECT_TRUE(ok) << testsupport::ReadFileBytes(log);
  EXPECT_EQ(testsupport::ReadFileBytes(marker), "passed\n") << testsupport::ReadFileBytes(log);
}
