// The write guard's rows of the radio network tools (write_guard.h): the
// LoRa block's window ("ТДВ-Э через USB (LoRa)") on a network controller
// against the block simulator, its set-up page writing the radio set-up
// into the block's EPROM.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <cstdint>
#include <functional>

#include "foundation/program_globals.h"
#include "link/link_settings.h"
#include "radionet/lora/lora_thread.h"
#include "radionet/lora/ui/lora_form.h"
#include "radionet/lora/ui/lora_radio_group.h"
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
  // Another tool switches the CRC on and the coding rate to 4/8; then the
  // block misses a poll.
  rig.SetPair(53, 0x74);
  rig.SetPair(51, 0x78);
  rig.site.block->ClearTaken();
  rig.Silence(true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.site.block->Taken().empty(); }, 30000));
  rig.Silence(false);
  form.GroupSf->Click(3);  // SF 9
  dialogs.Expect("Успешно записано...", IDOK);
  form.ButtonWrite->click();
  EXPECT_EQ(rig.site.block->Memory(53), 0x94) << "SF 9 typed, the CRC switch as the block has it";
  EXPECT_EQ(rig.site.block->Memory(54), 0x6B);
  EXPECT_EQ(rig.site.block->Memory(51), 0x78) << "the coding rate the operator left alone is not undone";
  EXPECT_EQ(rig.site.block->Memory(52), 0x87);
  EXPECT_EQ(form.GroupCodingRate->Selected(), 3) << "the page shows the block's set-up as written";
}

}  // namespace

WRITE_GUARD_FAMILY(radionet) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"lora_setup", "ТДВ-Э через USB (LoRa)", "Настройка ТДВ-Э-LoRa: Записать",
          "commands 100/101: each differing EPROM byte of 37..59 and 128..255 with its complement", kBothCases,
          &RadionetGuardLoraSetup},
  };
}
