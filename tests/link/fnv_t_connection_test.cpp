// FNV-T connection (kind 4): the simulator as the line master on an
// in-memory port, with the line-bus model behind it.

#include "link/fnv_t_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "line_bus_fixture.h"
#include "link/line_exchange.h"
#include "link/link_settings.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/found_device_list.h"
#include "support/ask_flag.h"
#include "support/fake_com.h"
#include "support/progress_recorder.h"

namespace {

using testsupport::AskFlag;
using testsupport::ProgressRecorder;

// A fast line clock: every look at it moves it on 25 ms and every wait
// passes at once, so that a search over 256 silent addresses takes little
// real time (the port's own read time-out is cut to its minimum too).
uint32_t g_virtual_ms = 0;
struct VirtualClock {
  VirtualClock() {
    saved = line::SetLineClock({[] { return g_virtual_ms += 25; }, [](uint32_t ms) { g_virtual_ms += ms; }});
  }
  ~VirtualClock() { line::SetLineClock(saved); }
  line::LineClock saved;
};

struct FnvTSite {
  FnvTSite() : master(250, true) {
    // The master takes the program's bytes on the wall clock.
    master.controller.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    auto port = std::make_unique<testsupport::FakeCom>();
    fake = port.get();
    fake->SetResponder([this](const testsupport::FakeCom::Bytes& block) {
      return silent ? testsupport::FakeCom::Bytes() : master.controller.Feed(block, sys::GetTickCount64());
    });
    connection = std::make_unique<TFNV_TConnection>("1", std::move(port));
  }
  bool Connected() { return connection->Open() && connection->Connect(); }
  // Silent addresses cost a few milliseconds instead of 100.
  void QuickPort() { fake->timeout = 0; }
  linebus::Site master;
  testsupport::FakeCom* fake = nullptr;
  std::unique_ptr<TFNV_TConnection> connection;
  bool silent = false;
};

TEST(FnvTConnection, ConnectReadsIdAndVersion) {
  FnvTSite site;
  site.master.line.WithMaster([](sim::LineMaster& m) {
    m.id = 3;
    m.version = 0x0203;
    return 0;
  });
  EXPECT_EQ(site.connection->GetVersionString(200), "нет подключения");
  ASSERT_TRUE(site.Connected()) << site.connection->GetLastErrorText();
  EXPECT_EQ(site.connection->kind(), 4);
  EXPECT_EQ(site.connection->model_id(), 3);
  EXPECT_EQ(site.connection->version(), 0x0203);
  EXPECT_EQ(site.connection->GetVersionString(200), "ID 3 версия 2.3");
  EXPECT_EQ(site.connection->link_quality(), 100);
  // Ping, ID, version: all to the master itself.
  auto t = site.master.line.Transcript();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].command, 55);
  EXPECT_EQ(t[0].data, 77);
  EXPECT_EQ(t[1].command, 255);
  EXPECT_EQ(t[2].command, 248);
}

TEST(FnvTConnection, SilentToTheIdCommandConnectsWithModel111) {
  FnvTSite site;
  site.master.line.WithMaster([](sim::LineMaster& m) {
    m.answers_id = false;
    return 0;
  });
  ASSERT_TRUE(site.Connected()) << site.connection->GetLastErrorText();
  EXPECT_EQ(site.connection->model_id(), 111);
  EXPECT_EQ(site.connection->version(), 0);
  EXPECT_EQ(site.connection->GetLastError(), 0);
  EXPECT_EQ(site.connection->GetVersionString(200), "ID 111 версия 0");
}

TEST(FnvTConnection, SilentMasterFailsConnectAndKeepsTheRetryFlag) {
  for (uint8_t flag : {0, 1}) {
    AskFlag ask(flag);
    FnvTSite site;
    site.silent = true;
    ASSERT_TRUE(site.connection->Open());
    EXPECT_FALSE(site.connection->Connect());
    EXPECT_FALSE(site.connection->connected());
    EXPECT_EQ(site.connection->GetLastError(), 29);
    EXPECT_EQ(site.connection->GetLastErrorText(), "ФНВ-Т не отвечает");
    EXPECT_EQ(site.connection->link_quality(), 0);
    EXPECT_EQ(AskOnRetryExhausted, flag);
    // Two pings, nothing else.
    EXPECT_EQ(site.fake->WrittenBlocks().size(), 2u);
  }
}

TEST(FnvTConnection, ThresholdsGoToTheMaster) {
  FnvTSite site;
  ASSERT_TRUE(site.Connected());
  ASSERT_TRUE(site.connection->WriteThreshold(0x33));
  uint8_t t = 0;
  ASSERT_TRUE(site.connection->ReadThreshold(&t));
  EXPECT_EQ(t, 0x33);
  ASSERT_TRUE(site.connection->SetScanThreshold(0x44));
  EXPECT_EQ(site.master.line.WithMaster([](sim::LineMaster& m) { return m.scan_threshold; }), 0x44);
}

// A device command by table row (arm, disarm, poll on or off) has no way to
// a device through a master without a table: it fails with 55 and nothing
// goes on the line, one row or several.
TEST(FnvTConnection, DeviceCommandsByRowFailWithoutAnExchange) {
  FnvTSite site;
  ASSERT_TRUE(site.Connected());
  const size_t written = site.fake->WrittenBlocks().size();
  EXPECT_FALSE(site.connection->SendDeviceCommand(1, 0x90));
  EXPECT_EQ(site.connection->GetLastError(), 55);
  EXPECT_EQ(site.connection->GetLastErrorText(), "Данная функция не поддерживается");
  const uint8_t rows[] = {0, 1, 2};
  EXPECT_FALSE(site.connection->SendDeviceCommands(rows, 3, 48));
  EXPECT_EQ(site.connection->GetLastError(), 55);
  EXPECT_EQ(site.fake->WrittenBlocks().size(), written);
}

TEST(FnvTConnection, LineProtocolParameterIsWrittenWithItsComplement) {
  FnvTSite site;
  ASSERT_TRUE(site.Connected());
  EXPECT_EQ(site.connection->SetLineProtocolParam(1), 0);
  auto params = site.master.line.WithMaster([](sim::LineMaster& m) { return m.params; });
  EXPECT_EQ(params[5], 1);
  EXPECT_EQ(params[6], 0xFE);
  EXPECT_EQ(site.connection->SetLineProtocolParam(0), 1);
}

// The search: with model ID 1 (or 3) one CRC pass over 0..255; any other
// model then a classic pass from 0. The old protocol parameter comes back.
TEST(FnvTConnection, SearchPassesByModelId) {
  struct Case {
    uint8_t model;
    size_t passes;
    int first_address;
    int32_t found;  // the FNV-T itself answers at address 0 when probed
  };
  for (const Case& c : {Case{1, 1, 0, 3}, Case{5, 2, 1, 5}}) {
    VirtualClock clock;
    testsupport::Setting<int32_t> attempts(TestOpros, 1);
    FnvTSite site;
    site.master.line.WithMaster([&](sim::LineMaster& m) {
      m.id = c.model;
      m.params[5] = 7;
      return 0;
    });
    site.QuickPort();
    // Both answer both forms, so the classic pass lists them again.
    site.master.line.SetDevice(3, sim::SpeakingCrc(sim::PlainDevice(17, 0x0105), true));
    site.master.line.SetDevice(9, sim::SpeakingCrc(sim::PlainDevice(21, 0x0002), true));
    ASSERT_TRUE(site.Connected());
    site.master.line.ClearTranscript();
    ProgressRecorder progress;
    TRUFSearchList list(100);
    const int32_t found = site.connection->SearchLineDevices(&list);
    EXPECT_EQ(found, c.found) << int(c.model);
    ASSERT_EQ(list.count(), found);
    const int first_device = c.first_address == 0 ? 1 : 0;
    EXPECT_EQ(list[first_device].address, 3);
    EXPECT_EQ(list[first_device].id, 17);
    EXPECT_EQ(uint16_t(list[first_device].version), 0x0105);  // packed field: read by value
    EXPECT_EQ(list[first_device].search_mode, 1);
    EXPECT_EQ(list[first_device + 1].address, 9);
    if (c.passes == 2) {
      EXPECT_EQ(list[2].address, 0);
      EXPECT_EQ(list[2].search_mode, 0);
      EXPECT_EQ(list[3].address, 3);
    }
    EXPECT_EQ(site.connection->GetLastError(), 0);
    EXPECT_EQ(site.master.line.WithMaster([](sim::LineMaster& m) { return m.params[5]; }), 7);

    int first_probed = -1;
    std::set<int> probed;
    for (const auto& r : site.master.line.Transcript()) {
      if (r.command != 255) continue;
      probed.insert(r.address);
      if (first_probed < 0) first_probed = r.address;
    }
    EXPECT_EQ(first_probed, c.first_address) << int(c.model);
    ASSERT_FALSE(progress.shows.empty());
    EXPECT_EQ(progress.shows[0], std::make_pair(255, std::string("Поиск CRC датчиков... (Esc - прервать)")));
    if (c.passes == 2) {
      ASSERT_GE(progress.shows.size(), 2u);
      EXPECT_EQ(progress.shows[1].second, "Поиск classic датчиков... (Esc - прервать)");
    } else {
      EXPECT_EQ(probed.size(), 256u) << int(c.model);  // addresses 0..255, one pass
      EXPECT_EQ(progress.shows.size(), 2u);          // the pass and the hiding
    }
    EXPECT_EQ(progress.shows.back().first, 0);  // hidden at the end
  }
}

TEST(FnvTConnection, EscEndsTheSearchAndRestoresTheParameter) {
  VirtualClock clock;
  FnvTSite site;
  site.master.line.WithMaster([](sim::LineMaster& m) {
    m.id = 1;
    m.params[5] = 0;
    return 0;
  });
  site.QuickPort();
  ASSERT_TRUE(site.Connected());
  ProgressRecorder progress;
  progress.cancel_at = 10;
  TRUFSearchList list(10);
  // Only the FNV-T itself at address 0 before Esc at address 10.
  EXPECT_EQ(site.connection->SearchLineDevices(&list), 1);
  EXPECT_EQ(progress.positions.back(), 10);
  EXPECT_EQ(site.master.line.WithMaster([](sim::LineMaster& m) { return m.params[5]; }), 0);
}

}  // namespace
