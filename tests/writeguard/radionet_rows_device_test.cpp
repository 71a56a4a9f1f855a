// The write guard's rows of the radio network tools (write_guard.h): the
// LoRa block's window ("ТДВ-Э через USB (LoRa)") on a network controller
// against the block simulator, its set-up page writing the radio set-up
// into the block's EPROM and its one-command buttons; the frequency scanner
// of the TDV-E workbench on a simulated controller line, stepping the
// TDV-E's frequency (its EPROM 39..42).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/program_globals.h"
#include "link/link_settings.h"
#include "radio/frames/ui/frame_fr.h"
#include "radio/packet_format.h"
#include "radio_bench/workbench_on_line.h"
#include "radiobench/ui/gpne_form.h"
#include "radionet/lora/lora_block.h"
#include "radionet/lora/lora_thread.h"
#include "radionet/lora/ui/lora_form.h"
#include "radionet/lora/ui/lora_radio_group.h"
#include "radionet/scanner/ui/frscan_form.h"
#include "radionet_lora/lora_site.h"
#include "services/current_connection.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;


// The block on a network controller, the current connection while the row runs.
struct RadionetGuardLora {
  RadionetGuardLora() {
    testsupport::EnsureApp();
    saved = CurrentConnection;
    CurrentConnection = site.Connection();
  }
  ~RadionetGuardLora() { CurrentConnection = saved; }
  RadionetGuardLora(const RadionetGuardLora&) = delete;
  RadionetGuardLora& operator=(const RadionetGuardLora&) = delete;

  void SetPair(uint8_t at, uint8_t value) {
    site.block->SetMemory(at, value);
    site.block->SetMemory(static_cast<uint8_t>(at + 1), static_cast<uint8_t>(~value));
  }
  void Silence(bool on) {
    site.block->SetFault(on ? sim::BlockState::Fault::kSilent : sim::BlockState::Fault::kNone);
  }

  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data{dir.path()};
  lora_test::LoraSite site{true};
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  TZVDConnection* saved = nullptr;
};

// "Записать" of the set-up page. ModemConfig2 (EPROM 53) keeps, beside the
// spreading factor the page shows, the block's CRC switch (bit 2), which no
// field shows: the write carries that bit as the block holds it now.
void RadionetGuardLoraSetup(Case c) {
  RadionetGuardLora rig;
  ASSERT_TRUE(rig.site.ready);
  testsupport::ScriptedDialogs dialogs;
  radionet_lora_ui::TFormLoRa form(nullptr, lora_test::kLoraAt);
  if (c == Case::kNeverAnswered) {
    // Nothing read in this visit: "Стандарт" fills the page, then the block answers again.
    rig.Silence(true);
    form.ButtonRead->click();
    EXPECT_FALSE(form.ButtonWrite->isEnabled()) << "nothing read, nothing to write";
    rig.Silence(false);
    rig.SetPair(53, 0x74);
    form.ButtonStandard->click();
    dialogs.Expect("Успешно записано...", IDOK);
    form.ButtonWrite->click();
    EXPECT_EQ(rig.site.block->Memory(53), 0x74) << "SF 7 as on the page, the CRC switch as the block has it";
    EXPECT_EQ(rig.site.block->Memory(54), 0x8B);
    EXPECT_EQ(form.GroupSf->Selected(), 1);
    return;
  }
  form.ButtonRead->click();
  ASSERT_TRUE(form.ButtonWrite->isEnabled());
  // Another tool switches the CRC on, the spreading factor to 8 and the
  // coding rate to 4/8; then the block misses a poll.
  rig.SetPair(53, 0x84);
  rig.SetPair(51, 0x78);
  rig.site.block->ClearTaken();
  rig.Silence(true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.site.block->Taken().empty(); }));
  rig.Silence(false);
  form.GroupSf->Click(3);  // SF 9
  dialogs.Expect("Успешно записано...", IDOK);
  form.ButtonWrite->click();
  EXPECT_EQ(rig.site.block->Memory(53), 0x94) << "SF 9 typed whole, the CRC switch as the block has it";
  EXPECT_EQ(rig.site.block->Memory(54), 0x6B);
  EXPECT_EQ(rig.site.block->Memory(51), 0x78) << "the coding rate the operator left alone is not undone";
  EXPECT_EQ(rig.site.block->Memory(52), 0x87);
  EXPECT_EQ(form.GroupCodingRate->Selected(), 3) << "the page shows the block's set-up as written";
}

// The one-command buttons: "Очистка" and "Инициализация" of the page
// "Состояние ", "Приём" of the page "Отладка  ". Each sends its command
// with nothing read before it: never more than that command, never a value
// of the block's set-up (no EPROM write, no packet loaded).
void RadionetGuardLoraCommands(Case c) {
  RadionetGuardLora rig;
  ASSERT_TRUE(rig.site.ready);
  testsupport::ScriptedDialogs dialogs;
  radionet_lora_ui::TFormLoRa form(nullptr, lora_test::kLoraAt);
  // "Отладка" shows the page with "Приём".
  QAction* debug = form.findChild<QAction*>("mDebug");
  ASSERT_NE(debug, nullptr);
  if (!debug->isChecked()) debug->trigger();
  if (c == Case::kChangedThenSilent) {
    // The block answered the window's polls; then another tool changes its
    // set-up and the block falls silent.
    rig.site.block->ClearTaken();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.site.block->Taken().empty(); }));
    rig.SetPair(53, 0x94);
  }
  rig.Silence(true);
  const std::array<uint8_t, 256> before = [&] {
    std::array<uint8_t, 256> m{};
    for (int a = 0; a < 256; ++a) m[a] = rig.site.block->Memory(static_cast<uint8_t>(a));
    return m;
  }();
  struct Command {
    QPushButton* button;
    uint8_t command;
    uint8_t data;
  };
  const Command commands[] = {{form.ButtonClear, radionet_lora::kLoraClearReceive, 0},
                              {form.ButtonInit, radionet_lora::kLoraInitRadio, 0},
                              {form.findChild<QPushButton*>("ButtonReceive"), radionet_lora::kLoraModem, 3}};
  for (const Command& k : commands) {
    ASSERT_NE(k.button, nullptr);
    rig.site.block->ClearTaken();
    k.button->click();
    const std::pair<uint8_t, uint8_t> sent{k.command, k.data};
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          const auto taken = rig.site.block->Taken();
          return std::find(taken.begin(), taken.end(), sent) != taken.end();
        }))
        << int(k.command);
    for (const auto& [command, data] : rig.site.block->Taken()) {
      EXPECT_NE(command, radionet_lora::kLoraEpromWrite) << "no EPROM write";
      EXPECT_NE(command, radionet_lora::kLoraBlockLoad) << "no packet loaded";
      EXPECT_FALSE(command == radionet_lora::kLoraModem && data != 0 && !(k.command == command && k.data == data))
          << "no transmission started: 63/" << int(data);
      EXPECT_FALSE((command == radionet_lora::kLoraClearReceive || command == radionet_lora::kLoraInitRadio) &&
                   command != k.command)
          << "only the button's own command: " << int(command);
    }
  }
  for (int a = 0; a < 256; ++a)
    EXPECT_EQ(rig.site.block->Memory(static_cast<uint8_t>(a)), before[a]) << "EPROM[" << a << "]";
}

constexpr uint8_t kRadionetGuardTdve = 5;

// The TDV-E's EPROM 32..49 as the workbench's tests keep it: 433.920 MHz.
struct RadionetGuardScan : testsupport::WorkbenchOnLine {
  RadionetGuardScan() : WorkbenchOnLine(kRadionetGuardTdve) {
    static constexpr uint8_t kEprom[18] = {0x0A, 0x01, 0x00, 0xF5, 90, 0x23, 0xDC, 0x20, 0xDF,
                                           0x06, 0xF9, 0x6A, 0x95, 90, 0,    0,    0,    90};
    std::lock_guard<std::mutex> lock(block->mutex);
    std::copy(std::begin(kEprom), std::end(kEprom), block->memory.begin() + 32);
  }
  std::array<uint8_t, 4> Divider() {
    std::lock_guard<std::mutex> lock(block->mutex);
    return {block->memory[39], block->memory[40], block->memory[41], block->memory[42]};
  }
  // The EPROM writes the TDV-E took: the address selected by the 100
  // before each 101, and the value.
  std::vector<std::pair<uint8_t, uint8_t>> Writes() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    uint8_t selected = 0;
    for (const auto& [command, data] : block->Taken()) {
      if (command == 100) selected = data;
      if (command == 101) out.emplace_back(selected, data);
    }
    return out;
  }
  void Silence(bool on) { block->SetFault(on ? sim::BlockState::Fault::kSilent : sim::BlockState::Fault::kNone); }
};

// "Запуск" of "Сканер по частоте" stepping the TDV-E only (dividers 97 and
// 122, one acknowledgement a step): a TDV-E that does not answer stops the
// scan with nothing written into it; the block is never asked.
void RadionetGuardScanTdve(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadionetGuardScan line;
  ASSERT_TRUE(line.ready);
  std::unique_ptr<TGpnE> form = line.Open();
  form->show();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, std::string(foundation::kServiceAccessCode));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(form.get(), &press);
  }
  ASSERT_NE(FrScan, nullptr);
  radionet_scanner_ui::TFrScan* scanner = FrScan;
  scanner->EditBlockId->setText("9-123");
  scanner->EditPackets->setText("1");
  scanner->CheckBoxSetFrTdve->setChecked(true);
  scanner->CheckBoxSetFrRadioblock->setChecked(false);
  scanner->TdveStartFr->SetDivider(97);
  scanner->TdveEndFr->SetDivider(97 + 2 * 25);
  scanner->Timer1Timer();
  if (c == Case::kNeverAnswered) line.Silence(true);
  line.block->ClearTaken();
  scanner->BitBtnStart->click();
  scanner->Timer1Timer();
  ASSERT_NE(FrStart, nullptr);
  FrStart->BitBtnStart->click();
  const auto tick_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 20 && !done(); ++i) scanner->Timer1Timer();
    return done();
  };
  if (c == Case::kChangedThenSilent) {
    // The first step reaches the TDV-E; its acknowledgement comes.
    ASSERT_TRUE(tick_until([&] { return form->tasks().Count() > 0; }));
    EXPECT_EQ(line.Divider(), (std::array<uint8_t, 4>{97, 0x9E, 0, 0xFF}));
    // Another bench puts the TDV-E back on 433.920 MHz; then it falls silent.
    {
      std::lock_guard<std::mutex> lock(line.block->mutex);
      line.block->memory[39] = 0x20;
      line.block->memory[40] = 0xDF;
      line.block->memory[41] = 0x06;
      line.block->memory[42] = 0xF9;
    }
    line.Silence(true);
    line.block->ClearTaken();
    std::vector<uint8_t> ack{10, '+', 123, 0, 9, 0, 0, 90, 0, 0};
    radio::SetPacketCrc(ack);
    BUFFER_PACKET packet;
    packet.SetPacket(ack);
    packet.Info.Level = 100;
    form->tasks().ClearTasks();
    form->ring().Push(packet);
    form->TakePackets();
  }
  ASSERT_TRUE(tick_until([&] { return !scanner->scan().Running(); }));
  EXPECT_EQ(scanner->scan().status()[2], "Не удалось установить частоту в ТДВ-Э");
  EXPECT_TRUE(line.Writes().empty()) << "nothing written into a TDV-E that does not answer";
  EXPECT_EQ(line.Divider(), (std::array<uint8_t, 4>{0x20, 0xDF, 0x06, 0xF9})) << "the TDV-E's frequency as it holds it";
  EXPECT_EQ(form->tasks().Count(), 0) << "nothing asked of the block after the scan stopped";
  line.Silence(false);
  {
    testsupport::ScriptedDialogs dialogs;
    scanner->close();  // nothing to restore: the block was never moved
  }
  EXPECT_EQ(FrScan, nullptr);
  EXPECT_TRUE(line.Writes().empty());
  form->tasks().ClearTasks();
  form->close();
}

}  // namespace

WRITE_GUARD_FAMILY(radionet) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"lora_setup", "ТДВ-Э через USB (LoRa)", "Настройка ТДВ-Э-LoRa: Записать",
          "commands 100/101: each differing EPROM byte of 37..59 and 128..255 with its complement", kBothCases,
          &RadionetGuardLoraSetup},
      Row{"lora_commands", "ТДВ-Э через USB (LoRa)", "Очистка, Инициализация, Приём",
          "one-shot commands 40, 39 and 63 with 3", kBothCases, &RadionetGuardLoraCommands},
      Row{"frscan_tdve", "Сканер по частоте", "Запуск (Устанавливать частоту в ТДВ-Э)",
          "TDV-E EPROM 41, 39, 42, 40 by 100/101 per step, then 39", kBothCases, &RadionetGuardScanTdve},
  };
}
