// The line search of the controller kinds of the FNV-T family finds the LoRa
// block; only the ФНВ-М kinds read its sub-variants (command 240), which
// make the search window open the LoRa workbench instead of the floor
// radio workbench.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "lines/block_dispatch.h"
#include "link/fnv_t_connection.h"
#include "link/line_exchange.h"
#include "link/link_settings.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/lora_block_sim.h"
#include "site/found_device_list.h"
#include "support/fake_com.h"
#include "support/ask_flag.h"

namespace {

constexpr uint8_t kLoraAddress = 9;

// A fast line clock: every look moves it on and every wait passes at once,
// so that a search over 256 mostly silent addresses takes little time.
uint32_t g_virtual_ms = 0;
struct VirtualClock {
  VirtualClock() {
    saved = line::SetLineClock({[] { return g_virtual_ms += 25; }, [](uint32_t ms) { g_virtual_ms += ms; }});
  }
  ~VirtualClock() { line::SetLineClock(saved); }
  line::LineClock saved;
};

TEST(LoraSearch, OnlyTheFnvmKindsReadTheSubVariantsThatOpenTheLoraWorkbench) {
  struct Case {
    bool fnvm;
    uint8_t sub_variant1, sub_variant2;
    const char* window;
  } cases[] = {
      {true, 94, 20, "TFormLoRa"},  // answer 2 the model id, answer 1 the variant
      {false, 0, 0, "TGpnE"},       // an FNV-T does not ask
  };
  controllers::RegisterControllerConnectionKinds();
  VirtualClock clock;
  testsupport::Setting<int32_t> attempts(TestOpros, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fnvm ? "ФНВ-М" : "ФНВ-Т");
    sim::LineBusSim line;
    auto model = std::make_shared<sim::LoraModel>();
    auto block = sim::LoraBlock(kLoraAddress, model);
    // The block answers both line protocols, as the search asks in the
    // CRC one first.
    line.SetDevice(kLoraAddress, sim::SpeakingCrc(sim::BlockDevice(block), true));
    sim::FnvMSim fnvm(line);
    fnvm.SetBlockDevice(kLoraAddress, sim::LoraBlockInterface(block, model));
    auto port = std::make_unique<testsupport::FakeCom>();
    port->timeout = 0;  // silent addresses cost little time
    port->SetResponder([&fnvm](const std::vector<uint8_t>& bytes) { return fnvm.Feed(bytes); });
    std::unique_ptr<TFNV_TConnection> connection =
        c.fnvm ? std::make_unique<TFNV_MConnection>("1", std::move(port))
               : std::make_unique<TFNV_TConnection>("1", std::move(port));
    ASSERT_TRUE(connection->Open() && connection->Connect()) << connection->GetLastErrorText();
    TRUFSearchList list(300);
    connection->SearchLineDevices(&list);
    int32_t at = -1;
    for (int32_t i = 0; i < list.count() && at < 0; ++i)
      if (list[i].address == kLoraAddress) at = i;
    ASSERT_GE(at, 0) << list.count() << " found";
    const SRufDevice& found = list[at];
    EXPECT_EQ(found.kind, 41);
    EXPECT_EQ(found.sub_variant1, c.sub_variant1);
    EXPECT_EQ(found.sub_variant2, c.sub_variant2);
    EXPECT_EQ(lines::TestWindowClass(found, false), c.window);
    int asked = 0;
    for (const auto& taken : block->Taken()) asked += taken.first == 240;
    EXPECT_EQ(asked > 0, c.fnvm);
  }
}

}  // namespace
