// The write guard's rows of the Ethernet blocks and controllers
// (write_guard.h): the search windows and their settings against the block
// simulator on the loopback interface. A block that never answered is never
// listed, so its settings cannot be opened (an I/O controller's loop or
// strategy block that is never answered is shown without its values); a
// block that answered and was then changed behind the window's back falls
// silent before the operator's write.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "link/link_settings.h"
#include "network/block_settings_action.h"
#include "network/din_settings.h"
#include "network/eth_block_exchange.h"
#include "network/eth_block_search.h"
#include "network/eth_search_thread.h"
#include "network/lbne_texts.h"
#include "network/ui/drbf_din_form.h"
#include "network/ui/drbf_settings_form.h"
#include "network/ui/drbf_test_form.h"
#include "network/ui/eth_find_form.h"
#include "network/ui/find_drbf_form.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/fnvme_set_form.h"
#include "network/ui/lbne_test_form.h"
#include "network/ui/loop_editor_forms.h"
#include "network/ui/ohr_set_form.h"
#include "network/ui/relay_frames.h"
#include "network/ui/tm_key_form.h"
#include "network/ui/zdt2_test_form.h"
#include "network/ui/zib500_find_form.h"
#include "platform/codepage.h"
#include "sim/eth_block_sim.h"
#include "sim/netsearch_v2_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;
using NetworkGuardFault = sim::EthBlockSim::Fault;

// The simulator on the loopback interface, the program's block port and
// time-out pointed at it for the row's life.
class NetworkGuardSim {
 public:
  NetworkGuardSim() {
    testsupport::EnsureApp();
    network::SetBlockPort(sim.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 300;
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
  }
  ~NetworkGuardSim() {
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
    ParamsIni = saved_params_;
  }
  NetworkGuardSim(const NetworkGuardSim&) = delete;
  NetworkGuardSim& operator=(const NetworkGuardSim&) = delete;

  void Silence() { sim.SetFault(NetworkGuardFault::kSilent); }
  // The log entries that write into a block (ZIB-5XX "ZW..", the
  // parameter writes "W@..", "w@..", the DIN frame "w", keys "K@..").
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const std::string& entry : sim.Log())
      if (entry.rfind("ZW", 0) == 0 || entry.rfind("W@", 0) == 0 || entry.rfind("w", 0) == 0 ||
          entry.rfind("K@", 0) == 0)
        out.push_back(entry);
    return out;
  }

  sim::EthBlockSim sim{"127.0.0.1", 0};

 private:
  int32_t saved_wait_ = 0;
  TFastIniFile* saved_params_ = nullptr;
};

// --- ZIB-5XX ---

// The ZIB-5XX search window with controller 1 at the loopback address:
// found (unless it never answers), then changed behind the window's back
// and silent.
class NetworkGuardZib {
 public:
  explicit NetworkGuardZib(Case c) {
    sim::EthBlock block = sim::SampleZib500(1, cp::Utf8ToCp1251("Котельная"), "");
    std::memcpy(&block.record[14], "\x7F\x00\x00\x01", 4);
    s.sim.AddBlock(block);
    if (c == Case::kNeverAnswered) s.Silence();
    form.show();
    form.FormCreate();
    dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
    form.SearchByIpClick();
    if (c == Case::kNeverAnswered) return;
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 1; }));
    form.StringGrid1->setCurrentCell(0, 1);
    // Another operator: group 9, Modbus 30, DNS 1.1.1.1, DHCP on.
    s.sim.Change(0, [](sim::EthBlock& b) {
      b.record[38] = 9;
      b.record[39] = 30;
      std::memcpy(&b.record[26], "\x01\x01\x01\x01", 4);
      b.record[30] = 1;
    });
    s.Silence();
  }
  ~NetworkGuardZib() { form.close(); }

  NetworkGuardSim s;
  testsupport::ScriptedDialogs dialogs;
  TFormFindZib form{nullptr};
};

// "Записать" of the network group, the gateway typed: the 28-byte 'W' 0x81
// with the addresses and DHCP as the window shows them.
void NetworkGuardZibNetwork(Case c) {
  NetworkGuardZib rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.form.EditGateway->setText("10.77.50.254");
  rig.form.WriteNetworkClick();
  const std::vector<std::string> writes = rig.s.Writes();
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(writes.empty()) << "nothing listed, nothing to write";
    return;
  }
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : writes) {
    ASSERT_EQ(w, "ZW81");
    EXPECT_EQ(IpToStr(*reinterpret_cast<const IpAddress*>(&b.record[22])), "10.77.50.254");
    // Every other field as the operator saw it in the window.
    EXPECT_EQ(IpToStr(*reinterpret_cast<const IpAddress*>(&b.record[26])), rig.form.EditDns->text().toStdString());
    EXPECT_EQ(IpToStr(*reinterpret_cast<const IpAddress*>(&b.record[14])), rig.form.EditIp->text().toStdString());
  }
}

// "Записать" of the settings group, the comment typed: the 82-byte 'W'
// 0x82 with group, Modbus address, name and comment as the window shows
// them.
void NetworkGuardZibSettings(Case c) {
  NetworkGuardZib rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.form.MemoComment->setPlainText("Pump room");
  rig.form.WriteSettingsClick();
  const std::vector<std::string> writes = rig.s.Writes();
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(writes.empty()) << "nothing listed, nothing to write";
    return;
  }
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : writes) {
    ASSERT_EQ(w, "ZW82");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.record[56])), "Pump room");
    EXPECT_EQ(std::to_string(b.record[38]), rig.form.EditGroup->text().toStdString()) << "the group shown";
    EXPECT_EQ(std::to_string(b.record[39]), rig.form.EditModbus->text().toStdString()) << "the address shown";
  }
}

// --- ФНВ-МЕ ---

// "Изменить" of the ФНВ-МЕ search window, `edit` playing the operator in the
// settings dialog (it returns what it did, for the check): the controller,
// changed behind the window's back by another operator (the DHCP client
// and the unnamed bit 0 switched on, another rate and two stop bits
// chosen), then silent; `check` looks at each write heard with the
// controller's answer as it stands after. Gives the number of writes heard.
size_t NetworkGuardFnvMe(Case c, const std::function<bool(TFnvMESet&)>& edit,
                       const std::function<void(const std::string&, const std::vector<uint8_t>&, bool)>& check) {
  NetworkGuardSim s;
  sim::EthBlock block = sim::SampleFnvMe(1, "Entrance 1");
  std::memcpy(&block.record[13], "\x7F\x00\x00\x01", 4);
  s.sim.AddBlock(block);
  if (c == Case::kNeverAnswered) s.Silence();
  TFindFNVME form(nullptr);
  form.show();
  form.FormCreate();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SpeedButtonIPClick();
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(form.ChangeSettings(0)) << "nothing listed, nothing to change";
    EXPECT_TRUE(s.Writes().empty());
    return 0;
  }
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 1; }));
  if (form.Found() != 1) return 0;
  form.StringGrid1->setCurrentCell(0, 1);
  // Another operator changes the options and the serial port; the
  // controller then answers nothing (the writes still land).
  s.sim.Change(0, [](sim::EthBlock& b) {
    b.record[3] |= 0x03;
    b.record[4] = static_cast<uint8_t>((b.record[4] & 0xC0) | 0x20 | 9);
  });
  s.Silence();
  bool shown = false;
  bool what = false;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TFnvMESet*>(&dialog);
    if (!settings) return static_cast<int>(QDialog::Rejected);
    shown = true;
    what = edit(*settings);
    settings->ButtonOK->click();
    return settings->result();
  });
  dialogs.Expect("Введите login", IDOK, "");
  dialogs.Expect("Введите password", IDOK, "secret01");
  form.ChangeSettings(0);
  foundation::SetModalRunner(previous);
  const sim::EthBlock b = s.sim.Block(0);
  for (const std::string& w : s.Writes()) {
    EXPECT_TRUE(shown);
    check(w, b.record, what);
  }
  return s.Writes().size();
}

// One check box of the settings dialog ticked: the "W" of the option byte
// (field 14), built from the boxes the dialog shows and the bits it does not
// show.
void NetworkGuardFnvMeOption(Case c, QCheckBox* TFnvMESet::*box, uint8_t bit) {
  NetworkGuardFnvMe(
      c,
      [box](TFnvMESet& settings) {
        QCheckBox* b = settings.*box;
        b->setChecked(!b->isChecked());
        return b->isChecked();
      },
      [bit](const std::string& w, const std::vector<uint8_t>& record, bool checked) {
        ASSERT_EQ(w, "W@14/1");
        const uint8_t present = record[3];
        EXPECT_EQ((present & bit) != 0, checked) << "the box ticked";
        EXPECT_EQ(present & 0x03, 0x03) << "the DHCP client and bit 0, which the dialog did not show, as the "
                                           "controller holds them";
      });
}

// Odd parity chosen: the "W" of the serial byte (field 15) with the parity
// chosen; the rate and stop bits as the controller holds them.
void NetworkGuardFnvMeParity(Case c) {
  NetworkGuardFnvMe(
      c,
      [](TFnvMESet& settings) {
        settings.ParityButtons->button(1)->setChecked(true);
        return true;
      },
      [](const std::string& w, const std::vector<uint8_t>& record, bool) {
        ASSERT_EQ(w, "W@15/1");
        EXPECT_EQ(record[4] & 0xC0, 0x40) << "Odd, as chosen";
        EXPECT_EQ(record[4] & 0x3F, 0x20 | 9) << "the rate and two stop bits as the other operator left them";
      });
}

// "Текст" typed: the "W" of the text field (42, 16 bytes) with the text
// typed, whatever the controller answered; the option and serial bytes,
// which the operator left alone, as the other operator left them.
void NetworkGuardFnvMeText(Case c) {
  const size_t writes = NetworkGuardFnvMe(
      c,
      [](TFnvMESet& settings) {
        settings.SetGridText(1, "Gate 2");
        return true;
      },
      [](const std::string& w, const std::vector<uint8_t>& record, bool) {
        ASSERT_EQ(w, "W@42/16") << "only the text typed";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[31]), 6), "Gate 2");
        EXPECT_EQ(record[31 + 6], 0);
        EXPECT_EQ(record[3] & 0x03, 0x03) << "the options as the other operator left them";
        EXPECT_EQ(record[4] & 0x3F, 0x20 | 9) << "the serial port as the other operator left it";
      });
  if (c == Case::kChangedThenSilent) EXPECT_GT(writes, 0u) << "the text typed goes out";
}

// --- ДРБФ-Е, ЛБН-Е: the block search window's "Настройка" ---

// The search window of a family with one block at the loopback address,
// found by IP (unless it never answers the search) and selected. The search
// runs by IP only: nothing is broadcast.
class NetworkGuardFind {
 public:
  NetworkGuardFind(bool answers, sim::EthBlock block, const char* name, int family) : form(nullptr, name, family) {
    std::memcpy(&block.record[2], "\x7F\x00\x00\x01", 4);
    s.sim.AddBlock(block);
    if (!answers) s.Silence();
    form.Search().StartSearchByIp("127.0.0.1");
    const int ticks = answers ? 400 : 30;
    for (int i = 0; i < ticks && form.Search().Count() == 0; ++i) {
      form.Search().Socket().Wait(true, false, false, 10);
      form.Timer1Timer();
    }
    if (form.Search().Count() == 1) form.StringGrid1->setCurrentCell(0, 1);
  }
  ~NetworkGuardFind() { foundation::SetModalRunner(ModalRunner()); }

  // "Настройка" with `edit` playing the operator in the settings window
  // (it returns whether it pressed OK); true when the window was shown.
  template <class Window>
  bool Settings(const std::function<bool(Window&)>& edit) {
    bool shown = false;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* window = dynamic_cast<Window*>(&dialog);
      if (!window) return static_cast<int>(QDialog::Rejected);
      shown = true;
      return edit(*window) ? window->result() : static_cast<int>(QDialog::Rejected);
    });
    form.StringGrid1DblClick();
    foundation::SetModalRunner(ModalRunner());
    return shown;
  }

  NetworkGuardSim s;
  testsupport::ScriptedDialogs dialogs;
  TFindDRBF form;
};

// What a refused write says in the search window's box.
std::string NetworkGuardUnread(const std::string& name) {
  return "Не удалось прочитать настройки " + name + " перед записью.\nНичего не записано.";
}

// "Настройка ДРБФ-Е", one item edited, OK: a parameter write per marked
// item, each carrying only the operator's change over the adapter's
// settings as read just before; the adapter changed behind the window's
// back and then silent gets nothing.
void NetworkGuardDrbfItem(Case c, void (*edit)(TDrbfESet&), const char* request) {
  NetworkGuardFind rig(c != Case::kNeverAnswered, sim::SampleEthBlock(1, 1, 2, 18), "ДРБФ-Е", 1);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(rig.form.Search().Count(), 0) << "nothing listed, nothing to open";
    EXPECT_TRUE(rig.s.Writes().empty());
    return;
  }
  ASSERT_EQ(rig.form.Search().Count(), 1);
  uint8_t flags = 0;
  rig.dialogs.Expect(NetworkGuardUnread("ДРБФ-Е"), IDOK);
  ASSERT_TRUE(rig.Settings<TDrbfESet>([&](TDrbfESet& settings) {
    // Another operator renames the adapter and switches Telnet and
    // debugging while the window is open; the adapter then answers nothing
    // (the writes still land).
    rig.s.sim.Change(0, [&](sim::EthBlock& b) {
      std::memcpy(&b.record[36], "Other", 6);
      b.record[35] ^= network::kFlagTelnet | network::kFlagDebug;
      flags = b.record[35];
    });
    rig.s.Silence();
    edit(settings);
    settings.BitBtnOKClick();
    return true;
  }));
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : rig.s.Writes()) EXPECT_EQ(w, request) << "only the item edited";
  EXPECT_EQ(b.record[35] & (network::kFlagTelnet | network::kFlagDebug),
            flags & (network::kFlagTelnet | network::kFlagDebug))
      << "Telnet and debugging as the other operator left them";
  if (std::string(request) != "W@35/16")
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.record[36])), "Other") << "the text not edited stays";
}

// "ДРБФ-E-DIN" settings, the text edited, OK and the access password: the
// 122-byte frame with record bytes 2..99, built on the adapter's record as
// read just before.
void NetworkGuardDin(Case c) {
  sim::EthBlock block = sim::SampleDinBlock(4);
  block.record[46] = 0xC1;  // network 1 used; bits 6 and 7 no control shows
  block.record[99] = 0x5A;  // a byte past the controls
  NetworkGuardFind rig(c != Case::kNeverAnswered, block, "ДРБФ-Е", 1);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(rig.form.Search().Count(), 0) << "nothing listed, nothing to open";
    EXPECT_TRUE(rig.s.Writes().empty());
    return;
  }
  ASSERT_EQ(rig.form.Search().Count(), 1);
  rig.dialogs.Expect("Введите пароль доступа (задан в ДРБФ-Е)", IDOK, "din-pass");
  rig.dialogs.Expect(NetworkGuardUnread("ДРБФ-Е-DIN"), IDOK);
  ASSERT_TRUE(rig.Settings<TFormDrbfEDin>([&](TFormDrbfEDin& din) {
    // Another operator (or the adapter's web page) sets the bits and the
    // byte no control shows and the RS-485 speed, a control this operator
    // leaves alone; the adapter then answers nothing.
    rig.s.sim.Change(0, [](sim::EthBlock& b) {
      b.record[46] = 0x81;
      b.record[99] = 0xA5;
      std::memcpy(&b.record[91], "\x00\xC2\x01\x00", 4);  // 115200
    });
    rig.s.Silence();
    din.EditText->setText("DIN-new");
    din.OkClick();
    return true;
  }));
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : rig.s.Writes()) {
    ASSERT_EQ(w, "w");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.record[30])), "DIN-new");
  }
  EXPECT_EQ(b.record[46] & 0xC0, 0x80) << "bits 6 and 7 as the adapter holds them";
  EXPECT_EQ(b.record[99], 0xA5) << "the byte no control shows as the adapter holds it";
  EXPECT_EQ(std::memcmp(&b.record[91], "\x00\xC2\x01\x00", 4), 0) << "the speed the operator left alone";
}

// An I/O controller of version 2.18 (its settings window, not its web
// page, with the loop and strategy pages).
sim::EthBlock NetworkGuardController() { return sim::SampleEthBlock(2, 6, 2, 18); }

// "Настройка ЛБН-Е", "Шлейфы", "Загрузить...": a file giving loop 1 another
// type marks the loop settings; the dry-contact, security and type blocks
// (104, 112, 128) go with the operator's change over the loops as the
// controller holds them just before. The controller that never answered the
// loops' read, or that was changed behind the window's back and fell
// silent, gets nothing.
void NetworkGuardLbneLoops(Case c) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("loop1.shl"), "[ShType]\r\n0=5\r\n");
  NetworkGuardFind rig(true, NetworkGuardController(), "ЛБН-Е", 2);
  ASSERT_EQ(rig.form.Search().Count(), 1);
  if (c == Case::kNeverAnswered) rig.s.sim.DropReadsAt(network::param::kDryContacts);
  std::vector<uint8_t> present;
  rig.dialogs.Expect(NetworkGuardUnread("ЛБН-Е"), IDOK);
  ASSERT_TRUE(rig.Settings<TDrbfESet>([&](TDrbfESet& settings) {
    if (c == Case::kChangedThenSilent) {
      // Another operator sets loop 3's thresholds and loop 4's type; the
      // controller then answers nothing.
      rig.s.sim.Change(0, [](sim::EthBlock& b) {
        b.memory[104 + 2] = 100;
        b.memory[112 + 4] = 90;
        b.memory[112 + 5] = 230;
        b.memory[128 + 3] = 3;
      });
      rig.s.Silence();
    }
    settings.LoadLoops(dir.File("loop1.shl"));
    settings.BitBtnOKClick();
    return true;
  }));
  const sim::EthBlock b = rig.s.sim.Block(0);
  // The block before the write: the sample's standard loops, with the other
  // operator's changes.
  sim::EthBlock expected = NetworkGuardController();
  if (c == Case::kChangedThenSilent) {
    expected.memory[104 + 2] = 100;
    expected.memory[112 + 4] = 90;
    expected.memory[112 + 5] = 230;
    expected.memory[128 + 3] = 3;
  }
  for (const std::string& w : rig.s.Writes()) {
    EXPECT_TRUE(w == "W@104/8" || w == "W@112/16" || w == "W@128/8") << w;
    EXPECT_EQ(b.memory[128], 5) << "loop 1's type from the file";
  }
  for (size_t a = 104; a < 136; ++a)
    if (a != 128 || rig.s.Writes().empty())
      EXPECT_EQ(b.memory[a], expected.memory[a]) << "memory " << a << ", which the operator did not change";
}

// "Настройка ЛБН-Е", "Стратегия", relay 1's list: loop 1 ticked. The 24
// strategy bytes (136) go with the operator's tick over the block as the
// controller holds it just before; the controller that never answered the
// strategy's read, or that was changed behind the window's back and fell
// silent, gets nothing.
void NetworkGuardLbneStrategy(Case c) {
  NetworkGuardFind rig(true, NetworkGuardController(), "ЛБН-Е", 2);
  ASSERT_EQ(rig.form.Search().Count(), 1);
  if (c == Case::kNeverAnswered) rig.s.sim.DropReadsAt(network::param::kStrategyBlock);
  rig.dialogs.Expect(NetworkGuardUnread("ЛБН-Е"), IDOK);
  ASSERT_TRUE(rig.Settings<TDrbfESet>([&](TDrbfESet& settings) {
    if (c == Case::kChangedThenSilent) {
      // Another operator gives relay 2 program 3 and the alarm delay 40;
      // the controller then answers nothing.
      rig.s.sim.Change(0, [](sim::EthBlock& b) {
        b.memory[136 + 5] = 3;
        b.memory[136 + 23] = 40;
      });
      rig.s.Silence();
    }
    QListWidgetItem* loop1 = settings.FrameRele[0]->CheckListBoxShRele->item(0);
    loop1->setCheckState(loop1->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    settings.BitBtnOKClick();
    return true;
  }));
  const sim::EthBlock b = rig.s.sim.Block(0);
  std::array<uint8_t, 24> expected{};
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = NetworkGuardController().memory[136 + i];
  if (c == Case::kChangedThenSilent) {
    expected[5] = 3;
    expected[23] = 40;
  }
  const bool written = !rig.s.Writes().empty();
  for (const std::string& w : rig.s.Writes()) EXPECT_EQ(w, "W@136/24");
  if (written) expected[0] ^= 1;  // the operator's tick
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(b.memory[136 + i], expected[i]) << "strategy byte " << i;
}

// --- ЛБН-Е ---

// The ЛБН-Е test window of a БНМ-Е at the loopback address: settings read
// (unless it never answers), then changed behind the window's back and
// silent (unless `settle` is false: the row then reads a page of its own
// first and changes the block itself). Version 2.4 unless told (a 1.4 block
// has the counters page).
class NetworkGuardLbne {
 public:
  explicit NetworkGuardLbne(Case c, bool settle = true, uint8_t major = 2) {
    sim::EthBlock b = sim::SampleEthBlock(2, 5, major, 4);
    b.state[61] = 2;  // a БНМ-Е
    b.state[8] = 0;   // no zone armed
    b.state[48] = 0;  // every relay off
    for (size_t k = 0; k < 8; ++k) b.memory[128 + k] = 0;  // dry contacts
    b.memory[128 + 1] = 4;                                  // loop 2: fire
    s.sim.AddBlock(b);
    record.Ip = StrToIp("127.0.0.1");
    record.Mac = StrToMac("00-04-A3-02-00-05");
    record.VersionH = major;
    record.VersionL = 4;
    if (c == Case::kNeverAnswered) s.Silence();
    form = std::make_unique<TLbneTest>(nullptr, record);
    form->resize(900, 520);
    form->show();
    if (c == Case::kNeverAnswered) {
      // Its first requests go unanswered.
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return s.sim.Log().size() >= 2; }));
      return;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->SettingsRead(); }));
    // The state too: it tells a БНМ-Е, whose loops open their editor.
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form->LabelSN->text() != QString::fromUtf8("Сер.номер: ?"); }));
    if (c != Case::kChangedThenSilent || !settle) return;
    // Another operator makes loop 2 a security loop; the block then answers
    // nothing.
    s.sim.Change(0, [](sim::EthBlock& b) { b.memory[128 + 1] = 2; });
    Silence();
  }
  // The block falls silent. The window tries each request at least 20
  // times: short tries keep the silent block's turns short.
  void Silence() {
    s.Silence();
    TimeOutUdp = 30;
  }
  ~NetworkGuardLbne() {
    form->close();
    form.reset();
  }

  NetworkGuardSim s;
  ZIB_FIND_INFO_DRBF record;
  std::unique_ptr<TLbneTest> form;
};

// A loop of the state page clicked, its type chosen in the loop editor:
// the 8 loop types (w@128/8) written at the worker's next turn.
void NetworkGuardLbneLoopType(Case c) {
  NetworkGuardLbne rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.s.sim.ClearLog();
  bool shown = false;
  int chosen = 5;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<TFEditR2*>(&dialog);
    if (!editor) return static_cast<int>(QDialog::Rejected);
    shown = true;
    editor->TypicalClick(chosen);
    return static_cast<int>(QDialog::Accepted);
  });
  rig.form->LoopClick(0);
  if (c == Case::kTwoInARow) {
    // Loop 3 made a fire loop at once, before the worker's next turn.
    chosen = 4;
    rig.form->LoopClick(2);
    foundation::SetModalRunner(previous);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] {
      const sim::EthBlock b = rig.s.sim.Block(0);
      return b.memory[128] == 5 && b.memory[130] == 4;
    })) << "the second edit undid the first";
    EXPECT_EQ(rig.s.sim.Block(0).memory[129], 4) << "loop 2 untouched";
    return;
  }
  foundation::SetModalRunner(previous);
  if (c == Case::kChangedThenSilent) ASSERT_TRUE(shown) << "the loop's editor opens";
  // The types go last of the pending writes.
  if (shown) {
    testsupport::PumpEventsUntil([&] {
      const std::vector<std::string> w = rig.s.Writes();
      return std::find(w.begin(), w.end(), "w@128/8") != w.end();
    });
  }
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : rig.s.Writes()) {
    if (w != "w@128/8") continue;
    EXPECT_NE(c, Case::kNeverAnswered) << "the loop types were never read";
    EXPECT_EQ(b.memory[128], 5) << "loop 1 as chosen";
    EXPECT_EQ(b.memory[128 + 1], 2) << "loop 2 as the block holds it";
  }
}

// "Настройки шлейфов": a column of the loops' thresholds table, loop 1
// typed as 33 in `column` (1: the lower thresholds, 3: the dry contacts):
// 'w' of the column's block at `memory` (`count` bytes, loop 2's byte at
// `loop2`); the other loops as the table showed them or as the block holds
// them.
//
// Two in a row: loop 1 typed and OK, loop 2 typed and OK before the
// worker's next turn; then loop 1 again, and loop 2 again while that write
// is on its way (the table may show the block's read from just before it):
// each pair lands whole, the second edit never putting back what the first
// changed.
void NetworkGuardLbneLoopTableTwice(int column, int memory, int loop2) {
  NetworkGuardLbne rig(Case::kTwoInARow);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto edit = [&](int loop, int value) {
    bool shown = false;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      auto* table = dynamic_cast<TOhrSet*>(&dialog);
      if (!table) return static_cast<int>(QDialog::Rejected);
      shown = true;
      table->SetCell(column, loop, QString::number(value));
      return table->BitBtnOKClick() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    });
    rig.form->LoopSettingsClick();
    foundation::SetModalRunner(previous);
    return shown;
  };
  // What the table shows for a loop (opened and closed without OK).
  auto shown = [&](int loop) {
    QString text;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      if (auto* table = dynamic_cast<TOhrSet*>(&dialog)) text = table->Cell(column, loop);
      return static_cast<int>(QDialog::Rejected);
    });
    rig.form->LoopSettingsClick();
    foundation::SetModalRunner(previous);
    return text;
  };
  auto holds = [&](int first, int second) {
    const sim::EthBlock b = rig.s.sim.Block(0);
    return b.memory[memory] == first && b.memory[loop2] == second;
  };
  rig.s.sim.ClearLog();
  ASSERT_TRUE(edit(1, 33)) << "the table opens";
  ASSERT_TRUE(edit(2, 44));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return holds(33, 44); }))
      << "the second edit undid the first: loop 1 " << int{rig.s.sim.Block(0).memory[memory]};
  // Both written, and the window has shown them, before the next pair.
  testsupport::PumpEventsUntil([&] { return shown(1) == "33" && shown(2) == "44"; });
  // The block now answers a little late, so the second edit comes while the
  // first is on its way; the table may then show the block's read from just
  // before that write (loop 1 as it was).
  rig.s.sim.late_ms = 100;
  rig.s.sim.SetFault(NetworkGuardFault::kLate);
  ASSERT_TRUE(edit(1, 55));
  testsupport::PumpEventsUntil([&] { return shown(1) == "33"; });
  ASSERT_TRUE(edit(2, 66));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return holds(55, 66); }))
      << "the second edit undid the first: loop 1 " << int{rig.s.sim.Block(0).memory[memory]};
  testsupport::PumpEvents(500);
  EXPECT_TRUE(holds(55, 66)) << "no later write put an older value back";
  rig.s.sim.SetFault(NetworkGuardFault::kNone);
}

void NetworkGuardLbneLoopTable(Case c, int column, int memory, int count, int loop2) {
  if (c == Case::kTwoInARow) return NetworkGuardLbneLoopTableTwice(column, memory, loop2);
  NetworkGuardLbne rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) rig.s.sim.Change(0, [loop2](sim::EthBlock& b) { b.memory[loop2] = 77; });
  rig.s.sim.ClearLog();
  QString shown_loop2;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* table = dynamic_cast<TOhrSet*>(&dialog);
    if (!table) return static_cast<int>(QDialog::Rejected);
    shown_loop2 = table->Cell(column, 2);
    table->SetCell(column, 1, "33");
    return table->BitBtnOKClick() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
  });
  rig.form->LoopSettingsClick();
  foundation::SetModalRunner(previous);
  if (c == Case::kChangedThenSilent) ASSERT_FALSE(shown_loop2.isEmpty()) << "the table opens";
  const std::string write = "w@" + std::to_string(memory) + "/" + std::to_string(count);
  if (!shown_loop2.isEmpty()) {
    testsupport::PumpEventsUntil([&] {
      const std::vector<std::string> w = rig.s.Writes();
      return std::find(w.begin(), w.end(), write) != w.end();
    });
  }
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : rig.s.Writes()) {
    if (w != write) continue;
    EXPECT_NE(c, Case::kNeverAnswered) << "the thresholds were never read";
    EXPECT_EQ(b.memory[memory], 33) << "loop 1 as typed";
    EXPECT_TRUE(b.memory[loop2] == 77 || QString::number(b.memory[loop2]) == shown_loop2)
        << "loop 2 as the block holds it or as the table showed it";
  }
}

// A lamp of the state page clicked (a zone lamp: 'Z' zone, 1 arm or 0
// disarm; a relay lamp: 'N' relay, 30 on or 0 off): the command the lamp
// as shown asks for, none while the lamp shows no state.
void NetworkGuardLbneLamp(Case c, char command, void (TLbneTest::*click)(int), int lamp) {
  NetworkGuardLbne rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    // Another operator arms zone 3 and switches relay 2 on after the
    // window showed them off.
    rig.s.sim.Change(0, [](sim::EthBlock& b) {
      b.state[8] |= 0x04;
      b.state[48] |= 0x02;
    });
  }
  rig.s.sim.ClearLog();
  (rig.form.get()->*click)(lamp);
  auto sent = [&] {
    std::vector<std::string> out;
    for (const std::string& e : rig.s.sim.Log())
      if (!e.empty() && e[0] == command) out.push_back(e);
    return out;
  };
  if (c == Case::kNeverAnswered) {
    // The worker's next turns pass; a command, had one been asked for,
    // would be among them.
    testsupport::PumpEventsUntil([&] { return rig.s.sim.Log().size() >= 3; });
    EXPECT_TRUE(sent().empty()) << "a lamp that shows no state sends nothing";
    return;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !sent().empty(); })) << "the click goes out";
  char expected[16];
  std::snprintf(expected, sizeof expected, "%c %02X %02X", command, lamp, command == 'Z' ? 1 : 30);
  for (const std::string& e : sent()) EXPECT_EQ(e, expected) << "on, as the lamp showed it off";
}


// The entries of the simulator's log that begin with `head`.
std::vector<std::string> NetworkGuardLogOf(const sim::EthBlockSim& sim, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& e : sim.Log())
    if (e.rfind(head, 0) == 0) out.push_back(e);
  return out;
}

// "Ключи", key 6 double-clicked and a code typed in the key's window: 'K'
// of that key alone with the code typed. A block whose keys were never read
// lists no key to open.
void NetworkGuardLbneKey(Case c) {
  NetworkGuardLbne rig(c, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TLbneTest& form = *rig.form;
  form.PageControl1->setCurrentWidget(form.TabKeys);
  QString typed;
  if (c == Case::kNeverAnswered) {
    TimeOutUdp = 30;  // short tries keep the silent block's turns short
    testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "E@224").empty(); });
    testsupport::PumpEvents(100);
  } else {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.ListBox2->count() == 100; }));
    typed = form.ListBox2->item(0)->text().left(16);
    // Another operator enrols key 0's code at 3; the block then answers
    // nothing (the write still lands).
    rig.s.sim.Change(0, [](sim::EthBlock& b) { std::memcpy(&b.memory[224 + 8 * 3], &b.memory[224], 8); });
    rig.Silence();
  }
  rig.s.sim.ClearLog();
  form.ListBox2->setCurrentRow(5);
  bool shown = false;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* key = dynamic_cast<TTmKeyForm*>(&dialog);
    if (!key) return static_cast<int>(QDialog::Rejected);
    shown = true;
    key->EditKey->setText(typed);
    key->BitBtnOKClick();
    return key->result();
  });
  form.ListBox2DblClick();
  foundation::SetModalRunner(previous);
  if (c == Case::kNeverAnswered) {
    testsupport::PumpEvents(200);
    EXPECT_FALSE(shown) << "no key listed, none to open";
    EXPECT_TRUE(NetworkGuardLogOf(rig.s.sim, "K@").empty());
    return;
  }
  ASSERT_TRUE(shown);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "K@").empty(); }));
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : NetworkGuardLogOf(rig.s.sim, "K@")) EXPECT_EQ(w, "K@5") << "only the key edited";
  EXPECT_EQ(std::memcmp(&b.memory[224 + 8 * 5], &b.memory[224], 8), 0) << "the code typed";
  EXPECT_EQ(std::memcmp(&b.memory[224 + 8 * 3], &b.memory[224], 8), 0) << "the key at 3 as the other operator left it";
}

// "Счётчики", Ctrl+W on counter 3, the service code and a value typed: 't'
// of that counter alone with the value typed, whatever the block answered.
void NetworkGuardLbneCounter(Case c) {
  NetworkGuardLbne rig(c, false, 1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TLbneTest& form = *rig.form;
  ASSERT_NE(form.PageControl1->indexOf(form.TabCounters), -1);
  form.PageControl1->setCurrentWidget(form.TabCounters);
  if (c == Case::kNeverAnswered) {
    TimeOutUdp = 30;  // short tries keep the silent block's turns short
    testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "T").empty(); });
  } else {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.StringGridCnt->item(2, 1)->text().isEmpty(); }));
    // Another operator sets counter 2 to 12345; the block then answers
    // nothing (the write still lands).
    rig.s.sim.Change(0, [](sim::EthBlock& b) { std::memcpy(&b.counters[4], "\x39\x30\x00\x00", 4); });
    rig.Silence();
  }
  rig.s.sim.ClearLog();
  form.StringGridCnt->setCurrentCell(2, 1);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите пароль для доступа", IDOK, std::string(foundation::kServiceAccessCode));
  dialogs.Expect("Новое значение", IDOK, "4321");
  form.CounterWriteKey();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "t@").empty(); }))
      << "the value typed goes out";
  const sim::EthBlock b = rig.s.sim.Block(0);
  for (const std::string& w : NetworkGuardLogOf(rig.s.sim, "t@")) EXPECT_EQ(w, "t@2") << "only the counter chosen";
  EXPECT_EQ(std::memcmp(&b.counters[8], "\xE1\x10\x00\x00", 4), 0) << "counter 3 as typed";
  if (c == Case::kChangedThenSilent)
    EXPECT_EQ(std::memcmp(&b.counters[4], "\x39\x30\x00\x00", 4), 0) << "counter 2 as the other operator left it";
}

// --- ЗДТ2 test window ---

// "Ключи", row 6 chosen, a code typed, "Записать ключ в память": 'K' of
// that key alone with the code typed. A block whose keys were never read
// lists no row to choose.
void NetworkGuardZdt2Key(Case c) {
  NetworkGuardSim s;
  s.sim.AddBlock(sim::SampleEthBlock(3, 2, 2, 7));
  ZIB_FIND_INFO_DRBF record;
  record.Marker = 'I';
  record.Ip = StrToIp("127.0.0.1");
  record.Mac = StrToMac("00-04-A3-03-00-02");
  record.VersionH = 2;
  record.VersionL = 7;
  if (c == Case::kNeverAnswered) s.Silence();
  TZdt2Tst form(nullptr, record);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabKeys);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.KeysLoaded(); }));
  QString typed;
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(form.ListBoxKeys->count(), 0) << "no key read, no row to choose";
  } else {
    ASSERT_EQ(form.ListBoxKeys->count(), 100);
    typed = form.ListBoxKeys->item(0)->text().left(16);
    // Another operator enrols key 0's code at 3; the block then answers
    // nothing (the write still lands).
    s.sim.Change(0, [](sim::EthBlock& b) { std::memcpy(&b.memory[224 + 8 * 3], &b.memory[224], 8); });
    s.Silence();
  }
  s.sim.ClearLog();
  form.ListBoxKeys->setCurrentRow(5);
  form.EditKey->setText(typed);
  form.ButtonWriteKey->click();
  const std::vector<std::string> writes = NetworkGuardLogOf(s.sim, "K@");
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(writes.empty());
    return;
  }
  ASSERT_FALSE(writes.empty()) << "the code typed goes out";
  const sim::EthBlock b = s.sim.Block(0);
  for (const std::string& w : writes) EXPECT_EQ(w, "K@5") << "only the row chosen";
  EXPECT_EQ(std::memcmp(&b.memory[224 + 8 * 5], &b.memory[224], 8), 0) << "the code typed";
  EXPECT_EQ(std::memcmp(&b.memory[224 + 8 * 3], &b.memory[224], 8), 0) << "the key at 3 as the other operator left it";
}

// --- ДРБФ-Е test window ---

// The test window of a line adapter (version `major`.4) at the loopback
// address: its state read (unless it never answers), then changed behind
// the window's back (RTS made passive, the relay switched on) and silent.
class NetworkGuardDrbfTest {
 public:
  NetworkGuardDrbfTest(Case c, int major) {
    sim::EthBlock b = sim::SampleEthBlock(1, 3, major, 4);
    b.state[16] = 0x20;  // cover closed
    b.state[18] = 0x04;  // CTS active, jumper absent
    b.state[19] = 0x00;  // RTS active
    b.state[33] = 0;     // the relay off
    s.sim.AddBlock(b);
    ZIB_FIND_INFO_DRBF record;
    record.Marker = 'I';
    record.Ip = StrToIp("127.0.0.1");
    record.Mac = StrToMac("00-04-A3-01-00-03");
    record.VersionH = static_cast<uint8_t>(major);
    record.VersionL = 4;
    if (c == Case::kNeverAnswered) s.Silence();
    form = std::make_unique<TDrbfeTst>(nullptr, record);
    form->show();
    if (c == Case::kNeverAnswered) {
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return StateShown("Состояние не получено"); }));
      return;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return StateShown("Состояние получено"); }));
    if (c != Case::kChangedThenSilent) return;
    s.sim.Change(0, [](sim::EthBlock& block) {
      block.state[19] |= 1;
      block.state[33] = 1;
    });
    s.Silence();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return StateShown("Состояние не получено"); }));
  }
  ~NetworkGuardDrbfTest() {
    form->close();
    form.reset();
  }
  bool StateShown(const char* text) const { return form->StatusPanels[3]->text().contains(QString::fromUtf8(text)); }

  NetworkGuardSim s;
  std::unique_ptr<TDrbfeTst> form;
};

// The RTS signal of the state page clicked: 'T' with the signal turned over
// from the state shown; none while the signal shows no state.
void NetworkGuardDrbfRts(Case c) {
  NetworkGuardDrbfTest rig(c, 1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.s.sim.ClearLog();
  rig.form->ShapeRtsClick();
  // The worker's next turns pass; the signal, had it been asked for, goes
  // out among them.
  testsupport::PumpEventsUntil([&] { return rig.s.sim.Log().size() >= 3; });
  EXPECT_TRUE(NetworkGuardLogOf(rig.s.sim, "T ").empty()) << "a signal that shows no state sends nothing";
}

// "Выключить" of the relay (second state page): 'N' with the button's
// value, whatever the adapter answered.
void NetworkGuardDrbfRelay(Case c) {
  NetworkGuardDrbfTest rig(c, 2);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.s.sim.ClearLog();
  rig.form->RelayClick(false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "N ").empty(); }))
      << "the button's command goes out";
  for (const std::string& e : NetworkGuardLogOf(rig.s.sim, "N ")) EXPECT_EQ(e, "N 0") << "off, as pressed";
}

// --- ETHERNET поиск v2 ---

using NetworkGuardRecords = std::vector<std::pair<int, std::vector<uint8_t>>>;

// The search v2 window with one device on the loopback interface: found
// and selected (unless it never answers).
class NetworkGuardFind2 {
 public:
  explicit NetworkGuardFind2(Case c) : folder(dir.path()) {
    testsupport::EnsureApp();
    saved_ini = ParamsIni;
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ParamsIni = ini.get();
    network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", sim.Port()});
    sim.AddDevice(sim::SampleNetSearchDevice(1));
    if (c == Case::kNeverAnswered) sim.SetFault(sim::NetSearchV2Sim::Fault::kSilent);
    form = std::make_unique<TFormEthFind>(nullptr);
    if (c == Case::kNeverAnswered) {
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return sim.FindRequests() >= 1; }));
      testsupport::PumpEvents(200);
      return;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->ListView1->topLevelItemCount() == 1; }));
    if (form->ListView1->topLevelItemCount() == 1) form->ListView1->setCurrentItem(form->ListView1->topLevelItem(0));
  }
  ~NetworkGuardFind2() {
    form.reset();
    network::SetSearchRoute(network::SearchRoute());
    ParamsIni = saved_ini;
  }
  // The device falls silent (it still carries out what it hears).
  void Silence() { sim.SetFault(sim::NetSearchV2Sim::Fault::kSilent); }
  // The records of every request heard after its head, the write password
  // left out.
  NetworkGuardRecords Records() const {
    NetworkGuardRecords out;
    for (const std::vector<uint8_t>& request : sim.Requests()) {
      for (size_t pos = 9; pos + 2 <= request.size();) {
        const size_t n = request[pos + 1];
        if (request[pos] != 2)
          out.emplace_back(request[pos], std::vector<uint8_t>(request.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                                              request.begin() + static_cast<std::ptrdiff_t>(pos + 2 + n)));
        pos += 2 + n;
      }
    }
    return out;
  }

  testsupport::TempDir dir;
  testsupport::ScopedDataFolder folder;
  TFastIniFile* saved_ini = nullptr;
  std::unique_ptr<TFastIniFile> ini;
  sim::NetSearchV2Sim sim{"127.0.0.1", 0};
  std::unique_ptr<TFormEthFind> form;
};

// "Сеть", the IP address typed, "Обновить": the records of the fields the
// operator changed (the address), none of those left alone.
void NetworkGuardFind2Network(Case c) {
  NetworkGuardFind2 rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    // Another operator sets the gateway and the first DNS server; the
    // device then answers nothing (it still carries out the write).
    rig.sim.ChangeDevice(0, [](sim::NetSearchDevice& d) {
      d.records[11] = {10, 0, 2, 254};
      d.records[12] = {1, 1, 1, 1};
    });
    rig.Silence();
  }
  rig.form->EditIp->setText("10.0.2.77");
  rig.form->ButtonUpdateNetworkClick();
  if (c == Case::kNeverAnswered) {
    testsupport::PumpEvents(200);
    EXPECT_TRUE(rig.sim.Requests().empty()) << "nothing listed, nothing to write";
    return;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.sim.Requests().empty(); }));
  EXPECT_EQ(rig.Records(), (NetworkGuardRecords{{9, {10, 0, 2, 77}}})) << "only the address typed";
  const sim::NetSearchDevice d = rig.sim.Device(0);
  EXPECT_EQ(d.records.at(11), (std::vector<uint8_t>{10, 0, 2, 254})) << "the gateway as the other operator left it";
  EXPECT_EQ(d.records.at(12), (std::vector<uint8_t>{1, 1, 1, 1})) << "the DNS as the other operator left it";
}

// "Конфигурация", the RS-485 box ticked, "Записать": the options byte
// (record 27) with the operator's tick over the options the device holds;
// the bits no box shows as the device holds them.
//
// Two in a row: RS-485 ticked and written, Реле unticked and written at
// once; then GSM unticked and written, and RS-485 unticked and written as
// soon as that write is heard (the window has the device's answer from just
// before it): each pair lands whole, the second never putting back what the
// first changed.
void NetworkGuardFind2OptionsTwice() {
  NetworkGuardFind2 rig(Case::kTwoInARow);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_FALSE(rig.form->CheckBoxOption[2]->isHidden());
  // Each write the device takes is reported (two written together, once);
  // no other box.
  std::vector<std::string> boxes;
  const DialogHandler previous = foundation::SetDialogHandler([&boxes](const DialogRequest& request) {
    boxes.push_back(request.text);
    return DialogAnswer{};
  });
  auto options = [&] { return rig.sim.Device(0).records.at(27)[0]; };
  auto write = [&](int box, bool on) {
    rig.form->CheckBoxOption[box]->setChecked(on);
    rig.form->ButtonHwCfgClick();
  };
  write(1, true);
  write(0, false);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return options() == 0x06; }))
      << "the second write undid the first: " << int{options()};
  testsupport::PumpEventsUntil([&] { return rig.form->CheckBoxOption[1]->isChecked(); });
  const size_t heard = rig.sim.Requests().size();
  write(2, false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.sim.Requests().size() > heard; }));
  write(1, false);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return options() == 0x00; }))
      << "the second write undid the first: " << int{options()};
  testsupport::PumpEvents(300);
  EXPECT_EQ(options(), 0x00) << "no later write put an older value back";
  foundation::SetDialogHandler(previous);
  EXPECT_FALSE(boxes.empty());
  for (const std::string& text : boxes) EXPECT_EQ(text, "Запись выполнена успешно...");
}

void NetworkGuardFind2Options(Case c) {
  if (c == Case::kTwoInARow) return NetworkGuardFind2OptionsTwice();
  NetworkGuardFind2 rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kChangedThenSilent) {
    ASSERT_FALSE(rig.form->CheckBoxOption[1]->isHidden());
    ASSERT_FALSE(rig.form->CheckBoxOption[1]->isChecked());
    // Another operator switches GSM (bit 2) off and an option the window
    // has no box for (bit 7) on; the device then answers nothing.
    rig.sim.ChangeDevice(0, [](sim::NetSearchDevice& d) { d.records[27][0] = 0x81; });
    rig.Silence();
    dialogs.Expect("перед записью.\nНичего не записано.", IDOK);
  }
  rig.form->CheckBoxOption[1]->setChecked(true);
  rig.form->ButtonHwCfgClick();
  if (c == Case::kNeverAnswered) {
    testsupport::PumpEvents(200);
    EXPECT_TRUE(rig.sim.Requests().empty()) << "nothing listed, nothing to write";
    return;
  }
  // The write, or the box that nothing was written.
  testsupport::PumpEventsUntil([&] { return !rig.sim.Requests().empty() || !dialogs.Shown().empty(); });
  const uint8_t present = rig.sim.Device(0).records.at(27)[0];
  EXPECT_EQ(present & 0x85, 0x81) << "GSM and the bit without a box as the other operator left them";
  EXPECT_TRUE(present == 0x81 || present == 0x83) << static_cast<int>(present);
}

// A search v2 action that sends the whole values the operator typed in it:
// `act` types and presses the button; the records heard are `expected`
// whatever the device answered (another operator renamed and moved it and
// set its serial number before it fell silent); none from a window that
// never listed the device.
void NetworkGuardFind2Typed(Case c, void (*act)(TFormEthFind&), const NetworkGuardRecords& expected) {
  NetworkGuardFind2 rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.sim.ChangeDevice(0, [](sim::NetSearchDevice& d) {
      const std::string description = "Щит ввода №9", location = "Чердак", serial = "9009";
      d.records[18].assign(description.begin(), description.end());
      d.records[19].assign(location.begin(), location.end());
      d.records[26].assign(serial.begin(), serial.end());
    });
    rig.Silence();
  }
  act(*rig.form);
  if (c == Case::kNeverAnswered) {
    testsupport::PumpEvents(200);
    EXPECT_TRUE(rig.sim.Requests().empty()) << "nothing listed, nothing to write";
    return;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.sim.Requests().empty(); }));
  testsupport::PumpEvents(50);
  EXPECT_EQ(rig.Records(), expected);
}

std::vector<uint8_t> NetworkGuardBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// "Настройка ЛБН-Е", "Ключи", key 6 chosen, "Удалить ключ": 'K' of that key
// alone (erased); the keys left alone are not written. A controller whose
// key table could not be read does not open its settings.
void NetworkGuardLbneSettingsKey(Case c) {
  NetworkGuardFind rig(true, NetworkGuardController(), "ЛБН-Е", 2);
  ASSERT_EQ(rig.form.Search().Count(), 1);
  if (c == Case::kNeverAnswered) {
    rig.s.sim.DropReadsAt(network::param::kKeyTable);
    rig.dialogs.Expect("Не удается прочитать данные...", IDOK);
  }
  const bool shown = rig.Settings<TDrbfESet>([&](TDrbfESet& settings) {
    // Another operator enrols key 1's code at 4; the controller then
    // answers nothing (the writes still land).
    rig.s.sim.Change(0, [](sim::EthBlock& b) { std::memcpy(&b.memory[224 + 8 * 3], &b.memory[224], 8); });
    rig.s.Silence();
    settings.StringGridKeys->setCurrentCell(5, 0);
    settings.DeleteKeyClick();
    settings.BitBtnOKClick();
    return true;
  });
  const std::vector<std::string> writes = NetworkGuardLogOf(rig.s.sim, "K@");
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(shown) << "the keys unread, the settings not opened";
    EXPECT_TRUE(writes.empty());
    return;
  }
  ASSERT_TRUE(shown);
  EXPECT_FALSE(writes.empty()) << "the key erased goes out";
  for (const std::string& w : writes) EXPECT_EQ(w, "K@5") << "only the key erased";
  const sim::EthBlock b = rig.s.sim.Block(0);
  EXPECT_EQ(std::count(&b.memory[224 + 8 * 5], &b.memory[224 + 8 * 6], 0xFF), 8) << "key 6 erased";
  EXPECT_EQ(std::memcmp(&b.memory[224 + 8 * 3], &b.memory[224], 8), 0) << "key 4 as the other operator left it";
}

// "Открыть" of the relay with the mode chosen: 'N' with that mode and 30,
// whatever the block answered.
void NetworkGuardZdt2Door(Case c) {
  NetworkGuardSim s;
  s.sim.AddBlock(sim::SampleEthBlock(3, 2, 2, 7));
  ZIB_FIND_INFO_DRBF record;
  record.Marker = 'I';
  record.Ip = StrToIp("127.0.0.1");
  record.Mac = StrToMac("00-04-A3-03-00-02");
  record.VersionH = 2;
  record.VersionL = 7;
  if (c == Case::kNeverAnswered) s.Silence();
  TZdt2Tst form(nullptr, record);
  form.show();
  if (c == Case::kChangedThenSilent) {
    // The state read, then the door opened behind the window's back and the
    // block silent.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(s.sim, "S").empty(); }));
    s.sim.Change(0, [](sim::EthBlock& b) { b.state[48] = 0x01; });
    s.Silence();
  }
  s.sim.ClearLog();
  form.ComboMode->setCurrentIndex(2);
  form.DoorClick(0);
  const std::vector<std::string> sent = NetworkGuardLogOf(s.sim, "N ");
  EXPECT_FALSE(sent.empty()) << "the command goes out";
  for (const std::string& e : sent) EXPECT_EQ(e, "N 02 1E") << "the mode chosen";
}

// --- ЛБН-Е, "MODBUS TCP/IP" ---

// A Modbus TCP peer for the page: answers its reads (coils from its own,
// holding registers 40001 and 40002, zeros else), takes the register write
// (function 16) and the block's short coil frame (function 5, 11 bytes),
// logging "16@0=2345", "5@1 on", and echoes them. Silent, it still takes
// the writes and answers nothing.
class NetworkGuardModbusPeer {
 public:
  struct State {
    std::mutex lock;
    uint8_t coils = 0x01;
    uint16_t registers[2] = {0x03E8, 0x03E9};
    std::vector<std::string> writes;
    bool silent = false;
  };

  uint16_t Port() const { return server_.port(); }
  void Silence() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->silent = true;
  }
  void Change(const std::function<void(State&)>& change) {
    std::lock_guard<std::mutex> guard(state_->lock);
    change(*state_);
  }
  std::vector<std::string> Writes() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->writes;
  }
  uint16_t Register(int i) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->registers[i];
  }

 private:
  static std::vector<testsupport::Bytes> Answer(State& st, const testsupport::Bytes& r) {
    std::lock_guard<std::mutex> guard(st.lock);
    if (r.size() == 15 && r[7] == 16) {
      const int reg = r[8] << 8 | r[9];
      const uint16_t value = static_cast<uint16_t>(r[13] << 8 | r[14]);
      if (reg < 2) st.registers[reg] = value;
      char entry[32];
      std::snprintf(entry, sizeof entry, "16@%d=%04X", reg, value);
      st.writes.push_back(entry);
      if (st.silent) return {};
      testsupport::Bytes echo(r.begin(), r.begin() + 12);
      echo[5] = 6;
      return {echo};
    }
    if (r.size() == 11 && r[7] == 5) {
      const int coil = r[8] << 8 | r[9];
      if (coil < 8) st.coils = static_cast<uint8_t>(r[10] ? st.coils | 1u << coil : st.coils & ~(1u << coil));
      st.writes.push_back("5@" + std::to_string(coil) + (r[10] ? " on" : " off"));
      if (st.silent) return {};
      return {r};
    }
    if (st.silent || r.size() != 12 || r[7] < 1 || r[7] > 4) return {};
    const int count = r[10] << 8 | r[11];
    const size_t data = r[7] <= 2 ? (static_cast<size_t>(count) + 7) / 8 : 2u * static_cast<size_t>(count);
    testsupport::Bytes answer(9 + data, 0);
    std::copy_n(r.begin(), 4, answer.begin());
    answer[5] = static_cast<uint8_t>(3 + data);
    answer[6] = r[6];
    answer[7] = r[7];
    answer[8] = static_cast<uint8_t>(data);
    if (r[7] == 1) answer[9] = st.coils;
    if (r[7] == 3)
      for (size_t i = 0; i < 2 && 2 * i + 1 < data; ++i) {
        answer[9 + 2 * i] = static_cast<uint8_t>(st.registers[i] >> 8);
        answer[10 + 2 * i] = static_cast<uint8_t>(st.registers[i]);
      }
    return {answer};
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  testsupport::LoopbackTcpServer server_{
      [state = state_](size_t, const testsupport::Bytes& r) { return Answer(*state, r); }};
};

// The ЛБН-Е window on its Modbus page with the peer: the registers read
// (unless the peer never answers), then changed behind the window's back
// (`change`) and silent, the window's reads failing.
class NetworkGuardLbneModbus {
 public:
  NetworkGuardLbneModbus(Case c, const std::function<void(NetworkGuardModbusPeer::State&)>& change)
      : rig(c, false) {
    if (::testing::Test::HasFatalFailure()) return;
    if (c == Case::kNeverAnswered) peer.Silence();
    TLbneTest& form = *rig.form;
    form.ModbusTcpPort = peer.Port();
    form.PageControl1->setCurrentWidget(form.TabModBus);
    if (c == Case::kNeverAnswered) {
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Failed(); }));
      return;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены...")); }));
    peer.Change(change);
    peer.Silence();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Failed(); }));
  }
  bool Failed() const { return rig.form->StatusPanels[3]->text() == QString::fromUtf8("Нет TCP ответа..."); }

  NetworkGuardModbusPeer peer;
  NetworkGuardLbne rig;
};

// A coil lamp clicked: the short function-5 frame with the lamp's state
// turned over; none while the lamp shows no state.
void NetworkGuardLbneCoil(Case c) {
  // Another operator switches coil 2 on.
  NetworkGuardLbneModbus page(c, [](NetworkGuardModbusPeer::State& st) { st.coils |= 0x02; });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  page.rig.form->ShapeCoilClick(1);
  testsupport::PumpEvents(300);
  EXPECT_TRUE(page.peer.Writes().empty()) << "a lamp that shows no state sends nothing";
}

// "Изменить регистр 40001" with a value typed: function 16 of that register
// alone, with the value typed, whatever the block answered.
void NetworkGuardLbneRegister(Case c) {
  // Another operator writes 40002.
  NetworkGuardLbneModbus page(c, [](NetworkGuardModbusPeer::State& st) { st.registers[1] = 0x0777; });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("HEX значение", IDOK, "2345");
  page.rig.form->Button40001Click(0);
  const std::vector<std::string> writes = page.peer.Writes();
  ASSERT_FALSE(writes.empty()) << "the value typed goes out";
  for (const std::string& w : writes) EXPECT_EQ(w, "16@0=2345") << "only the register typed";
  if (c == Case::kChangedThenSilent) EXPECT_EQ(page.peer.Register(1), 0x0777) << "40002 as the other operator left it";
}

// The computer's clock now in seconds since 2000-01-01, as the ЛБН-Е window
// counts them.
uint32_t NetworkGuardNowSince2000() {
  const QDateTime now = QDateTime::currentDateTime();
  return network::LbneSecondsSince2000(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                       now.time().minute(), now.time().second());
}

// "Журнал", "Установить время": 'i' with the computer's clock, whatever the
// block answered (another operator set its clock before it fell silent).
void NetworkGuardLbneClock(Case c) {
  NetworkGuardLbne rig(c, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.s.sim.Change(0, [](sim::EthBlock& b) { b.clock = 12345; });
    rig.Silence();
  } else {
    TimeOutUdp = 30;  // short tries keep the silent block's turns short
  }
  rig.s.sim.ClearLog();
  const uint32_t before = NetworkGuardNowSince2000();
  rig.form->ButtonSetTimeClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !NetworkGuardLogOf(rig.s.sim, "i").empty(); }))
      << "the clock goes out";
  const uint32_t after = NetworkGuardNowSince2000();
  const uint32_t set = rig.s.sim.Block(0).clock;
  EXPECT_GE(set, before) << "the computer's clock";
  EXPECT_LE(set, after) << "the computer's clock";
}

// "Установить время" (offered when the device's clock is off): record 23
// with the computer's clock, whatever the device answered.
void NetworkGuardFind2Clock(Case c) {
  NetworkGuardFind2 rig(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.sim.ChangeDevice(0, [](sim::NetSearchDevice& d) { d.clock_offset = 3600; });
    rig.Silence();
  }
  const int64_t before = QDateTime::currentSecsSinceEpoch();
  rig.form->ButtonTimeClick();
  if (c == Case::kNeverAnswered) {
    testsupport::PumpEvents(200);
    EXPECT_TRUE(rig.sim.Requests().empty()) << "nothing listed, nothing to write";
    return;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.sim.Requests().empty(); }));
  const int64_t after = QDateTime::currentSecsSinceEpoch();
  const NetworkGuardRecords records = rig.Records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].first, 23);
  ASSERT_EQ(records[0].second.size(), 4u);
  const std::vector<uint8_t>& v = records[0].second;
  const int64_t set = static_cast<int64_t>(static_cast<uint32_t>(v[0] | v[1] << 8 | v[2] << 16) | uint32_t{v[3]} << 24);
  EXPECT_GE(set, before) << "the computer's clock";
  EXPECT_LE(set, after) << "the computer's clock";
}

// "Настройка ЛБН-Е", "GorKev", the server's address typed: the parameter
// write at 162 with the address typed; the port (160), which the operator
// left alone, as the controller holds it. A controller whose server
// settings were never read shows no server page.
void NetworkGuardLbneServer(Case c) {
  NetworkGuardFind rig(true, NetworkGuardController(), "ЛБН-Е", 2);
  ASSERT_EQ(rig.form.Search().Count(), 1);
  if (c == Case::kNeverAnswered) rig.s.sim.DropReadsAt(network::param::kGorKevPort);
  bool page = false;
  ASSERT_TRUE(rig.Settings<TDrbfESet>([&](TDrbfESet& settings) {
    page = settings.PageControl1->isTabVisible(settings.PageControl1->indexOf(settings.TabGorKev));
    if (c == Case::kChangedThenSilent) {
      // Another operator sets the port to 5000; the controller then answers
      // nothing (the writes still land).
      rig.s.sim.Change(0, [](sim::EthBlock& b) {
        b.memory[160] = 0x88;
        b.memory[161] = 0x13;
      });
      rig.s.Silence();
    }
    if (page) settings.EditGorkevIP->setText("10.1.2.3");
    settings.BitBtnOKClick();
    return true;
  }));
  const std::vector<std::string> writes = NetworkGuardLogOf(rig.s.sim, "W@");
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(page) << "the server settings unread, no page to type in";
    EXPECT_TRUE(writes.empty());
    return;
  }
  ASSERT_TRUE(page);
  EXPECT_FALSE(writes.empty()) << "the address typed goes out";
  for (const std::string& w : writes) EXPECT_EQ(w.rfind("W@162/", 0), 0u) << w << ": only the address typed";
  const sim::EthBlock b = rig.s.sim.Block(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.memory[162])), "10.1.2.3");
  EXPECT_EQ(b.memory[160] | b.memory[161] << 8, 5000) << "the port as the other operator left it";
}

}  // namespace

WRITE_GUARD_FAMILY(network) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"zib500_network", "ЗИБ-500", "Записать (сеть)", "'W' 0x81: IP, mask, gateway, DNS, DHCP", kBothCases,
          &NetworkGuardZibNetwork},
      Row{"zib500_settings", "ЗИБ-500", "Записать (настройки)", "'W' 0x82: group, Modbus address, name, comment",
          kBothCases, &NetworkGuardZibSettings},
      Row{"fnvme_telnet", "Настройка ФНВ-МЕ", "Разрешить конфигурирование через Telnet", "'W' field 14, option byte",
          kBothCases, [](Case c) { NetworkGuardFnvMeOption(c, &TFnvMESet::CheckBoxTelnet, 0x10); }},
      Row{"fnvme_debug", "Настройка ФНВ-МЕ", "Режим отладки", "'W' field 14, option byte", kBothCases,
          [](Case c) { NetworkGuardFnvMeOption(c, &TFnvMESet::CheckBoxDebug, 0x20); }},
      Row{"fnvme_parity", "Настройка ФНВ-МЕ", "Четность: Odd", "'W' field 15, serial byte", kBothCases,
          &NetworkGuardFnvMeParity},
      Row{"fnvme_text", "Настройка ФНВ-МЕ", "Текст", "'W' field 42, 16 bytes", kBothCases, &NetworkGuardFnvMeText},
      Row{"drbf_text", "Настройка ДРБФ-Е", "Текст", "'W' parameter 35, 16 bytes", kBothCases,
          [](Case c) {
            NetworkGuardDrbfItem(
                c, [](TDrbfESet& w) { w.EditText->setText(QString::fromUtf8("Подвал")); }, "W@35/16");
          }},
      Row{"drbf_flags", "Настройка ДРБФ-Е", "Разрешить широковещательный поиск", "'W' parameter 34, flags byte",
          kBothCases,
          [](Case c) {
            NetworkGuardDrbfItem(
                c, [](TDrbfESet& w) { w.CheckBoxBroadCast->setChecked(!w.CheckBoxBroadCast->isChecked()); },
                "W@34/1");
          }},
      Row{"din_settings", "ДРБФ-E-DIN", "OK", "'w' 122 bytes: record bytes 2..99", kBothCases, &NetworkGuardDin},
      Row{"lbne_settings_loops", "Настройка ЛБН-Е", "Шлейфы: Загрузить...",
          "'W' parameters 104, 112, 128: loop thresholds and types", kBothCases, &NetworkGuardLbneLoops},
      Row{"lbne_settings_strategy", "Настройка ЛБН-Е", "Стратегия: Реле 1, Шлейф 1", "'W' parameter 136, 24 bytes",
          kBothCases, &NetworkGuardLbneStrategy},
      Row{"lbne_loop_type", "ЛБН-Е", "Настройки шлейфа N: тип", "'w' memory 128, 8 loop types", writeguard::kAllCases,
          &NetworkGuardLbneLoopType},
      Row{"lbne_zone", "ЛБН-Е", "лампа зоны N (щелчок)", "'Z' zone, arm or disarm", kBothCases,
          [](Case c) { NetworkGuardLbneLamp(c, 'Z', &TLbneTest::ZoneClick, 2); }},
      Row{"lbne_relay", "ЛБН-Е", "Р1..Р4 (щелчок)", "'N' relay, 30 or 0", kBothCases,
          [](Case c) { NetworkGuardLbneLamp(c, 'N', &TLbneTest::RelayClick, 1); }},
      Row{"lbne_loop_thresholds", "ЛБН-Е", "Настройки шлейфов (таблица порогов)", "'w' memory 112, 16 thresholds",
          writeguard::kAllCases, [](Case c) { NetworkGuardLbneLoopTable(c, 1, 112, 16, 114); }},
      Row{"lbne_dry_contacts", "ЛБН-Е", "Настройки шлейфов (таблица порогов, сухие контакты)",
          "'w' memory 104, 8 thresholds", writeguard::kAllCases,
          [](Case c) { NetworkGuardLbneLoopTable(c, 3, 104, 8, 105); }},
      Row{"lbne_key", "ЛБН-Е", "Ключи: ключ N (двойной щелчок), код", "'K' key N, 8 bytes", kBothCases,
          &NetworkGuardLbneKey},
      Row{"lbne_counter", "ЛБН-Е", "Счётчики: Ctrl+W, новое значение", "'t' counter N, 4 bytes", kBothCases,
          &NetworkGuardLbneCounter},
      Row{"zdt2_key", "ЗДТ2", "Записать ключ в память", "'K' key N, 8 bytes", kBothCases, &NetworkGuardZdt2Key},
      Row{"drbf_test_rts", "ДРБФ-Е", "Сигнал RTS (щелчок)", "'T' RTS, 1 or 0", kBothCases, &NetworkGuardDrbfRts},
      Row{"drbf_test_relay", "ДРБФ-Е", "Состояние реле: Выключить", "'N' relay, 0 or 0xFF", kBothCases,
          &NetworkGuardDrbfRelay},
      Row{"find2_network", "ETHERNET поиск v2", "Сеть: Обновить", "records 8..13: DHCP, IP, mask, gateway, DNS",
          kBothCases, &NetworkGuardFind2Network},
      Row{"find2_options", "ETHERNET поиск v2", "Конфигурация: Записать", "record 27, options byte",
          writeguard::kAllCases,
          &NetworkGuardFind2Options},
      Row{"find2_system", "ETHERNET поиск v2", "Система: Обновить", "records 18..22: description, location, NTP, zone",
          kBothCases,
          [](Case c) {
            NetworkGuardFind2Typed(
                c,
                [](TFormEthFind& f) {
                  f.EditDescription->setText(QString::fromUtf8("Щит 2"));
                  f.ButtonUpdateSystemClick();
                },
                {{18, NetworkGuardBytes("Щит 2")}});
          }},
      Row{"find2_password", "ETHERNET поиск v2", "Пароль: Обновить", "record 25, the write password", kBothCases,
          [](Case c) {
            NetworkGuardFind2Typed(
                c,
                [](TFormEthFind& f) {
                  f.EditPassword->setText("newpass");
                  f.EditPassword2->setText("newpass");
                  f.ButtonUpdatePasswordClick();
                },
                {{25, NetworkGuardBytes("newpass")}});
          }},
      Row{"find2_serial", "ETHERNET поиск v2", "Наладка: серийный номер, Записать", "record 26, serial number",
          kBothCases,
          [](Case c) {
            NetworkGuardFind2Typed(
                c,
                [](TFormEthFind& f) {
                  f.EditSerNum->setText("4242");
                  f.ButtonWriteSerNumClick();
                },
                {{26, NetworkGuardBytes("4242")}});
          }},
      Row{"find2_mac", "ETHERNET поиск v2", "Наладка: MAC, Записать", "record 14, MAC", kBothCases,
          [](Case c) {
            NetworkGuardFind2Typed(
                c,
                [](TFormEthFind& f) {
                  f.EditMac->setText("00-1A-2B-3C-7F-02");
                  f.ButtonWriteMacClick();
                },
                {{14, {0x00, 0x1A, 0x2B, 0x3C, 0x7F, 0x02}}});
          }},
      Row{"find2_production_time", "ETHERNET поиск v2", "Наладка: дата производства, Записать",
          "record 24, seconds", kBothCases,
          [](Case c) {
            NetworkGuardFind2Typed(
                c,
                [](TFormEthFind& f) {
                  f.EditDay->setText("14");
                  f.EditMonth->setText("11");
                  f.EditYear->setText("2023");
                  f.EditHour->setText("22");
                  f.EditMinute->setText("13");
                  f.ButtonWriteProdTimeClick();
                },
                {{24, {0xEC, 0xF0, 0x53, 0x65}}});
          }},
      Row{"lbne_settings_key", "Настройка ЛБН-Е", "Ключи: Удалить ключ", "'K' key N, 8 bytes", kBothCases,
          &NetworkGuardLbneSettingsKey},
      Row{"zdt2_door", "ЗДТ2", "Открыть (реле), режим", "'N' mode, 30", kBothCases, &NetworkGuardZdt2Door},
      Row{"lbne_modbus_coil", "ЛБН-Е", "MODBUS TCP/IP: катушка N (щелчок)", "Modbus TCP function 5, short frame",
          kBothCases, &NetworkGuardLbneCoil},
      Row{"lbne_modbus_register", "ЛБН-Е", "MODBUS TCP/IP: Изменить регистр 40001",
          "Modbus TCP function 16, one register", kBothCases, &NetworkGuardLbneRegister},
      Row{"lbne_clock", "ЛБН-Е", "Журнал: Установить время", "'i' clock, the computer's", kBothCases,
          &NetworkGuardLbneClock},
      Row{"find2_clock", "ETHERNET поиск v2", "Установить время", "record 23, the computer's clock", kBothCases,
          &NetworkGuardFind2Clock},
      Row{"lbne_settings_server", "Настройка ЛБН-Е", "GorKev: адрес сервера", "'W' parameter 162, the address",
          kBothCases, &NetworkGuardLbneServer},
  };
}
