// The Ethernet blocks reached from the instrument list, against the block
// simulator on the loopback interface: a ЛБН-Е / БНМ-Е instrument's test
// window (F6) and settings window (F4) after the probe over its own UDP
// transceiver, with the key table and the loops read, the changed text
// written and nothing written on Cancel, and each failure of the probe and
// of the key table told in a box; and the Ethernet line adapter an
// instrument is connected through: its test window, its settings with the
// new IP address carried into the instrument's connection and saved.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_windows.h"
#include "instruments/ui/device_list_form.h"
#include "instruments_ui/instruments_ui_fixture.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/ui/drbf_settings_form.h"
#include "network/ui/drbf_test_form.h"
#include "network/ui/lbne_test_form.h"
#include "network/ui/register_network.h"
#include "sim/eth_block_sim.h"
#include "support/installed_family.h"

namespace {

using namespace instrument_tests;
using F = sim::EthBlockSim::Fault;

constexpr uint8_t kKeyCode[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0x5E};

class BlockInstruments : public InstrumentWindowTest {
 protected:
  void SetUp() override {
    InstrumentWindowTest::SetUp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 300;
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    // The family's windows as the main window installs them.
    family_.emplace("network", &network::RegisterNetwork);
  }
  void TearDown() override {
    foundation::SetModalRunner(ModalRunner());
    family_.reset();
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
    ParamsIni = saved_params_;
    InstrumentWindowTest::TearDown();
  }

  // An I/O controller answering at 127.0.0.1, with one key and its loops.
  void AddController(int family_variant) {
    sim::EthBlock b = sim::SampleEthBlock(2, 5, 2, 4);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::copy(loopback, loopback + 4, b.record.begin() + 2);
    b.state[61] = static_cast<uint8_t>(family_variant);
    std::copy(kKeyCode, kKeyCode + 8, b.memory.begin() + 224);
    for (int i = 0; i < 32; ++i) b.memory[104 + i] = static_cast<uint8_t>(0x40 + i);
    sim_.AddBlock(b);
  }
  // A line adapter answering at 127.0.0.1.
  void AddAdapter() {
    sim::EthBlock b = sim::SampleEthBlock(1, 3, 1, 4);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::copy(loopback, loopback + 4, b.record.begin() + 2);
    sim_.AddBlock(b);
  }

  std::unique_ptr<Tform_devices> MakeList() {
    instruments::DeviceListMainWindow main;
    main.save_settings = [this](bool) {
      ++saves_;
      TMYIniFile file(dir_.File("ormix.ini"));
      Tform_devices::SaveRegistry(file);
      return file.UpdateFile();
    };
    auto list = std::make_unique<Tform_devices>(std::move(main));
    list->RefillList();
    return list;
  }
  static void SelectFirst(Tform_devices& list) {
    list.list_devices->clearSelection();
    list.list_devices->topLevelItem(0)->setSelected(true);
    list.list_devices->setCurrentItem(list.list_devices->topLevelItem(0));
  }
  std::string Udp() const { return "udp,127.0.0.1:" + std::to_string(sim_.Port()); }
  bool Logged(const std::string& entry) const {
    const auto log = sim_.Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  sim::EthBlockSim sim_{"127.0.0.1", 0};
  int32_t saved_wait_ = 0;
  TFastIniFile* saved_params_ = nullptr;
  std::optional<testsupport::InstalledFamily> family_;
  int saves_ = 0;
};

// F6 on a ЛБН-Е or a БНМ-Е: the probe, then the test window of the block
// that answered.
TEST_F(BlockInstruments, TestWindowOpensAfterTheProbe) {
  for (const uint32_t type : {13u, 14u}) {
    SCOPED_TRACE(type);
    sim_.ClearLog();
    DeviceRegistry.devices.clear();
    if (type == 13) {
      AddController(1);
      // A ЛБН-Е: its search answer names mode 1 as its state does.
      sim_.Change(0, [](sim::EthBlock& b) { b.record[130] = 1; });
    }
    DeviceRegistry.devices.push_back(Made(type, "Контроллер", Udp(), ""));
    auto list = MakeList();
    SelectFirst(*list);
    std::vector<std::string> shown;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* test = dynamic_cast<TLbneTest*>(&dialog);
      EXPECT_NE(test, nullptr) << dialog.metaObject()->className();
      if (test) shown.push_back(test->windowTitle().toStdString());
      if (test && type == 13) Screenshot(*test, "lbne_instrument_test");
      return int(QDialog::Rejected);
    });
    const int asked = sim_.FindRequests();
    list->act_connect_device->trigger();
    EXPECT_EQ(shown, std::vector<std::string>{"Тесты ЛБН-Е"});
    EXPECT_GT(sim_.FindRequests(), asked);
  }
}

// The probe's failures are told and open nothing: a block that stays
// silent, and an answer whose bytes do not sum to zero.
TEST_F(BlockInstruments, FailedProbesAreToldInABox) {
  AddController(1);
  DeviceRegistry.devices.push_back(Made(13, "Контроллер", Udp(), ""));
  auto list = MakeList();
  SelectFirst(*list);
  int windows = 0;
  foundation::SetModalRunner([&](QDialog&) {
    ++windows;
    return int(QDialog::Rejected);
  });
  const struct {
    F fault;
    const char* text;
  } cases[] = {{F::kSilent, "Не было ответа от устройства"}, {F::kWrongChecksum, "Ошибка в ответе ЛБН-Е"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim_.SetFault(c.fault);
    boxes_.Expect(c.text, IDOK);
    list->act_connect_device->trigger();
    boxes_.Expect(c.text, IDOK);
    list->act_drbf_setup->trigger();
  }
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(boxes_.Shown().size(), 4u);
}

// F4 on a БНМ-Е: the settings window "ЛБН-Е" with the block's key and loops;
// Cancel writes nothing, OK writes the changed text to the block.
TEST_F(BlockInstruments, SettingsWindowReadsTheKeysAndWritesTheChanges) {
  AddController(2);
  DeviceRegistry.devices.push_back(Made(14, "Охрана", Udp(), ""));
  auto list = MakeList();
  SelectFirst(*list);
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    sim_.ClearLog();
    int shown = 0;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
      if (!settings) {
        ADD_FAILURE() << dialog.metaObject()->className();
        return int(QDialog::Rejected);
      }
      ++shown;
      EXPECT_EQ(settings->windowTitle().toStdString().rfind("Настройка ЛБН-Е", 0), 0u)
          << settings->windowTitle().toStdString();
      EXPECT_TRUE(std::equal(kKeyCode, kKeyCode + 8, settings->GetKeyRow(0).code));
      EXPECT_EQ(settings->Loops.valid, 1);
      EXPECT_EQ(settings->Loops.SkMask[0], 0x40);
      EXPECT_EQ(settings->Loops.OhrMask[0], 0x48);
      EXPECT_EQ(settings->Loops.ShType[7], 0x5F);
      if (!ok) return int(QDialog::Rejected);
      if (shown == 1) Screenshot(*settings, "lbne_instrument_settings");
      settings->EditText->setText(QString::fromUtf8("Склад"));
      settings->BitBtnOKClick();
      return settings->result();
    });
    list->act_drbf_setup->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Logged("E@224"));
    EXPECT_TRUE(Logged("E@104"));
    EXPECT_EQ(Logged("W@35/16"), ok);
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

// Another operator changes loop 4's type and loop 3's middle threshold
// while the settings window is open; this one loads a loop file that
// gives loop 1 another type: the loop blocks go with only that change over
// the loops as the controller holds them just before the write. A
// controller silent by then gets nothing, and a box says so.
TEST_F(BlockInstruments, SettingsGoOverTheBlockAsItIsJustBeforeTheWrite) {
  AddController(2);
  DeviceRegistry.devices.push_back(Made(14, "Охрана", Udp(), ""));
  auto list = MakeList();
  SelectFirst(*list);
  testsupport::WriteFileBytes(dir_.File("loop1.shl"), "[ShType]\r\n0=5\r\n");
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "answering");
    sim_.ClearLog();
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
      if (!settings) return int(QDialog::Rejected);
      sim_.Change(0, [](sim::EthBlock& b) {
        b.memory[128 + 3] = 3;
        b.memory[104 + 2] = 100;
      });
      if (silent) sim_.SetFault(F::kSilent);
      settings->LoadLoops(dir_.File("loop1.shl"));
      settings->BitBtnOKClick();
      return settings->result();
    });
    if (silent) boxes_.Expect("Не удалось прочитать настройки ЛБН-Е перед записью.\nНичего не записано.", IDOK);
    list->act_drbf_setup->trigger();
    const sim::EthBlock b = sim_.Block(0);
    EXPECT_EQ(b.memory[128 + 3], 3) << "loop 4's type as the other operator set it";
    EXPECT_EQ(b.memory[104 + 2], 100) << "loop 3's middle threshold as the other operator set it";
    EXPECT_EQ(b.memory[104 + 1], 0x41) << "loop 2's as it was";
    if (silent) {
      EXPECT_FALSE(Logged("W@104/8") || Logged("W@112/16") || Logged("W@128/8"));
      sim_.SetFault(F::kNone);
    } else {
      EXPECT_TRUE(Logged("W@104/8") && Logged("W@112/16") && Logged("W@128/8"));
      EXPECT_EQ(b.memory[128], 5) << "loop 1's type from the file";
    }
  }
  EXPECT_EQ(boxes_.Shown().size(), 1u);
}

// A block that answers the probe but not the key table: "ФНВ-М не отвечает"
// after the time given to it, and no settings window.
TEST_F(BlockInstruments, SettingsNeedTheKeyTable) {
  AddController(1);
  DeviceRegistry.devices.push_back(Made(13, "Контроллер", Udp(), ""));
  auto list = MakeList();
  SelectFirst(*list);
  foundation::SetModalRunner([](QDialog& dialog) {
    ADD_FAILURE() << dialog.metaObject()->className();
    return int(QDialog::Rejected);
  });
  sim_.SetFault(F::kSilent, -1, 1);
  boxes_.Expect("ФНВ-М не отвечает", IDOK);
  list->act_drbf_setup->trigger();
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_FALSE(Logged("W@35/16"));
}

// Loops that cannot be read: the window opens without their page, with
// nothing of them to write.
TEST_F(BlockInstruments, SettingsWithoutTheLoopsHideTheirPage) {
  AddController(1);
  DeviceRegistry.devices.push_back(Made(13, "Контроллер", Udp(), ""));
  auto list = MakeList();
  SelectFirst(*list);
  // The probe and the 13 reads of the key table are answered, nothing after.
  sim_.SetFault(F::kSilent, -1, 14);
  int shown = 0;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
    if (!settings) {
      ADD_FAILURE() << dialog.metaObject()->className();
      return int(QDialog::Rejected);
    }
    ++shown;
    EXPECT_TRUE(std::equal(kKeyCode, kKeyCode + 8, settings->GetKeyRow(0).code));
    EXPECT_EQ(settings->Loops.valid, 0);
    EXPECT_FALSE(settings->PageControl1->isTabVisible(settings->PageControl1->indexOf(settings->TabLoops)));
    return int(QDialog::Rejected);
  });
  list->act_drbf_setup->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(boxes_.Shown().empty());
}

// An instrument behind an Ethernet line adapter: "Тестирование
// медиаконвертера" opens the adapter's test window; "Настройка..." its
// settings, and a new IP address of the adapter becomes the host of the
// instrument's connection, saved with the list.
TEST_F(BlockInstruments, EthernetLineAdapterTestAndSettings) {
  AddAdapter();
  // The adapter's serial channel, which the instrument's connection sets up
  // while the adapter's windows are open.
  testsupport::LoopbackUdpPeer serial(
      [](const testsupport::Bytes&) { return std::vector<testsupport::Bytes>{testsupport::Bytes(25, 0)}; });
  const std::string port = std::to_string(serial.port());
  DeviceRegistry.devices.push_back(Made(1, "ТЭМ", "sudp,127.0.0.1:" + port + ",7:0:0", "5"));
  auto list = MakeList();
  SelectFirst(*list);
  std::vector<std::string> shown;
  foundation::SetModalRunner([&](QDialog& dialog) {
    shown.push_back(dialog.metaObject()->className());
    if (auto* test = dynamic_cast<TDrbfeTst*>(&dialog)) {
      shown.back() = test->windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
    if (!settings) return int(QDialog::Rejected);
    shown.back() = settings->windowTitle().toStdString().substr(0, std::string("Настройка ДРБФ-Е").size());
    settings->EditIP->setText("127.0.0.9");
    settings->BitBtnOKClick();
    return settings->result();
  });
  list->act_drbf_test->trigger();
  list->act_drbf_setup->trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{"Тесты ДРБФ-Е", "Настройка ДРБФ-Е"}));
  EXPECT_TRUE(Logged("W@1/4"));
  const rs_device& d = *DeviceRegistry.devices[0];
  EXPECT_GE(serial.Received().size(), 2u) << "the serial channel set up for each window";
  EXPECT_EQ(d.get_conn().value, "sudp,127.0.0.9:" + port + ",7:0:0");
  EXPECT_EQ(list->list_devices->topLevelItem(0)->text(2).toStdString(), "Vortan-UDP: 127.0.0.9:" + port + ", 19200");
  EXPECT_EQ(saves_, 1);
  EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
