// "Сигнализаторы ГДУ-31" against the simulated KIO line on a
// pseudo-terminal: the tile of the polled module (screenshot), the red badge
// of a module gone silent, a channel switched off from its tile, the scan
// with its conflict question and the separation by serial masks, the
// information text read into the names window (screenshot) and written
// back, the ".gdu" module lists, firmware files accepted and refused, and
// the window's entries in the menus, the line search and the registry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "gas/kio_device.h"
#include "gas/kio_module_list.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/register_gas_windows.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "sim/controller_sim.h"
#include "sim/kio_bus_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/hex_records.h"
#include "support/meter_window_test.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "platform/folders.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

using gas_ui::KioBadge;
using gas_ui::TFormKio;
using gas_ui::TFrameKio485;
using sim::KioBus;
using sim::KioModule;
using testsupport::PumpEventsUntil;

constexpr int kKioWindowCom = 63;
constexpr int kWait = 30000;

class KioWindowTest : public testsupport::MeterWindowTest<KioBus, kKioWindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<KioBus, kKioWindowCom>::SetUp();
    dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
  }
  void TearDown() override {
    window_.reset();
    dialogs_.reset();
    testsupport::MeterWindowTest<KioBus, kKioWindowCom>::TearDown();
  }
  void AddModule(uint8_t address, uint32_t prefix, uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(KioModule::Make(address, prefix, number));
  }
  void Open(const std::string& address_text) {
    window_ = std::make_unique<TFormKio>(nullptr, address_text, kKioWindowCom, &connection_);
    window_->show();
  }
  // For tests that count the writes the module heard: a late answer on a
  // loaded machine would send a write again and count it twice.
  void AllowALoadedMachinesAnswerTime() {
    window_->thread().timeout_ms = static_cast<int>(sim::kLoadedMachineAnswerMs);
  }
  TFrameKio485* Tile(int address) { return window_->tiles().Find(address); }
  bool WaitTile(int address, int ms = kWait) {
    return PumpEventsUntil([&] { return Tile(address) != nullptr; });
  }
  std::vector<KioBus::Write> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.writes;
  }
  int MessagesLike(const std::string& text) {
    int n = 0;
    for (int k = 0; k < window_->ListBox1->count(); ++k) n += window_->ListBox1->item(k)->text().toStdString() == text;
    return n;
  }
  QAction* Action(const char* name) { return window_->findChild<QAction*>(name); }
  void Click(TFrameKio485& tile, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), tile.mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(&tile, &press);
  }

  std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
  std::unique_ptr<TFormKio> window_;
};

TEST_F(KioWindowTest, TheModuleAtTheOpeningAddressAppearsAsATile) {
  AddModule(5, 12, 12345);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].regs[3] = 0x00C0;  // channel 4 in alarm
    meter_.modules[0].regs[5] = 0x0001;  // channel 6 off
  }
  const auto start = std::chrono::steady_clock::now();
  Open("5");
  ASSERT_TRUE(WaitTile(5));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 2000);
  TFrameKio485* tile = Tile(5);
  EXPECT_EQ(tile->serial_text(), "12-012345");
  EXPECT_EQ(tile->led(0), gas_ui::kLedGreen);
  EXPECT_EQ(tile->led(3), gas_ui::kLedRedBlink);
  EXPECT_EQ(tile->led(5), gas_ui::kLedGrey);
  EXPECT_EQ(tile->led_hint(3), "Канал 4\nТРЕВОГА !!!\nТРЕВОГА");
  EXPECT_EQ(tile->badge(), KioBadge::kGreen);
  EXPECT_EQ(tile->CaptionText(), "Адрес: 5");
  testsupport::Screenshot(*window_, "kio_form");
}

// An opening address that is no module address opens no window (a box
// names the field and its range) and nothing goes to the bus: never its
// leading digits ("7x" as 7), nor the broadcast address for a text that is
// none. An empty text opens the window with no module polled.
TEST_F(KioWindowTest, AnOpeningTextThatIsNoModuleAddressOpensNoWindow) {
  AddModule(7, 12, 12345);
  for (const char* text : {"7x", "abc", "0", "248", "300", "-1", "7 8"}) {
    SCOPED_TRACE(text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Адрес прибора: Значение «") + text + "» не принято: введите число от 1 до 247", IDOK);
    std::unique_ptr<QDialog> window = gas_ui::MakeKioWindow(nullptr, text, kKioWindowCom);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  EXPECT_EQ(WithMeter([](KioBus& bus) { return bus.requests; }), 0) << "nothing went to the bus";
  Open("7");
  ASSERT_TRUE(WaitTile(7));
}

TEST_F(KioWindowTest, ASilentModuleTurnsTheBadgeRedAndIsReportedEveryCycle) {
  AddModule(5, 12, 12345);
  Open("5");
  window_->mMsg->trigger();
  ASSERT_TRUE(window_->mMsg->isChecked());
  ASSERT_TRUE(WaitTile(5));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].present = false;
  }
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->badge() == KioBadge::kRed; }));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count(),
            4000);
  EXPECT_EQ(Tile(5)->led(0), gas_ui::kLedGrey);
  ASSERT_TRUE(PumpEventsUntil([&] { return MessagesLike("Не найден КИО по адресу 5") >= 3; }));
  EXPECT_EQ(MessagesLike("Конфликт адреса: 5"), 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].present = true;
  }
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->badge() == KioBadge::kGreen; }));
}

TEST_F(KioWindowTest, AClickOnAChannelSwitchesItOffThroughRegisterZero) {
  AddModule(5, 12, 12345);
  Open("5");
  AllowALoadedMachinesAnswerTime();
  ASSERT_TRUE(WaitTile(5));
  TFrameKio485* tile = Tile(5);
  ASSERT_TRUE(tile->Big());
  // Channel 4's button below its LED on the picture.
  Click(*tile, QPoint(31 * 3 + 21 + 5, 72 + 30));
  ASSERT_TRUE(PumpEventsUntil([&] { return !Writes().empty(); }));
  const KioBus::Write write = Writes()[0];
  EXPECT_EQ(write.slave, 5);
  EXPECT_EQ(write.first, 0);
  EXPECT_EQ(write.values, std::vector<uint16_t>{1u << 3});
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->led(3) == gas_ui::kLedGrey && Tile(5)->badge() == KioBadge::kGreen; }));
}

// The channel switches and the relay block are composed from the tile's
// register block, so a tile without a current good poll must not send them:
// one added by hand or loaded from a list holds zeros, a module that stopped
// answering (or whose last block is over 5 s old) holds a stale one. Every
// case clicks channel 4 and asks for the relay block before that poll, then
// checks that nothing reached the line over the next poll cycles and that
// the same click after a good poll carries the module's real state.
TEST_F(KioWindowTest, ChannelAndRelayBlockClicksWaitForACurrentGoodPoll) {
  enum class How { kByHand, kFromList, kSilent, kOldBlock };
  const struct {
    const char* name;
    How how;
  } cases[] = {{"added by hand", How::kByHand},
               {"loaded from a list", How::kFromList},
               {"module went silent", How::kSilent},
               {"last block over 5 s old", How::kOldBlock}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.modules.clear();
      meter_.writes.clear();
    }
    AddModule(5, 12, 12345);
    {
      // Channels 1 and 2 off, the relay block on.
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.modules[0].regs[0] = 0x0001;
      meter_.modules[0].regs[1] = 0x0001;
      meter_.modules[0].regs[48] = 0x4000;
    }
    const auto set_present = [&](bool present) {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.modules[0].present = present;
    };
    const auto polled = [&] {
      TFrameKio485* tile = Tile(5);
      return tile != nullptr && tile->link_quality > 0.0 && tile->relay_block() == 2;
    };
    switch (c.how) {
      case How::kByHand:
        Open("");
        dialogs_->Expect("", IDOK, "5");
        Action("pmAddKio")->trigger();
        break;
      case How::kFromList: {
        Open("");
        const std::string path = dir_.File("one.gdu");
        ASSERT_TRUE(sys::WriteFileAtomically(path, "[Kio0]\r\nAdr=5\r\nSerNum=12-012345\r\n"));
        dialogs_->Expect("", IDOK, path);
        Action("mOpen")->trigger();
        break;
      }
      case How::kSilent:
        Open("5");
        ASSERT_TRUE(PumpEventsUntil(polled));
        set_present(false);
        ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->link_quality == 0.0; }));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          meter_.writes.clear();
        }
        break;
      case How::kOldBlock:
        Open("5");
        ASSERT_TRUE(PumpEventsUntil(polled));
        Tile(5)->last_block_ms -= 6000;
        break;
    }
    TFrameKio485* tile = Tile(5);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->Big());
    // Channel 4's LED, then the relay block item the menu offers for the
    // block the tile holds.
    Click(*tile, QPoint(31 * 3 + 21 + 2, 72 + 2));
    QMenu* menu = tile->PopupMenu();
    QAction* on = menu->findChild<QAction*>("pmBlockOn");
    QAction* off = menu->findChild<QAction*>("pmBlockOff");
    EXPECT_FALSE(on->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    // A menu opened earlier can still be used after the block went stale:
    // the window refuses the event itself.
    tile->handler(*tile, TFrameKio485::Event::kRelayBlock, 0);
    tile->handler(*tile, TFrameKio485::Event::kRelayBlock, 1);
    tile->handler(*tile, TFrameKio485::Event::kChannel, 3);
    EXPECT_EQ(window_->thread().tasks.Size(), 0u);

    set_present(true);
    ASSERT_TRUE(PumpEventsUntil(polled));
    size_t reads = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reads = meter_.reads.size();
    }
    // Two more poll cycles: any queued write would have gone out by then.
    ASSERT_TRUE(PumpEventsUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex_);
          size_t polls = 0;
          for (size_t k = reads; k < meter_.reads.size(); ++k) polls += meter_.reads[k].first == 5;
          return polls >= 2;
        }));
    EXPECT_TRUE(Writes().empty());

    // A read that a loaded machine answered late is read again: the block
    // counts once a poll came whole.
    ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->BlockCurrent(); }));
    ASSERT_TRUE(tile->PopupMenu()->findChild<QAction*>("pmBlockOff")->isEnabled());
    Click(*tile, QPoint(31 * 3 + 21 + 2, 72 + 2));
    ASSERT_TRUE(PumpEventsUntil([&] { return !Writes().empty(); }));
    const KioBus::Write write = Writes()[0];
    EXPECT_EQ(write.slave, 5);
    EXPECT_EQ(write.first, 0);
    EXPECT_EQ(write.values, std::vector<uint16_t>{0x4000 | 0x0001 | 0x0002 | 0x0008});
    window_.reset();
  }
}

// Clicks in a row, each before the write of the one before it went out or
// showed in a poll: every word builds on the words queued before it, so no
// click undoes another. Channel 3 off, channel 4 off, the relay block on,
// then channel 3 on again.
TEST_F(KioWindowTest, ClicksInARowWithinOnePollBuildOnEachOther) {
  AddModule(5, 12, 12345);
  {
    // Channel 1 off, the relay block off.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].regs[0] = 0x0001;
  }
  Open("5");
  AllowALoadedMachinesAnswerTime();
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5) != nullptr && Tile(5)->BlockCurrent(); }));
  TFrameKio485* tile = Tile(5);
  ASSERT_EQ(tile->relay_block(), 1);
  const auto button = [](int channel) { return QPoint(31 * channel + 21 + 5, 72 + 30); };
  Click(*tile, button(2));
  EXPECT_EQ(tile->led(2), gas_ui::kLedGrey);  // shown at once
  Click(*tile, button(3));
  tile->handler(*tile, TFrameKio485::Event::kRelayBlock, 1);
  EXPECT_EQ(tile->relay_block(), 2);
  Click(*tile, button(2));
  ASSERT_TRUE(PumpEventsUntil([&] { return Writes().size() >= 4; }));
  const std::vector<KioBus::Write> writes = Writes();
  ASSERT_EQ(writes.size(), 4u);
  const uint16_t expected[] = {0x0001 | 0x0004, 0x0001 | 0x0004 | 0x0008, 0x4000 | 0x0001 | 0x0004 | 0x0008,
                               0x4000 | 0x0001 | 0x0008};
  for (size_t k = 0; k < writes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(writes[k].slave, 5);
    EXPECT_EQ(writes[k].first, 0);
    EXPECT_EQ(writes[k].values, std::vector<uint16_t>{expected[k]});
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const KioModule& m = meter_.modules[0];
    EXPECT_EQ(m.regs[0] & 1, 1);
    EXPECT_EQ(m.regs[2] & 1, 0);
    EXPECT_EQ(m.regs[3] & 1, 1);
    EXPECT_EQ(m.regs[48] & 0x4000, 0x4000);
  }
  // The polls after the writes show the module's state, and a click then
  // builds on it.
  size_t reads = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reads = meter_.reads.size();
  }
  ASSERT_TRUE(PumpEventsUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return meter_.reads.size() >= reads + 2;
      }));
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->BlockCurrent(); }));
  EXPECT_EQ(gas::KioControlWord(tile->block()), 0x4000 | 0x0001 | 0x0008);
  EXPECT_EQ(tile->led(3), gas_ui::kLedGrey);
  EXPECT_NE(tile->led(2), gas_ui::kLedGrey);
  Click(*tile, button(3));
  ASSERT_TRUE(PumpEventsUntil([&] { return Writes().size() >= 5; }));
  EXPECT_EQ(Writes()[4].values, std::vector<uint16_t>{0x4000 | 0x0001});
}

// A queued control word stays over the polled blocks that were read before
// its write went out, and gives way to the first block read after it.
TEST(KioTile, AQueuedControlWordStaysOverOlderPollsUntilItsWriteIsDone) {
  testsupport::EnsureApp();
  QWidget panel;
  gas_ui::KIO485LIST list(&panel);
  TFrameKio485* tile = list.Add(5);
  gas::KioBlock old{};
  tile->ShowRegisters(old, 0);
  tile->QueueControlWord(1, 0x0004);
  EXPECT_EQ(gas::KioControlWord(tile->block()), 0x0004);
  EXPECT_EQ(tile->led(2), gas_ui::kLedGrey);
  // A poll that began before write 1: the word stays.
  tile->ShowRegisters(old, 0);
  EXPECT_EQ(gas::KioControlWord(tile->block()), 0x0004);
  tile->QueueControlWord(2, 0x400C);
  tile->ShowRegisters(old, 0);
  EXPECT_EQ(gas::KioControlWord(tile->block()), 0x400C);
  EXPECT_EQ(tile->relay_block(), 2);
  // Write 1 done, write 2 not yet: the later word stays.
  gas::KioBlock after_first = old;
  gas::KioApplyControlWord(after_first, 0x0004);
  tile->ShowRegisters(after_first, 1);
  EXPECT_EQ(gas::KioControlWord(tile->block()), 0x400C);
  // Both done: the module's block as polled, whatever it says (another
  // operator switched channel 3 back on meanwhile).
  gas::KioBlock now = old;
  gas::KioApplyControlWord(now, 0x4008);
  now[12] = 55;
  tile->ShowRegisters(now, 2);
  EXPECT_EQ(tile->block(), now);
  EXPECT_NE(tile->led(2), gas_ui::kLedGrey);
}

// A typed time-out or attempt count outside its range is refused with the
// range and leaves the value before it; a value inside is taken.
TEST_F(KioWindowTest, TimeoutAndAttemptsOutsideTheirRangesAreRefusedWithTheRange) {
  Open("");
  struct Row {
    const char* typed;
    bool timeout_taken;
    bool attempts_taken;
  };
  int timeout = window_->thread().timeout_ms;
  int attempts = window_->thread().attempts;
  for (const Row& row : {Row{"7", true, true}, Row{"0", false, false}, Row{"abc", false, false},
                         Row{"51", true, false}, Row{"5001", false, false}, Row{"12x", false, false},
                         Row{"-3", false, false}}) {
    SCOPED_TRACE(row.typed);
    dialogs_->Expect("", IDOK, row.typed);
    if (!row.timeout_taken) dialogs_->Expect("введите число от 1 до 5000", IDOK);
    window_->AskTimeout();
    dialogs_->Expect("", IDOK, row.typed);
    if (!row.attempts_taken) dialogs_->Expect("введите число от 1 до 50", IDOK);
    window_->AskAttempts();
    if (row.timeout_taken) timeout = std::stoi(row.typed);
    if (row.attempts_taken) attempts = std::stoi(row.typed);
    EXPECT_EQ(window_->thread().timeout_ms, timeout);
    EXPECT_EQ(window_->thread().attempts, attempts);
  }
  EXPECT_EQ(timeout, 51);
  EXPECT_EQ(attempts, 7);
}

// The stored time-out and attempt count come back within what the menu's
// input lets through (1..5000 ms, 1..50); a value that is no number alone
// is the default, never its leading digits.
TEST_F(KioWindowTest, AStoredTimeOutAndAttemptCountOpenWithinTheirRanges) {
  for (const auto& c : testsupport::StoredTimeoutCases(100, 1, 5000, 600)) {
    testsupport::StoreTimeout(*ParamsIni, "FormKio", "TimeOut", c);
    Open("");
    EXPECT_EQ(window_->thread().timeout_ms, c.expected) << testsupport::Describe(c);
    window_.reset();
  }
  for (const auto& c : testsupport::StoredTimeoutCases(5, 1, 50, 7)) {
    testsupport::StoreTimeout(*ParamsIni, "FormKio", "Attempts", c);
    Open("");
    EXPECT_EQ(window_->thread().attempts, c.expected) << testsupport::Describe(c);
    window_.reset();
  }
  testsupport::StoreTimeout(*ParamsIni, "FormKio", "TimeOut", {true, "7x", 100});
  Open("");
  EXPECT_EQ(window_->thread().timeout_ms, 100);
}

TEST_F(KioWindowTest, AScanWithAConflictAsksAndSeparatesTheModules) {
  AddModule(7, 12, 12345);
  AddModule(7, 12, 12346);
  Open("");
  window_->thread().scan_last = 8;
  window_->thread().timeout_ms = 300;
  dialogs_->Expect("Обнаружены конфликты адресов!\nРазрешить все конфликты? (рекомендуется!)", IDYES);
  window_->findChild<QPushButton*>("ButtonFind")->click();
  EXPECT_TRUE(window_->ButtonStop->isVisibleTo(window_.get()));
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(7) != nullptr && Tile(1) != nullptr; }));
  EXPECT_EQ(Tile(7)->serial_text(), "12-012345");
  EXPECT_EQ(Tile(1)->serial_text(), "12-012346");
  EXPECT_EQ(window_->tiles().Count(), 2);
  bool titled = false;
  for (const DialogRequest& shown : dialogs_->Shown())
    titled = titled || (shown.text.rfind("Обнаружены конфликты", 0) == 0 && shown.caption == "Внимание");
  EXPECT_TRUE(titled);
}

TEST_F(KioWindowTest, InformationIsReadIntoTheNamesWindowAndWrittenBack) {
  AddModule(5, 12, 12345);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = cp::Utf8ToCp1251("0~Котельная1~Вход2~Склад");
    for (size_t k = 0; k < text.size(); k += 2)
      meter_.modules[0].info[k / 2] = static_cast<uint16_t>(static_cast<uint8_t>(text[k]) |
                                                            (k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) << 8 : 0));
  }
  Open("5");
  AllowALoadedMachinesAnswerTime();
  ASSERT_TRUE(WaitTile(5));
  TFrameKio485* tile = Tile(5);
  tile->PopupMenu()->findChild<QAction*>("pmInfo")->trigger();
  ASSERT_TRUE(PumpEventsUntil([&] { return gas_ui::FormKioInfo != nullptr && gas_ui::FormKioInfo->isVisible(); }));
  gas_ui::TFormKioInfo* info = gas_ui::FormKioInfo;
  EXPECT_EQ(info->windowTitle().toStdString(), "КИО: 12-012345   (A=5)");
  // Always on top, with only the system menu and the close button.
  EXPECT_TRUE(info->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(info->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(info->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(info->Edit0->text().toStdString(), "Котельная");
  EXPECT_EQ(info->edits[0]->text().toStdString(), "Вход");
  EXPECT_EQ(info->edits[1]->text().toStdString(), "Склад");
  EXPECT_EQ(info->edits[2]->text().toStdString(), "");
  EXPECT_EQ(tile->CaptionText(), "Адрес: 5 (Котельная)");
  testsupport::Screenshot(*info, "kio_info_form");
  info->edits[2]->setText(QString::fromUtf8("Цех"));
  info->ButtonToKio->click();
  ASSERT_TRUE(PumpEventsUntil([&] { return Writes().size() >= 8; }));
  const std::vector<KioBus::Write> writes = Writes();
  EXPECT_EQ(writes[0].first, 0x3010);
  EXPECT_EQ(writes[0].values.size(), 48u);
  EXPECT_EQ(writes[7].first, 0x31C0);
  std::string written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint16_t word : meter_.modules[0].info) {
      written.push_back(static_cast<char>(word & 0xFF));
      written.push_back(static_cast<char>(word >> 8));
    }
  }
  written.resize(written.find('\0'));
  EXPECT_EQ(cp::Cp1251ToUtf8(written), "0~Котельная1~Вход2~Склад3~Цех4~5~6~7~8~9~:~;~<~");
}

// The names window writes back to the module it was read from, even when
// the automatic read of another module's names came in between (it moves
// the thread's information address and fills its buffer).
TEST_F(KioWindowTest, NamesAreWrittenBackToTheirModuleAfterAnotherModulesNamesWereRead) {
  AddModule(5, 12, 12345);
  AddModule(7, 12, 12346);
  const auto put_info = [&](size_t module, const std::string& utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = cp::Utf8ToCp1251(utf8);
    for (size_t k = 0; k < text.size(); k += 2)
      meter_.modules[module].info[k / 2] = static_cast<uint16_t>(
          static_cast<uint8_t>(text[k]) | (k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) << 8 : 0));
  };
  const auto info_of = [&](size_t module) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (uint16_t word : meter_.modules[module].info) {
      text.push_back(static_cast<char>(word & 0xFF));
      text.push_back(static_cast<char>(word >> 8));
    }
    text.resize(text.find('\0'));
    return cp::Cp1251ToUtf8(text);
  };
  put_info(0, "0~Котельная");
  put_info(1, "0~Склад");
  Open("5");
  AllowALoadedMachinesAnswerTime();
  ASSERT_TRUE(WaitTile(5));
  Tile(5)->PopupMenu()->findChild<QAction*>("pmInfo")->trigger();
  ASSERT_TRUE(PumpEventsUntil([&] { return gas_ui::FormKioInfo != nullptr && gas_ui::FormKioInfo->isVisible(); }));
  gas_ui::TFormKioInfo* info = gas_ui::FormKioInfo;
  ASSERT_EQ(info->Edit0->text().toStdString(), "Котельная");
  // While the names window is open a second module turns up and its names
  // are read.
  window_->mInfo->trigger();
  window_->thread().SetPolled(7);
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(7) != nullptr && Tile(7)->CaptionText() == "Адрес: 7 (Склад)"; }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.writes.clear();
  }
  info->edits[0]->setText(QString::fromUtf8("Вход"));
  info->ButtonToKio->click();
  ASSERT_TRUE(PumpEventsUntil([&] { return Writes().size() >= 8; }));
  for (const KioBus::Write& write : Writes()) EXPECT_EQ(write.slave, 5);
  EXPECT_EQ(info_of(0).rfind("0~Котельная1~Вход2~", 0), 0u) << info_of(0);
  EXPECT_EQ(info_of(1), "0~Склад");
}

TEST_F(KioWindowTest, WithReadInformationOnEveryNewModuleIsReadOnce) {
  AddModule(5, 12, 12345);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = cp::Utf8ToCp1251("0~Склад");
    for (size_t k = 0; k < text.size(); k += 2)
      meter_.modules[0].info[k / 2] = static_cast<uint16_t>(static_cast<uint8_t>(text[k]) |
                                                            (k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) << 8 : 0));
  }
  Open("5");
  AllowALoadedMachinesAnswerTime();
  window_->mInfo->trigger();
  ASSERT_TRUE(window_->mInfo->isChecked());
  ASSERT_TRUE(WaitTile(5));
  ASSERT_TRUE(PumpEventsUntil([&] { return Tile(5)->CaptionText() == "Адрес: 5 (Склад)"; }));
  EXPECT_EQ(gas_ui::FormKioInfo, nullptr);
  const auto info_reads = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [slave, first] : meter_.reads) n += first == 0x3010;
    return n;
  };
  testsupport::PumpEvents(2500);
  EXPECT_EQ(info_reads(), 1);
  // Switched off and on, the information counts as unread again.
  window_->mInfo->trigger();
  window_->mInfo->trigger();
  ASSERT_TRUE(PumpEventsUntil([&] { return info_reads() == 2; }));
}

TEST_F(KioWindowTest, ModuleListsLoadWhatTheirSectionsHoldAndSaveSafely) {
  Open("");
  const std::string path = dir_.File("line.gdu");
  ASSERT_TRUE(sys::WriteFileAtomically(
      path, "[Kio0]\r\nAdr=5\r\nSerNum=12-012345\r\n[Kio1]\r\nAdr=9\r\nSerNum=-------\r\n[Kio3]\r\nAdr=11\r\n"));
  dialogs_->Expect("", IDOK, path);
  Action("mOpen")->trigger();
  ASSERT_EQ(window_->tiles().Count(), 2);
  EXPECT_EQ(Tile(5)->serial_text(), "12-012345");
  EXPECT_EQ(Tile(9)->serial_text(), "-------");
  EXPECT_EQ(Tile(11), nullptr);

  const std::string saved = dir_.File("saved.gdu");
  dialogs_->Expect("", IDOK, saved);
  Action("mSaveAs")->trigger();
  std::vector<gas::KioListEntry> back;
  ASSERT_TRUE(gas::LoadKioList(saved, &back, nullptr));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].address, 5);
  EXPECT_EQ(gas::KioSerialText(back[0].serial), "12-012345");
  EXPECT_TRUE(gas::KioSerialZero(back[1].serial));
  std::string before;
  ASSERT_TRUE(sys::ReadWholeFile(saved, sys::kArchiveFileLimit, before));

  window_->tiles().Remove(Tile(9));
  {
    testsupport::ScopedWriteFault fault(saved, 10);
    dialogs_->Expect("", IDOK, saved);
    dialogs_->Expect("Не удалось записать файл", IDOK);
    Action("mSaveAs")->trigger();
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(saved, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, before);
}

// A module at address 0 would be polled at the broadcast address, and one
// "Адрес" change from its tile would re-address every module of the line;
// a damaged address would be read as 0 or as its leading digits. Such a
// list is refused with its line named, and the tiles shown stay.
TEST_F(KioWindowTest, AModuleListWithADamagedOrBroadcastAddressIsRefusedAndTheTilesStay) {
  Open("");
  const std::string good = dir_.File("good.gdu");
  ASSERT_TRUE(sys::WriteFileAtomically(good, "[Kio0]\r\nAdr=5\r\nSerNum=-------\r\n[Kio1]\r\nAdr=9\r\n"));
  dialogs_->Expect("", IDOK, good);
  Action("mOpen")->trigger();
  ASSERT_EQ(window_->tiles().Count(), 2);
  for (const char* address : {"abc", "", "7x", "0", "248", "-1"}) {
    SCOPED_TRACE(address);
    const std::string bad = dir_.File("bad.gdu");
    ASSERT_TRUE(sys::WriteFileAtomically(bad, std::string("[Kio0]\r\nAdr=11\r\n[Kio1]\r\nSerNum=-------\r\nAdr=") +
                                                  address + "\r\n"));
    dialogs_->Expect("", IDOK, bad);
    dialogs_->Expect("Файл " + bad + " не загружен: неверное значение в строке 5: Adr=" + address, IDOK);
    Action("mOpen")->trigger();
    ASSERT_EQ(window_->tiles().Count(), 2);
    EXPECT_NE(Tile(5), nullptr);
    EXPECT_NE(Tile(9), nullptr);
    EXPECT_EQ(Tile(11), nullptr);
  }
}

TEST_F(KioWindowTest, FirmwareFilesAreCheckedBeforeAnyBlockGoesOut) {
  AddModule(5, 12, 12345);
  Open("5");
  AllowALoadedMachinesAnswerTime();
  ASSERT_TRUE(WaitTile(5));
  TFrameKio485* tile = Tile(5);
  const auto make_hex = [&](const std::string& name, size_t size) {
    const std::string bin = dir_.File(name + ".bin");
    const std::vector<uint8_t> bytes = testsupport::PatternBytes(size, 7);
    EXPECT_TRUE(sys::WriteFileAtomically(bin, std::string(bytes.begin(), bytes.end())));
    const std::string hex = dir_.File(name + ".hex");
    EXPECT_TRUE(testsupport::RunProgram({"/usr/bin/srec_cat", bin, "-binary", "-o", hex, "-intel"}));
    return hex;
  };
  const auto choose = [&](const std::string& path) {
    dialogs_->Expect("Файлы прошивки для типа устройства", IDOK);
    dialogs_->Expect("", IDOK, path);
    tile->PopupMenu()->findChild<QAction*>("pmFirmware")->trigger();
  };
  // A damaged file: one checksum digit changed.
  std::string damaged;
  ASSERT_TRUE(sys::ReadWholeFile(make_hex("good", 2560), sys::kArchiveFileLimit, damaged));
  damaged[damaged.find('\n') - 2] ^= 1;
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("damaged.hex"), damaged));
  dialogs_->Expect("Файлы прошивки для типа устройства", IDOK);
  dialogs_->Expect("", IDOK, dir_.File("damaged.hex"));
  dialogs_->Expect("не содержит прошивки", IDOK);
  tile->PopupMenu()->findChild<QAction*>("pmFirmware")->trigger();
  // An image of 1984 bytes after its header is too short for a module.
  choose(make_hex("short", 2496));
  testsupport::PumpEvents(1500);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(window_->thread().firmware_target, gas::kKioNoTarget);

  choose(dir_.File("good.hex"));
  ASSERT_TRUE(PumpEventsUntil([&] { return MessagesLike("Подождите ...КИО перезапускается....") > 0 ||
                                          window_->PanelText(2) == "Подождите ...КИО перезапускается...."; }));
  const std::vector<KioBus::Write> writes = Writes();
  ASSERT_EQ(writes.size(), 34u);
  EXPECT_EQ(writes[0].first, 0x4200);
  EXPECT_EQ(writes[32].first, 0x4200 + 64 * 32);
  // The image: the sum of file bytes 516..2559 and the end 2559 (each low
  // byte first), then those file bytes; the first 512 bytes stay home.
  const std::vector<uint8_t> file = testsupport::PatternBytes(2560, 7);
  uint16_t sum = 0;
  for (size_t i = 516; i < 2560; ++i) sum = static_cast<uint16_t>(sum + file[i]);
  EXPECT_EQ(writes[0].values[0], (sum & 0xFF) << 8 | sum >> 8);
  EXPECT_EQ(writes[0].values[1], 0xFF09);
  EXPECT_EQ(writes[0].values[2], file[516] << 8 | file[517]);
  EXPECT_EQ(writes[31].values[31], file[2558] << 8 | file[2559]);
  EXPECT_EQ(writes[33].first, 8);
}

TEST_F(KioWindowTest, AChangedAddressKeepsItsTileAndANewSerialTurnsWhiteWhenItAnswers) {
  AddModule(5, 12, 12345);
  Open("5");
  AllowALoadedMachinesAnswerTime();
  window_->mMsg->trigger();
  ASSERT_TRUE(WaitTile(5));
  TFrameKio485* tile = Tile(5);
  dialogs_->Expect("Введите новый адрес 1..247 (5)", IDOK, "9");
  tile->PopupMenu()->findChild<QAction*>("pmAddress")->trigger();
  EXPECT_EQ(tile->badge(), KioBadge::kYellow);
  ASSERT_TRUE(PumpEventsUntil([&] { return tile->address() == 9; }));
  EXPECT_EQ(tile->badge(), KioBadge::kGreen);
  EXPECT_EQ(MessagesLike("Адрес 5 изменён на 9"), 1);
  EXPECT_EQ(window_->tiles().Count(), 1);
  EXPECT_EQ(Writes()[0].first, 0x3001);
  EXPECT_EQ(Writes()[0].values, std::vector<uint16_t>{9 * 256 + 246});

  // A number that does not fit the module's six digits is refused, not cut.
  dialogs_->Expect("Новый номер КИО", IDOK, "12-1234567");
  dialogs_->Expect("Серийный номер", IDOK);
  tile->PopupMenu()->findChild<QAction*>("pmSerial")->trigger();
  EXPECT_TRUE(gas::KioSerialZero(tile->pending_serial()));
  dialogs_->Expect("Новый номер КИО", IDOK, "12-54321");
  tile->PopupMenu()->findChild<QAction*>("pmSerial")->trigger();
  EXPECT_EQ(gas::KioSerialText(tile->pending_serial()), "12-054321");
  ASSERT_TRUE(PumpEventsUntil([&] { return gas::KioSerialZero(tile->pending_serial()); }));
  EXPECT_EQ(tile->serial_text(), "12-054321");
  const std::vector<KioBus::Write> writes = Writes();
  EXPECT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes.back().first, 0x3004);
  // An address outside 1..247 is refused with its range.
  dialogs_->Expect("Введите новый адрес 1..247 (9)", IDOK, "248");
  dialogs_->Expect("248", IDOK);
  tile->PopupMenu()->findChild<QAction*>("pmAddress")->trigger();
  EXPECT_EQ(tile->pending_address(), 0);
}

TEST(KioTile, LedStatesBadgeAndLayout) {
  testsupport::EnsureApp();
  const struct {
    uint16_t state;
    uint16_t mask_b;
    uint8_t led;
  } cases[] = {{0x0086, 0, gas_ui::kLedYellowBlink}, {0x1800, 0, gas_ui::kLedGreenBlink},
               {0x1840, 0, gas_ui::kLedRed},         {0x0081, 0, gas_ui::kLedGrey},
               {0x0000, 1, gas_ui::kLedYellow},      {0x0080, 0, gas_ui::kLedRedBlink},
               {0x0000, 0, gas_ui::kLedGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    gas::KioBlock block{};
    block[0] = c.state;
    block[gas::kKioRegMaskB] = c.mask_b;
    EXPECT_EQ(gas_ui::KioLedState(block, 0), c.led);
  }
  QWidget panel;
  panel.resize(200, 400);
  gas_ui::KIO485LIST list(&panel);
  TFrameKio485* first = list.Add(5);
  TFrameKio485* second = list.Add(6);
  EXPECT_EQ(list.Add(5), first);
  EXPECT_EQ(first->pos(), QPoint(8, 8));
  EXPECT_EQ(second->pos(), QPoint(8, 8 + 216 + 8));
  first->SetPendingAddress(0);
  EXPECT_EQ(first->badge(), KioBadge::kGreen);
  first->SetPendingAddress(248);
  EXPECT_EQ(first->pending_address(), 0);
  first->SetPendingAddress(9);
  EXPECT_EQ(first->badge(), KioBadge::kYellow);
  gas::KioBlock block{};
  block[gas::kKioRegMaskA] = 0x4000;
  block[gas::kKioRegRelays] = 0x0005;
  second->ShowRegisters(block);
  EXPECT_EQ(second->relay_block(), 2);
  EXPECT_TRUE(second->PopupMenu()->findChild<QAction*>("pmBlockOff")->isVisible());
  EXPECT_FALSE(second->PopupMenu()->findChild<QAction*>("pmBlockOn")->isVisible());
  second->last_block_ms -= 6000;
  second->Tick();
  EXPECT_EQ(second->badge(), KioBadge::kRed);
  EXPECT_EQ(second->relay_block(), 0);
  second->ShowRegisters(block);
  second->Tick();
  EXPECT_EQ(second->badge(), KioBadge::kGreen);
  EXPECT_EQ(first->ChannelAt(31 * 11 + 21 + 2 + 5, 72 + 20), 11);
  gas::KioBlock off{};
  off[2] = 0x0001;
  first->ShowRegisters(off);
  EXPECT_EQ(first->HintAt(31 * 2 + 21 + 5, 72 + 30), "Канал 3\nНажмите для включения");
  EXPECT_EQ(first->HintAt(31 * 1 + 21 + 5, 72 + 30), "Канал 2\nНажмите для отключения");
  EXPECT_EQ(first->HintAt(31 * 2 + 21 + 2, 72 + 2), "Канал 3\nВЫКЛЮЧЕН");
  EXPECT_EQ(first->HintAt(5, 200), "");
  EXPECT_EQ(first->ChannelAt(5, 5), -1);
}

// The relay-block indicator and the relay pictures name themselves, and a
// click on a channel button of the picture frames that button for twenty
// display steps or until the button is let go.
// A left click on the address asks for a new address; on the rest of the
// badge, on the body and on the serial it shows the module's state.
TEST(KioTile, TheAddressAsksForANewAddressAndTheRestOfTheBadgeShowsTheState) {
  testsupport::EnsureApp();
  QWidget panel;
  panel.resize(500, 400);
  gas_ui::KIO485LIST list(&panel);
  TFrameKio485* tile = list.Add(5);
  std::vector<TFrameKio485::Event> events;
  tile->handler = [&](TFrameKio485&, TFrameKio485::Event event, int) { events.push_back(event); };
  using Event = TFrameKio485::Event;
  const struct {
    bool big;
    QPoint at;
    Event expected;
  } cases[] = {
      {false, {268, 44}, Event::kAddress},  // the address text inside the round badge
      {false, {268, 25}, Event::kState},    // the badge above the address text
      {false, {268, 64}, Event::kState},    // the badge below it
      {false, {120, 50}, Event::kState},    // the serial
      {true, {362, 48}, Event::kAddress},   // the address text filling the badge
      {true, {200, 20}, Event::kState},     // the body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    tile->SetBig(c.big);
    events.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), tile->mapToGlobal(QPointF(c.at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &press);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], c.expected);
  }
}

TEST(KioTile, IndicatorHintsAndTheFrameOverAPressedChannelButton) {
  testsupport::EnsureApp();
  QWidget panel;
  panel.resize(500, 400);
  gas_ui::KIO485LIST list(&panel);
  TFrameKio485* tile = list.Add(5);
  const QPoint indicator(363 + 5, 133 + 5);
  EXPECT_EQ(tile->HintAt(indicator.x(), indicator.y()), "Блокировка");
  gas::KioBlock block{};
  tile->ShowRegisters(block);
  EXPECT_EQ(tile->HintAt(indicator.x(), indicator.y()), "Блокировка реле отключена");
  block[gas::kKioRegMaskA] = 0x4000;
  tile->ShowRegisters(block);
  EXPECT_EQ(tile->HintAt(indicator.x(), indicator.y()), "Блокировка реле включена");
  EXPECT_EQ(tile->HintAt(30 + 5, 155), "Тревога");
  EXPECT_EQ(tile->HintAt(100 + 5, 155), "Неисправность");
  EXPECT_EQ(tile->HintAt(170 + 5, 155), "Блокировка");
  tile->SetBig(false);
  EXPECT_EQ(tile->HintAt(222 + 3, 57 + 3), "Блокировка реле включена");
  EXPECT_EQ(tile->HintAt(30 + 5, 155), "");
  tile->SetBig(true);

  std::vector<int> channels;
  tile->handler = [&](TFrameKio485&, TFrameKio485::Event event, int argument) {
    if (event == TFrameKio485::Event::kChannel) channels.push_back(argument);
  };
  const auto send = [&](QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), tile->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &e);
  };
  const QPoint button4(31 * 3 + 21 + 5, 72 + 30);
  EXPECT_EQ(tile->highlighted_channel(), -1);
  send(QEvent::MouseButtonPress, button4);
  EXPECT_EQ(channels, std::vector<int>{3});
  EXPECT_EQ(tile->highlighted_channel(), 3);
  for (int step = 0; step < 19; ++step) tile->Tick();
  EXPECT_EQ(tile->highlighted_channel(), 3);
  tile->Tick();
  EXPECT_EQ(tile->highlighted_channel(), -1);
  send(QEvent::MouseButtonPress, button4);
  EXPECT_EQ(tile->highlighted_channel(), 3);
  send(QEvent::MouseButtonRelease, button4);
  EXPECT_EQ(tile->highlighted_channel(), -1);
}

TEST_F(KioWindowTest, AClickOnTheProgressBarStopsAScanAndTheBroadcastSearchFindsTheLoneModule) {
  Open("");
  window_->mMsg->trigger();
  window_->findChild<QPushButton*>("ButtonFind")->click();
  ASSERT_TRUE(PumpEventsUntil([&] { return window_->ProgressBar1->isVisible() && window_->thread().state == gas::kKioScanning; }));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window_->ProgressBar1->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_->ProgressBar1, &press);
  ASSERT_TRUE(PumpEventsUntil([&] { return MessagesLike("Поиск завершён") == 1; }));
  EXPECT_EQ(window_->thread().scan_address, gas::kKioNoScan);
  ASSERT_TRUE(PumpEventsUntil([&] { return !window_->ButtonStop->isVisible(); }));

  AddModule(5, 12, 12345);
  window_->findChild<QAction*>("mFindBroadcast")->trigger();
  ASSERT_TRUE(WaitTile(0));
  EXPECT_EQ(Tile(0)->serial_text(), "12-012345");
  EXPECT_EQ(MessagesLike("Найден КИО по адресу 0"), 1);
}

TEST_F(KioWindowTest, ClosingTheWindowMidScanAndMidReadEndsTheThreadQuietly) {
  AddModule(5, 12, 12345);
  Open("5");
  ASSERT_TRUE(WaitTile(5));
  Tile(5)->PopupMenu()->findChild<QAction*>("pmInfo")->trigger();
  window_->findChild<QPushButton*>("ButtonFind")->click();
  PumpEventsUntil([&] { return window_->thread().state == gas::kKioScanning; });
  const size_t heard = Writes().size();
  window_->close();
  window_.reset();
  EXPECT_EQ(gas_ui::FormKio, nullptr);
  EXPECT_EQ(gas_ui::FormKioInfo, nullptr);
  EXPECT_EQ(Writes().size(), heard);
}

// The speed buttons on the grey panel show white text that turns black
// while the pointer is over them.
TEST_F(KioWindowTest, SpeedButtonTextDarkensUnderThePointer) {
  Open("5");
  for (const char* name : {"ButtonClose", "ButtonOpen", "ButtonFind", "ButtonSave", "ButtonStop"}) {
    SCOPED_TRACE(name);
    auto* button = window_->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
  }
}

TEST_F(KioWindowTest, TheDesktopShortcutStartsTheProgramWithTheOpeningAddress) {
  testsupport::TempDir home;
  testsupport::ScopedEnv home_env("HOME", home.path());
  testsupport::ScopedEnv config_env("XDG_CONFIG_HOME", home.File("config"));
  Open("5");
  ASSERT_TRUE(sys::MakeFolders(home.File("Desktop")));
  dialogs_->Expect("Ярлык \"ГДУ-31\" успешно создан", IDOK);
  Action("mShortCut")->trigger();
  const std::string link = testsupport::ReadFileBytes(home.File("Desktop/ГДУ-31.desktop"));
  EXPECT_NE(link.find("-gdu31 -par=5"), std::string::npos) << link;
  // A desktop that takes no link: the error box alone.
  testsupport::TempDir other;
  testsupport::ScopedEnv other_env("HOME", other.path());
  testsupport::WriteFileBytes(other.File("Desktop"), "");
  dialogs_->Expect("Ошибка создания ярлыка \"ГДУ-31\"", IDOK);
  Action("mShortCut")->trigger();
  ASSERT_FALSE(dialogs_->Shown().empty());
  EXPECT_EQ(dialogs_->Shown().back().caption, "Ошибка");
}

TEST(KioRegistration, TheWindowOpensFromTheMenuTheLineSearchAndTheRegistry) {
  devkit::ForgetFamily("gas");
  devkit::RegisterFamily("gas", &gas_ui::RegisterGas);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("ShowKioForm"), nullptr);
  bool menu = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    menu |= entry.name == "aGDU31" && entry.direct_tool && entry.direct_tool->data_key == "GDU31";
  EXPECT_TRUE(menu);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener |= entry.instrument_type == device_GDU31::kGdu31Type && entry.family == "gas";
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("gas");
}

}  // namespace
