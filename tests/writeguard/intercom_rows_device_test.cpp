// The write guard's rows of the talk units (write_guard.h): the ВТИ window
// against the simulated controller on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "intercom/ui/unit_commands_menu.h"
#include "intercom/ui/unit_firmware_commands.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/setup_ruf47gw_form.h"
#include "intercom/ui/train_config_form.h"
#include "intercom/ui/vti_server_commands.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "intercom/unit_firmware.h"
#include "intercom/vti_frames.h"
#include "intercom_ui/vti_window_fixture.h"
#include "sim/gateway_sim.h"
#include "sim/vti_sim.h"
#include "platform/safe_file.h"
#include "support/data_folder.h"
#include "support/hex_records.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kIntercomGuardCom = 57;

class IntercomGuardVti : public writeguard::Rig<testsupport::VtiWindowFixture<kIntercomGuardCom>> {
 public:
  using Fixture = testsupport::VtiWindowFixture<kIntercomGuardCom>;
  using Fixture::ShowVti;
  using Fixture::WaitUnitsListed;
  using Fixture::WaitWorkerIdle;
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return f(vti_);
  }
  size_t Heard(uint8_t code) {
    return With([code](sim::VtiSim& v) {
      size_t n = 0;
      for (const auto& r : v.heard)
        if (r[0] == code) ++n;
      return n;
    });
  }
  // Line sub-commands `sub` (0xF1) heard for unit `address`.
  size_t HeardLine(uint8_t address, uint8_t sub) {
    return With([address, sub](sim::VtiSim& v) {
      size_t n = 0;
      for (const auto& r : v.heard)
        if (r[0] == 0xF1 && r.size() > 2 && r[1] == address && r[2] == sub) ++n;
      return n;
    });
  }
  // The window's message list holds `text`.
  static bool Said(TFormVti& form, const std::string& text) {
    for (int i = 0; i < form.ListBoxMsg->count(); ++i)
      if (form.ListBoxMsg->item(i)->text().toStdString() == text) return true;
    return false;
  }
  uint8_t Unit(uint8_t address, int i) {
    return With([address, i](sim::VtiSim& v) { return v.units[address].memory[i]; });
  }
  uint8_t Eeprom(int i) {
    return With([i](sim::VtiSim& v) { return v.storage.eeprom[static_cast<size_t>(i)]; });
  }
};

// "Настройки", "Записать": the settings block, 0xEF twice (32 bytes each).
void IntercomGuardVtiSetup(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.With([](sim::VtiSim& v) {
    uint8_t* e = v.storage.eeprom.data();
    std::fill(e, e + 64, 0x00);
    e[8] = 21, e[9] = 0x80, e[10] = 0x0D, e[11] = 0x5E;
    e[16] = 90, e[17] = 20, e[19] = 50;
    e[12] = e[13] = e[14] = e[15] = 0xFF;
    return 0;
  });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  VtiSettingsTab& tab = *form->Settings;
  TFrameVtiSetup& frame = *tab.FrameVtiSetup;
  if (c == Case::kNeverAnswered) {
    rig.With([](sim::VtiSim& v) { return v.unanswered.insert(0xEE), 0; });
    form->PageControl1->setCurrentWidget(tab.TabSheetSetup);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEE) > 0; }));
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    frame.EditTrainNum->setText("1000");
    tab.ButtonSetupSave->click();
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    EXPECT_EQ(rig.Heard(0xEF), 0u) << "a block never read was written";
    return;
  }
  form->PageControl1->setCurrentWidget(tab.TabSheetSetup);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ButtonSetupSave->isEnabled(); }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  // Another operator changes the threshold and a byte no control owns; the
  // operator here edits the train number.
  rig.With([](sim::VtiSim& v) {
    v.storage.eeprom[17] = 33;
    v.storage.eeprom[45] = 0x5A;
    return 0;
  });
  frame.EditTrainNum->setText("1000");
  // The unit's memory reads fail: nothing is written.
  rig.With([](sim::VtiSim& v) { return v.unanswered.insert(0xEE), 0; });
  const size_t reads = rig.Heard(0xEE);
  tab.ButtonSetupSave->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEE) > reads || rig.Heard(0xEF) > 0; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(rig.Heard(0xEF), 0u) << "written from the old read";
  EXPECT_EQ(rig.Eeprom(45), 0x5A);
  // The reads answer again: the parts not edited go back as the unit holds them.
  rig.With([](sim::VtiSim& v) { return v.unanswered.clear(), 0; });
  tab.ButtonSetupSave->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEF) == 2; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(rig.Eeprom(45), 0x5A) << "a byte no control owns put back to its old value";
  EXPECT_EQ(rig.Eeprom(17), 33) << "the threshold changed in the unit put back to its old value";
  EXPECT_EQ(rig.Eeprom(32), 0xE8) << "the operator's train number";
  EXPECT_EQ(rig.Eeprom(33), 0x03);
}

// Plays the operator in the modal dialogs of the window: each is handed to
// `answer`, whose result closes it; the runner before goes back at the end.
class IntercomGuardModals {
 public:
  explicit IntercomGuardModals(std::function<int(QDialog&)> answer) {
    previous_ = foundation::SetModalRunner([this, answer](QDialog& dialog) {
      ++shown;
      return answer(dialog);
    });
  }
  ~IntercomGuardModals() { foundation::SetModalRunner(previous_); }
  IntercomGuardModals(const IntercomGuardModals&) = delete;
  IntercomGuardModals& operator=(const IntercomGuardModals&) = delete;
  int shown = 0;

 private:
  ModalRunner previous_;
};

constexpr uint8_t kIntercomGuardLineVti = 1;

// "Настройка..." of a ВТИ on the line: its 39 settings bytes read over the
// line (sub-command 0x64), shown in "Настройка ВТИ", and the bytes that
// differ written (0x65) when the dialog is closed with "Сохранить".
void IntercomGuardVtiLineSetup(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.With([](sim::VtiSim& v) {
    v.rows[kIntercomGuardLineVti][0] = 0xA0;  // a ВТИ, present
    sim::VtiLineUnit& unit = v.units[kIntercomGuardLineVti];
    unit.type = 8;
    uint8_t* e = unit.memory;
    std::fill(e, e + 39, 0x00);
    for (int pair = 0; pair < 4; ++pair) e[2 * pair] = 1, e[2 * pair + 1] = 0xFE;
    e[8] = 21, e[9] = 0x80, e[10] = 0x0D, e[11] = 0x5E;
    e[12] = e[13] = e[14] = e[15] = 0xFF;
    e[16] = 90, e[17] = 20, e[18] = 30, e[19] = 50, e[20] = 1;
    e[32] = e[33] = e[34] = 0xFF;
    return 0;
  });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  ASSERT_TRUE(form->Units.rows[kIntercomGuardLineVti].is_vti);
  form->mMsg->setChecked(true);
  form->StringGrid1->setCurrentCell(kIntercomGuardLineVti, 0);
  VtiUnitCommands& commands = *form->Commands;
  const auto unit = [&rig](const std::function<void(sim::VtiLineUnit&)>& f) {
    rig.With([&f](sim::VtiSim& v) { return f(v.units[kIntercomGuardLineVti]), 0; });
  };
  // What happens to the unit while the dialog is open.
  std::function<void()> behind_the_window = [] {};
  IntercomGuardModals modals([&](QDialog& dialog) {
    auto* setup = dynamic_cast<TFormVtiSetup*>(&dialog);
    if (!setup) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    behind_the_window();
    setup->Frame->EditTrainNum->setText("1000");
    return int(QDialog::Accepted);
  });
  const auto run = [&] {
    const size_t reads = rig.HeardLine(kIntercomGuardLineVti, 0x64);
    commands.mSlaveSetup->trigger();
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return rig.HeardLine(kIntercomGuardLineVti, 0x64) > reads; }));
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  };
  if (c == Case::kNeverAnswered) {
    unit([](sim::VtiLineUnit& u) { u.undone.insert(0x64); });
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(modals.shown, 0) << "settings shown that were never read";
    EXPECT_EQ(rig.HeardLine(kIntercomGuardLineVti, 0x65), 0u) << "a unit never read was written";
    return;
  }
  // While the dialog is open another operator changes the threshold and a
  // byte no control owns; then the unit's memory reads fail.
  behind_the_window = [&] {
    unit([](sim::VtiLineUnit& u) {
      u.memory[17] = 33;
      u.memory[23] = 0x5A;
      u.undone.insert(0x64);
    });
  };
  ASSERT_NO_FATAL_FAILURE(run());
  ASSERT_EQ(modals.shown, 1);
  EXPECT_EQ(rig.HeardLine(kIntercomGuardLineVti, 0x65), 0u) << "written without the unit's present state";
  EXPECT_EQ(rig.Unit(kIntercomGuardLineVti, 17), 33);
  EXPECT_TRUE(rig.Said(*form, "Ошибка чтения EPROM...")) << "the refusal is not shown";
  // The reads answer again: the parts not edited go back as the unit holds
  // them now.
  behind_the_window = [&] {
    unit([](sim::VtiLineUnit& u) {
      u.memory[17] = 44;
      u.memory[23] = 0x6B;
    });
  };
  unit([](sim::VtiLineUnit& u) { u.undone.clear(); });
  ASSERT_NO_FATAL_FAILURE(run());
  ASSERT_EQ(modals.shown, 2);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Unit(kIntercomGuardLineVti, 34) == 0x14; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(rig.Unit(kIntercomGuardLineVti, 17), 44) << "the threshold changed in the unit put back to its old value";
  EXPECT_EQ(rig.Unit(kIntercomGuardLineVti, 23), 0x6B) << "a byte no control owns put back to its old value";
  EXPECT_EQ(rig.Unit(kIntercomGuardLineVti, 32), 0xE8) << "the operator's train number";
  EXPECT_EQ(rig.Unit(kIntercomGuardLineVti, 33), 0x03);
}

// "Установить порог..." of a ЛЗИ on the line: its threshold read (line
// 0xF4) and offered in "Выбор порога УЛЗ ЛЗИ"; "Установить" with another
// item ("Установка порога") reads it again and writes the item's byte
// (0xF5).
void IntercomGuardLziThreshold(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  form->Units.UnitStatus[1][0] = 0x20;
  form->StringGrid1->setCurrentCell(1, 0);  // the ЛЗИ at address 1, threshold 24
  form->mMsg->setChecked(true);
  VtiUnitCommands& commands = *form->Commands;
  const auto threshold = [&rig] { return rig.With([](sim::VtiSim& v) { return v.units[1].threshold; }); };
  IntercomGuardModals modals([&](QDialog& dialog) {
    auto* porog = dynamic_cast<TFormPorogLzi*>(&dialog);
    if (!porog) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    // While the dialog is open another operator sets 1.0 V; then the
    // unit's threshold reads fail.
    rig.With([](sim::VtiSim& v) {
      v.units[1].threshold = 48;
      v.units[1].undone.insert(0xF4);
      return 0;
    });
    porog->Items[25]->setChecked(true);
    return int(QDialog::Accepted);
  });
  if (c == Case::kNeverAnswered) rig.With([](sim::VtiSim& v) { return v.units[1].undone.insert(0xF4), 0; });
  const size_t reads = rig.HeardLine(1, 0xF4);
  commands.pmSetPorog->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.HeardLine(1, 0xF4) > reads; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(modals.shown, c == Case::kNeverAnswered ? 0 : 1) << "a threshold never read was offered";
  EXPECT_EQ(rig.HeardLine(1, 0xF5), 0u) << "written over a threshold not read just before";
  EXPECT_EQ(threshold(), c == Case::kNeverAnswered ? 24 : 48);
  if (c == Case::kChangedThenSilent)
    EXPECT_TRUE(rig.Said(*form, "Ошибка чтения порога ...(адрес 1)")) << "the refusal is not shown";
}

// The voice gateway's setup window ("Настройка голосового шлюза") on the
// gateway simulator: a slider moved sends "SETSDP threshold signal
// silence". The operator moves the threshold slider.
void IntercomGuardGatewaySdp(Case c) {
  testsupport::EnsureApp();
  testsupport::ScopedDataFolder folders;
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved_ini = ParamsIni;
  ParamsIni = &ini;
  struct IniBack {
    TFastIniFile* saved;
    ~IniBack() { ParamsIni = saved; }
  } ini_back{saved_ini};
  sim::GatewaySim gateway;
  ASSERT_TRUE(gateway.ok());
  const auto sent = [&gateway] {
    std::vector<std::string> out;
    for (const std::string& command : gateway.Commands())
      if (command.rfind("SETSDP", 0) == 0) out.push_back(command);
    return out;
  };
  testsupport::ScriptedDialogs boxes;
  if (c == Case::kNeverAnswered) {
    gateway.SetSdp("", 510);
    boxes.Expect("Ошибка чтения параметров шлюза: 510 !", IDOK);
  }
  TSetupRuf47GwForm form(nullptr, 2, "127.0.0.1", gateway.Port());
  form.Timer->stop();
  if (c == Case::kTwoInARow) {
    form.ThresholdTB->setValue(120);
    form.SilenceDeadbandTB->setValue(700);
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent().back(), "SETSDP 120 100 700") << "the second move undid the first";
    return;
  }
  if (c == Case::kNeverAnswered) {
    // The settings never came; the next read fails as well.
    boxes.Expect("Ошибка чтения параметров шлюза: 510 !", IDOK);
    form.ThresholdTB->setValue(120);
    EXPECT_TRUE(sent().empty()) << "settings never read were sent";
    return;
  }
  ASSERT_EQ(form.SignalDeadbandTB->value(), 100);
  // Another operator sets the signal interval to 40 ms; then the gateway's
  // settings reads fail.
  gateway.SetSdp("50 40 500", 510);
  boxes.Expect("Ошибка чтения параметров шлюза: 510 !", IDOK);
  form.ThresholdTB->setValue(120);
  EXPECT_TRUE(sent().empty()) << "sent without the gateway's present settings";
  EXPECT_EQ(form.ThresholdTB->value(), 50) << "the slider shows a value the gateway does not hold";
  // The reads answer again: the signal interval stays as the gateway holds it.
  gateway.SetSdp("50 40 500", 200);
  form.ThresholdTB->setValue(120);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back(), "SETSDP 120 40 500") << "another operator's setting put back";
  EXPECT_EQ(form.SignalDeadbandTB->value(), 40);
}

// A ЛЗИ memory write of the unit list (line 0x64 reads each byte, 0x65
// writes a byte that differs): `act` starts it; `behind` is what happens to
// the unit just before the write (from the dialog that comes first, where
// there is one). Only cells `first` .. `first` + `count` - 1 may change,
// and nothing is written while the unit's reads fail.
void IntercomGuardLziMemory(Case c, int first, int count,
                            const std::function<void(IntercomGuardVti&, TFormVti&, std::function<void()>)>& act) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.With([](sim::VtiSim& v) {
    for (int i = 0; i < 64; ++i) v.units[1].memory[i] = static_cast<uint8_t>(0x40 + i);
    return 0;
  });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  form->Units.UnitStatus[1][0] = 0x20;
  form->StringGrid1->setCurrentCell(1, 0);
  const auto memory = [&rig] {
    return rig.With([](sim::VtiSim& v) { return std::vector<uint8_t>(v.units[1].memory, v.units[1].memory + 64); });
  };
  const auto expect_only_own_cells = [&](const std::vector<uint8_t>& before) {
    const std::vector<uint8_t> now = memory();
    for (int i = 0; i < 64; ++i)
      if (i < first || i >= first + count) EXPECT_EQ(now[i], before[i]) << "cell " << i << " written";
  };
  const auto fail_reads = [&rig] { rig.With([](sim::VtiSim& v) { return v.units[1].undone.insert(0x64), 0; }); };
  if (c == Case::kNeverAnswered) {
    fail_reads();
    const std::vector<uint8_t> before = memory();
    act(rig, *form, [] {});
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    EXPECT_EQ(rig.HeardLine(1, 0x65), 0u) << "written without a read";
    expect_only_own_cells(before);
    return;
  }
  // Another operator changes a cell of the field and one next to it; then
  // the unit's reads fail.
  std::vector<uint8_t> before;
  act(rig, *form, [&] {
    rig.With([first, count](sim::VtiSim& v) {
      v.units[1].memory[first + 1] = 0x01;
      v.units[1].memory[first + count] = 0x02;
      return 0;
    });
    fail_reads();
    before = memory();
  });
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  ASSERT_FALSE(before.empty()) << "the action did not start";
  EXPECT_EQ(rig.HeardLine(1, 0x65), 0u) << "written without the unit's present state";
  EXPECT_EQ(memory(), before);
  // The reads answer again: only the field's own cells change.
  rig.With([](sim::VtiSim& v) { return v.units[1].undone.clear(), 0; });
  before.clear();
  act(rig, *form, [&] { before = memory(); });
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  ASSERT_FALSE(before.empty());
  expect_only_own_cells(before);
  EXPECT_GT(rig.HeardLine(1, 0x65), 0u) << "the operator's value did not go out";
}

// The unit list's "Настройка ПУ" dialog answered with `typed`; `behind`
// runs while it is open.
void IntercomGuardTrainDialog(IntercomGuardVti& rig, TFormVti& form, const std::function<void()>& behind,
                              const std::function<void()>& trigger) {
  int shown = 0;
  IntercomGuardModals modals([&](QDialog& dialog) {
    auto* train = dynamic_cast<TFormTrainNum*>(&dialog);
    if (!train) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    ++shown;
    behind();
    train->EditTrainNum->setText("1000");
    return int(QDialog::Accepted);
  });
  const size_t reads = rig.HeardLine(1, 0x64);
  trigger();
  testsupport::PumpEventsUntil([&] { return shown > 0 || rig.HeardLine(1, 0x64) > reads + 2; });
  ASSERT_TRUE(rig.WaitWorkerIdle(form));
}

// The train configuration's "Записать в ВТИ" (0xDD, entry by entry, then
// the end mark). The list the window shows is the operator's whole
// composition, every entry in its grid, so the write carries that list and
// nothing else; a read of the controller's list that fails (never
// answered, or cut off half-way after another operator changed the list)
// leaves the window's list as it was, neither emptied nor cut to the
// entries that came before the failure.
void IntercomGuardPanelList(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Cars 1 and 2 of train 12: a controller, two panels, a controller.
  const auto entry = [](int index) {
    intercom::VTI_TRAIN_PU e;
    e.IsVti = index == 0 || index == 3;
    e.WagonPP = index < 2 ? 1 : 2;
    e.Train = 12;
    e.Wagon = 100 + e.WagonPP;
    e.IdPu = index + 1;
    e.Year = 21;
    e.Number = static_cast<uint16_t>(1000 + index);
    return e;
  };
  const auto put = [](sim::VtiSim& v, int index, const intercom::VTI_TRAIN_PU& e) {
    uint8_t* at = v.storage.eeprom.data() + 256 + 8 * index;
    const uint8_t bytes[8] = {static_cast<uint8_t>(e.WagonPP), static_cast<uint8_t>(e.Train),
                              static_cast<uint8_t>(e.Train >> 8), static_cast<uint8_t>(e.Wagon),
                              static_cast<uint8_t>(e.IdPu), static_cast<uint8_t>(e.Year | (e.IsVti ? 0x80 : 0)),
                              static_cast<uint8_t>(e.Number), static_cast<uint8_t>(e.Number >> 8)};
    std::copy(bytes, bytes + 8, at);
  };
  rig.With([&](sim::VtiSim& v) {
    for (int i = 0; i < 4; ++i) put(v, i, entry(i));
    v.storage.eeprom[256 + 8 * 4] = 0xFF;
    return 0;
  });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  intercom::VTI_TRAIN_PU_LIST& panels = form->Server->TrainPanels;
  form->Server->mFromServer->trigger();
  ASSERT_NE(FormVtiFromServer, nullptr);
  TFormVtiFromServer& window = *FormVtiFromServer;
  panels.Clear();
  testsupport::ScriptedDialogs dialogs;
  const auto shown_grows = [&](size_t before) {
    return testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() > before; });
  };
  if (c == Case::kNeverAnswered) {
    // The controller's list never answers; the operator types the list.
    rig.With([](sim::VtiSim& v) { return v.unanswered.insert(0xDC), 0; });
    for (int i = 0; i < 4; ++i) panels.Add(entry(i));
    window.ShowList();
  } else {
    dialogs.Expect("Список ПУ успешно прочитан из ВТИ...", IDOK);
    window.mLoadVTI->trigger();
    ASSERT_TRUE(shown_grows(0));
    ASSERT_EQ(panels.Count(), 4u);
    // Another operator changes an entry and adds two; then the
    // controller's list answers no further than entry 2.
    rig.With([&](sim::VtiSim& v) {
      intercom::VTI_TRAIN_PU changed = entry(1);
      changed.Train = 55;
      put(v, 1, changed);
      put(v, 4, entry(2));
      put(v, 5, entry(3));
      v.storage.eeprom[256 + 8 * 6] = 0xFF;
      v.storage.entries_unanswered = {3};
      return 0;
    });
  }
  // The operator gives entry 2 the identifier 9.
  window.StringGrid1->item(2, 5)->setText("9");
  ASSERT_EQ(panels.Get(2)->IdPu, 9);
  std::vector<intercom::VTI_TRAIN_PU> operators;
  for (int i = 0; i < static_cast<int>(panels.Count()); ++i) operators.push_back(*panels.Get(i));
  const auto listed = [&panels] {
    std::vector<intercom::VTI_TRAIN_PU> out;
    for (int i = 0; i < static_cast<int>(panels.Count()); ++i) out.push_back(*panels.Get(i));
    return out;
  };
  dialogs.Expect("Не удалось прочитать список ПУ...", IDOK);
  size_t before = dialogs.Shown().size();
  window.mLoadVTI->trigger();
  ASSERT_TRUE(shown_grows(before));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(listed(), operators) << "a failed read emptied or cut the operator's list";
  EXPECT_EQ(window.StringGrid1->rowCount(), 4);
  // "Записать в ВТИ": the controller holds the list as the window shows it.
  dialogs.Expect("Список ПУ успешно записан в ВТИ...", IDOK);
  before = dialogs.Shown().size();
  window.mSaveVTI->trigger();
  ASSERT_TRUE(shown_grows(before));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  rig.With([&](sim::VtiSim& v) {
    sim::VtiSim expected;
    for (int i = 0; i < 4; ++i) put(expected, i, operators[static_cast<size_t>(i)]);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(v.storage.Entry(i), expected.storage.Entry(i)) << "entry " << i << " not as the window shows it";
    EXPECT_EQ(v.storage.Entry(4), (std::array<uint8_t, 8>{0xFF, 0, 0, 0, 0, 0, 0, 0})) << "the end mark";
    return 0;
  });
  window.close();
}

constexpr uint8_t kIntercomGuardConsistNumber[3] = {0xD2, 0x04, 0x29};  // 1234
constexpr uint8_t kIntercomGuardOtherNumber[3] = {0x2E, 0x16, 0xBB};   // 5678

// "Записать номер поезда в 1-й состав": the number the consist holds is
// read from its first controller just before "Настройка ПУ" offers it, and
// the typed number goes into the three train-number cells of its twelve
// passenger units (40..42) and two controllers (32..34). A controller that
// did not answer that read gets no number offered and nothing is written,
// even when the operator would confirm what the dialog offers: neither an
// empty field that would erase the numbers of fourteen units nor a number
// from an older read that would undo another operator's.
void IntercomGuardConsistNumber(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::vector<uint8_t> consist{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17};
  const auto base = [](uint8_t address) { return address == 0 || address == 17 ? 32 : 40; };
  const auto put_number = [&](sim::VtiSim& v, const uint8_t (&number)[3]) {
    for (uint8_t a : consist) std::copy(number, number + 3, v.units[a].memory + base(a));
  };
  rig.With([&](sim::VtiSim& v) {
    for (uint8_t a : consist) {
      if (a != 0) v.units[a] = sim::VtiLineUnit{};
      for (int i = 0; i < 64; ++i) v.units[a].memory[i] = static_cast<uint8_t>(0x40 + i);
    }
    v.units[17].type = 8;
    put_number(v, kIntercomGuardConsistNumber);
    if (c == Case::kNeverAnswered) v.units[0].undone.insert(0x64);
    return 0;
  });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  const auto memories = [&] {
    return rig.With([&](sim::VtiSim& v) {
      std::vector<std::vector<uint8_t>> out;
      for (uint8_t a : consist) out.emplace_back(v.units[a].memory, v.units[a].memory + 64);
      return out;
    });
  };
  const auto writes = [&] {
    size_t n = 0;
    for (uint8_t a : consist) n += rig.HeardLine(a, 0x65);
    return n;
  };
  std::string typed;  // empty: the operator confirms what is offered
  std::vector<std::string> offered;
  IntercomGuardModals modals([&](QDialog& dialog) {
    auto* train = dynamic_cast<TFormTrainNum*>(&dialog);
    if (!train) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    offered.push_back(train->EditTrainNum->text().toStdString());
    if (!typed.empty()) train->EditTrainNum->setText(QString::fromStdString(typed));
    return int(QDialog::Accepted);
  });
  if (c == Case::kChangedThenSilent) {
    ASSERT_EQ(form->StringGrid1->item(0, 5)->text().toStdString(), "1234");
    // Another operator sets 5678 in the whole consist; then the first
    // controller's memory reads fail.
    rig.With([&](sim::VtiSim& v) {
      put_number(v, kIntercomGuardOtherNumber);
      v.units[0].undone.insert(0x64);
      return 0;
    });
  }
  const std::vector<std::vector<uint8_t>> before = memories();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("номер поезда", IDOK);
    const size_t reads = rig.HeardLine(0, 0x64);
    form->Commands->mWriteTrainNum1->trigger();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.HeardLine(0, 0x64) > reads; }));
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    EXPECT_EQ(modals.shown, 0) << "a train number offered that was not read just now";
    EXPECT_EQ(writes(), 0u) << "written without the consist's present number";
    EXPECT_EQ(memories(), before);
    EXPECT_EQ(dialogs.Shown().size(), 1u) << "the refusal is not shown";
  }
  // The controller answers again: the number the consist holds now is
  // offered, and the typed one goes into the train-number cells only.
  rig.With([](sim::VtiSim& v) { return v.units[0].undone.clear(), 0; });
  typed = "1000";
  form->Commands->mWriteTrainNum1->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Unit(17, 34) == 0x14; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], c == Case::kNeverAnswered ? "1234" : "5678");
  const std::vector<std::vector<uint8_t>> now = memories();
  for (size_t k = 0; k < consist.size(); ++k) {
    std::vector<uint8_t> expected = before[k];
    const int at = base(consist[k]);
    expected[static_cast<size_t>(at)] = 0xE8, expected[static_cast<size_t>(at) + 1] = 0x03,
    expected[static_cast<size_t>(at) + 2] = 0x14;
    EXPECT_EQ(now[k], expected) << "unit " << int(consist[k]);
  }
}

// "Тест-контроль", "Записать уровни": the four levels of every unit (0xD9),
// each unit's levels read again (0xDA) just before. The operator's edited
// levels go over what the unit holds then; the others go back as read.
void IntercomGuardTkLevels(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.With([](sim::VtiSim& v) { return v.unanswered.insert(0xDA), 0; });
  auto form = rig.ShowVti();
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  // A read that goes unanswered is tried twice.
  form->Worker->retries = 2;
  form->Units.UnitStatus[1][0] |= 0x20;
  VtiTestControlTab& tab = *form->TestControl;
  form->PageControl1->setCurrentWidget(tab.TabSheetTK);
  if (c == Case::kChangedThenSilent)
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.LevelsRead; }));
  else
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xDA) >= 2; }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  const auto unit_levels = [&rig](uint8_t address) {
    return rig.With([address](sim::VtiSim& v) { return v.levels[address]; });
  };
  const auto type = [&tab](int row, int column, const char* text) {
    tab.StringGridTK->item(row, column)->setText(QString::fromUtf8(text));
  };
  const auto write = [&](const char* refusal) {
    testsupport::ScriptedDialogs dialogs;
    if (refusal) dialogs.Expect(refusal, IDOK);
    const size_t reads = rig.Heard(0xDA), writes = rig.Heard(0xD9);
    tab.WriteLevels();
    testsupport::PumpEventsUntil([&] { return rig.Heard(0xDA) >= reads + 2 || rig.Heard(0xD9) > writes; });
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    if (refusal) EXPECT_EQ(dialogs.Shown().size(), 1u) << "the refusal is not shown";
  };
  if (c == Case::kNeverAnswered) {
    // Nothing was read: the operator types all four levels of both units.
    for (int row = 0; row < 2; ++row)
      for (int column = 2; column <= 8; column += 2) type(row, column, "50");
    ASSERT_NO_FATAL_FAILURE(write("Уровни не записаны"));
    EXPECT_EQ(rig.Heard(0xD9), 0u) << "levels written without a read just before";
    EXPECT_EQ(unit_levels(0), (std::array<uint8_t, 4>{10, 20, 30, 40}));
    return;
  }
  ASSERT_EQ(tab.StringGridTK->item(1, 4)->text().toStdString(), "20");
  // Another operator (or the unit) changes a level of each unit; then the
  // level reads fail. The operator here edits the first level of unit 0.
  rig.With([](sim::VtiSim& v) {
    v.levels[0][1] = 25;
    v.levels[1][3] = 45;
    v.unanswered.insert(0xDA);
    return 0;
  });
  type(0, 2, "12");
  ASSERT_NO_FATAL_FAILURE(write("Уровни не записаны"));
  EXPECT_EQ(rig.Heard(0xD9), 0u) << "written from the read of the window's visit";
  EXPECT_EQ(unit_levels(0), (std::array<uint8_t, 4>{10, 25, 30, 40}));
  EXPECT_EQ(unit_levels(1), (std::array<uint8_t, 4>{10, 20, 30, 45}));
  // The reads answer again: only the edited level changes.
  rig.With([](sim::VtiSim& v) { return v.unanswered.clear(), 0; });
  ASSERT_NO_FATAL_FAILURE(write(nullptr));
  EXPECT_EQ(rig.Heard(0xD9), 2u);
  EXPECT_EQ(unit_levels(0), (std::array<uint8_t, 4>{12, 25, 30, 40})) << "unit 0: the change made meanwhile undone";
  EXPECT_EQ(unit_levels(1), (std::array<uint8_t, 4>{10, 20, 30, 45})) << "unit 1: the change made meanwhile undone";
  EXPECT_EQ(tab.StringGridTK->item(0, 4)->text().toStdString(), "25") << "the grid does not show what was written";
}

// Requests of code `code` the ВТИ heard, without their checksum.
std::vector<std::vector<uint8_t>> IntercomGuardHeardOf(IntercomGuardVti& rig, uint8_t code) {
  return rig.With([code](sim::VtiSim& v) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : v.heard)
      if (!r.empty() && r[0] == code) out.emplace_back(r.begin(), r.end() - 1);
    return out;
  });
}

// The ВТИ window opened: the controller never answers in this visit; or it
// answered and listed its units, then another operator changed its mode,
// amplifier and outputs and it fell silent.
void IntercomGuardOpen(IntercomGuardVti& rig, Case c, std::unique_ptr<TFormVti>& form) {
  if (c == Case::kNeverAnswered) rig.With([](sim::VtiSim& v) { return v.fault = sim::VtiSim::Fault::kSilent, 0; });
  form = rig.ShowVti();
  // Short waits for the answers that do not come (the window's own
  // setting); the reads that must come whole keep the window's time-out.
  const auto wait_short = [&form] {
    form->Worker->timeout_ms = 300;
    form->Worker->retries = 2;
  };
  if (c == Case::kNeverAnswered) {
    wait_short();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xE0) > 0; }));
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    return;
  }
  ASSERT_TRUE(rig.WaitUnitsListed(*form));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  // The window's own poll would keep the worker busy with reads that now
  // fail: the row makes the reads' failure, the operator acts meanwhile.
  form->Timer3->stop();
  wait_short();
  rig.With([](sim::VtiSim& v) {
    v.mode = 0xFF;
    v.info[15] |= 0x80;
    v.signal = 0x0F;
    v.fault = sim::VtiSim::Fault::kSilent;
    return 0;
  });
}

// A button of the ВТИ window whose request carries the button's own value
// (a mode, the amplifier's state, an output word, the typed poll): each
// request of the code is the action's, whatever the window read before.
void IntercomGuardVtiCommand(Case c, uint8_t code, const std::function<void(TFormVti&)>& act,
                             const std::vector<std::vector<uint8_t>>& own) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::unique_ptr<TFormVti> form;
  IntercomGuardOpen(rig, c, form);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const size_t before = IntercomGuardHeardOf(rig, code).size();
  act(*form);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return IntercomGuardHeardOf(rig, code).size() >= before + own.size(); }));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  const auto heard = IntercomGuardHeardOf(rig, code);
  ASSERT_GE(heard.size(), before + own.size());
  std::vector<std::vector<uint8_t>> sent(heard.begin() + static_cast<long>(before), heard.end());
  // A request may be tried again: each one heard is one of the action's.
  for (const auto& request : sent)
    EXPECT_NE(std::find(own.begin(), own.end(), request), own.end())
        << "a request the action does not make, first byte after the code " << (request.size() > 1 ? int{request[1]} : -1);
  for (const auto& request : own)
    EXPECT_NE(std::find(sent.begin(), sent.end(), request), sent.end()) << "the action's request not sent";
}

// The window's clock write after the controller's information read: the
// computer's clock (seconds since 2000 in local time), and only after an
// information read of this visit.
void IntercomGuardVtiClock(Case c) {
  IntercomGuardVti rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::unique_ptr<TFormVti> form;
  const uint32_t from = intercom::VtiClockValue(std::time(nullptr));
  IntercomGuardOpen(rig, c, form);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const uint32_t to = intercom::VtiClockValue(std::time(nullptr));
  const auto sets = IntercomGuardHeardOf(rig, 0xE1);
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(sets.empty()) << "a clock set on a controller that gave no information";
    return;
  }
  ASSERT_FALSE(sets.empty());
  for (const auto& r : sets) {
    ASSERT_EQ(r.size(), 5u);
    const uint32_t value = static_cast<uint32_t>(r[1] | r[2] << 8 | r[3] << 16 | static_cast<uint32_t>(r[4]) << 24);
    EXPECT_GE(value, from);
    EXPECT_LE(value, to) << "a clock not the computer's";
  }
}

// "Обновить программное обеспечение ВТИ...": a file of version 5.30 made
// for hardware E0; a file of 5.20 or newer takes the controller's own
// hardware identifier (byte 518), which is a value of the controller, so it
// must be the one the controller gives now. The controller never answered
// (kNeverAnswered): nothing goes while it is silent; once it answers, the
// image carries the file's identifier or the one it gives in this action.
// It answered as hardware E1, then another controller (E0) took the line
// and its information reads fail (kChangedThenSilent): nothing is written;
// once they answer, the image carries E0, never the E1 of the old read.
void IntercomGuardVtiFirmware(Case c) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the controller answers again at the update" : "its reads stay unanswered");
    IntercomGuardVti rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<uint8_t> image(1400, 0x5A);
    image[516] = 30;
    image[517] = 5;
    image[518] = 0xE0;
    testsupport::TempDir files;
    const std::string path = files.File("vti.hex");
    ASSERT_TRUE(sys::WriteFileAtomically(path, testsupport::HexFileOf(image)));
    std::vector<std::string> shown;
    const DialogHandler previous = foundation::SetDialogHandler([&](const DialogRequest& request) {
      shown.push_back(request.text);
      DialogAnswer answer;
      if (request.kind == "openfile") answer.value = path;
      if ((request.flags & MB_YESNO) == MB_YESNO) answer.button = IDYES;
      return answer;
    });
    std::unique_ptr<TFormVti> form;
    IntercomGuardOpen(rig, c, form);
    if (::testing::Test::HasFatalFailure()) {
      foundation::SetDialogHandler(previous);
      return;
    }
    rig.With([c, answers_again](sim::VtiSim& v) {
      if (c == Case::kNeverAnswered) {
        if (answers_again) v.fault = sim::VtiSim::Fault::kNone;
        return 0;
      }
      // Another controller on the line: hardware E0; its information reads fail.
      v.fault = sim::VtiSim::Fault::kNone;
      v.info[11] = 0xE0;
      if (!answers_again) v.unanswered.insert(0xE0);
      return 0;
    });
    const size_t reads = rig.Heard(0xE0);
    form->Firmware->mVtiUpdate->trigger();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xE0) > reads || rig.Heard(0xF6) > 0; }));
    rig.WaitWorkerIdle(*form);
    foundation::SetDialogHandler(previous);
    const std::vector<uint8_t> written = rig.With([](sim::VtiSim& v) { return v.storage.firmware; });
    if (!answers_again) {
      EXPECT_EQ(rig.With([](sim::VtiSim& v) { return v.storage.firmware_blocks; }), 0)
          << "image blocks written while the controller's information could not be read";
      EXPECT_NE(std::find(shown.begin(), shown.end(), intercom::kVtiInfoUnreadText), shown.end())
          << "the box that says nothing was written";
      continue;
    }
    ASSERT_GT(written.size(), 518u) << "the update did not run";
    if (c == Case::kNeverAnswered)
      EXPECT_TRUE(written[518] == 0xE0 || written[518] == 0xE1) << int{written[518]};
    else
      EXPECT_EQ(written[518], 0xE0) << "the hardware identifier of the controller the window read before";
  }
}

// "Обновить ПО..." on the row of the ЛЗИ at line address 1: its image byte
// by byte over the line, after the unit said just before that it is a ЛЗИ.
// Never answered: nothing goes. It answered as a ЛЗИ, then a ВТИ took the
// address and its sub-commands are not carried out (kChangedThenSilent):
// nothing goes; once it answers, it says it is no ЛЗИ and gets nothing.
void IntercomGuardLziFirmware(Case c, bool all) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the unit answers again at the update" : "the unit stays silent");
    IntercomGuardVti rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::filesystem::create_directories(DataFolder + "firmware");
    ASSERT_TRUE(sys::WriteFileAtomically(DataFolder + "firmware/lzi_119_23.bin", std::string(200, '\x42')));
    const DialogHandler previous = foundation::SetDialogHandler([](const DialogRequest&) {
      DialogAnswer answer;
      answer.value = "lzi_119_23.bin";
      return answer;
    });
    std::unique_ptr<TFormVti> form;
    IntercomGuardOpen(rig, c, form);
    if (::testing::Test::HasFatalFailure()) {
      foundation::SetDialogHandler(previous);
      return;
    }
    rig.With([c, answers_again](sim::VtiSim& v) {
      v.fault = c == Case::kNeverAnswered && !answers_again ? sim::VtiSim::Fault::kSilent : sim::VtiSim::Fault::kNone;
      if (c == Case::kChangedThenSilent) {
        v.units[1].type = 8;
        v.units[1].never_done = !answers_again;
      }
      return 0;
    });
    const size_t before = rig.HeardLine(1, 0xFF);
    // A window that never listed its units has no ЛЗИ row to act on.
    const bool listed = form->StringGrid1->rowCount() > 1;
    form->StringGrid1->setCurrentCell(1, 0);
    (all ? form->Firmware->pmUpdateAllLzi : form->Firmware->pmUpdatePo)->trigger();
    if (listed) EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return rig.HeardLine(1, 0xFF) > before; }));
    rig.WaitWorkerIdle(*form);
    EXPECT_EQ(rig.HeardLine(1, 0x81), 0u) << "a load started";
    foundation::SetDialogHandler(previous);
    EXPECT_TRUE(rig.With([](sim::VtiSim& v) { return v.storage.loaded[1].empty(); }))
        << "image bytes sent to a unit that did not say just before that it is a ЛЗИ";
  }
}

// "Записать файловую систему ВТИ": the operator's image file, sector by
// sector, sector 0 (the file system's start) last. The card gets nothing
// but the file's sectors; silent (never answered, or silent after another
// operator changed the card's first sector), its sector 0 stays as the card
// holds it, so no half file system is left looking whole.
void IntercomGuardSdFileSystem(Case c) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the controller answers again at the write" : "the controller stays silent");
    IntercomGuardVti rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    constexpr size_t kSectors = 11;
    const std::vector<uint8_t> image = testsupport::PatternBytes(512 * kSectors, 21);
    testsupport::TempDir files;
    const std::string path = files.File("card.vfs");
    ASSERT_TRUE(sys::WriteFileAtomically(path, std::string(image.begin(), image.end())));
    std::vector<std::string> shown;
    const DialogHandler previous = foundation::SetDialogHandler([&](const DialogRequest& request) {
      shown.push_back(request.text);
      DialogAnswer answer;
      if (request.kind == "openfile") answer.value = path;
      return answer;
    });
    std::unique_ptr<TFormVti> form;
    IntercomGuardOpen(rig, c, form);
    if (::testing::Test::HasFatalFailure()) {
      foundation::SetDialogHandler(previous);
      return;
    }
    const std::vector<uint8_t> other(512, 0x77);
    rig.With([&](sim::VtiSim& v) {
      v.storage.sectors[0] = other;  // another operator's file system
      v.storage.sector_count = 4096;
      v.fault = answers_again ? sim::VtiSim::Fault::kNone : sim::VtiSim::Fault::kSilent;
      return 0;
    });
    form->Sd->mWriteVtiFs->trigger();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return shown.size() >= 2; })) << "no result box";
    rig.WaitWorkerIdle(*form);
    foundation::SetDialogHandler(previous);
    rig.With([&](sim::VtiSim& v) {
      for (const auto& [n, bytes] : v.storage.sectors) {
        if (n == 0 && bytes == other) continue;
        if (n >= kSectors) {
          ADD_FAILURE() << "sector " << n << " outside the file";
          continue;
        }
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(512 * n)))
            << "sector " << n << " not the file's";
      }
      if (!answers_again)
        EXPECT_EQ(v.storage.sectors[0], other) << "the file system's start written before its sectors";
      else
        EXPECT_EQ(v.storage.sectors[0], std::vector<uint8_t>(image.begin(), image.begin() + 512));
      return 0;
    });
  }
}

}  // namespace

WRITE_GUARD_FAMILY(intercom) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"vti_setup", "ВТИ, вкладка \"Настройки\"", "Записать", "0xEF settings block, two 32-byte halves",
          kBothCases, &IntercomGuardVtiSetup},
      Row{"vti_line_setup", "ВТИ, список устройств", "Настройка... (ВТИ на линии)",
          "line 0x64/0x65, settings bytes 0..38", kBothCases, &IntercomGuardVtiLineSetup},
      Row{"lzi_threshold", "ВТИ, список устройств", "Установить порог... (Установка порога)",
          "line 0xF5, the threshold byte of the item", kBothCases, &IntercomGuardLziThreshold},
      Row{"lzi_serial", "ВТИ, список устройств", "Задать серийный номер... (ЛЗИ)",
          "line 0x64/0x65, memory 32..35", kBothCases,
          [](Case c) {
            IntercomGuardLziMemory(c, 32, 4, [](IntercomGuardVti& rig, TFormVti& form, std::function<void()> behind) {
              testsupport::ScriptedDialogs dialogs;
              dialogs.Expect("17-12345", IDOK, "19-1-123");
              behind();
              const size_t reads = rig.HeardLine(1, 0x64);
              form.Commands->pmSerNum->trigger();
              testsupport::PumpEventsUntil([&] { return rig.HeardLine(1, 0x64) > reads; });
            });
          }},
      Row{"lzi_production_date", "ВТИ, список устройств", "Записать дату производства (ЛЗИ)",
          "line 0x64/0x65, memory 36..39", kBothCases,
          [](Case c) {
            IntercomGuardLziMemory(c, 36, 4, [](IntercomGuardVti& rig, TFormVti& form, std::function<void()> behind) {
              behind();
              const size_t reads = rig.HeardLine(1, 0x64);
              form.Commands->pmProdDate->trigger();
              testsupport::PumpEventsUntil([&] { return rig.HeardLine(1, 0x64) > reads; });
            });
          }},
      Row{"lzi_train_number", "ВТИ, список устройств", "Настройка... (ЛЗИ): Настройка ПУ",
          "line 0x64/0x65, memory 40..42", kBothCases,
          [](Case c) {
            IntercomGuardLziMemory(c, 40, 3, [](IntercomGuardVti& rig, TFormVti& form, std::function<void()> behind) {
              IntercomGuardTrainDialog(rig, form, behind, [&] { form.Commands->mSlaveSetup->trigger(); });
            });
          }},
      Row{"panel_list", "Настройка конфигурации \"От сервера\"", "Прочитать из ВТИ, затем Записать в ВТИ",
          "0xDD entries 0..n and the end mark", kBothCases, &IntercomGuardPanelList},
      Row{"consist_train_number", "ВТИ, меню \"Выполнить\"", "Записать номер поезда в 1-й состав",
          "line 0x64/0x65, memory 40..42 of units 1..12, 32..34 of controllers 0 and 17", kBothCases,
          &IntercomGuardConsistNumber},
      Row{"tk_levels", "ВТИ, вкладка \"Тест-контроль\"", "Записать уровни",
          "0xD9 the four levels of each unit", kBothCases, &IntercomGuardTkLevels},
      Row{"vti_clock", "ВТИ", "чтение информации при открытии (установка часов)", "0xE1 часы компьютера",
          kBothCases, &IntercomGuardVtiClock},
      Row{"vti_mode", "ВТИ", "Master / Slave", "0xE2 0xE2 and the mode twice", kBothCases,
          [](Case c) {
            IntercomGuardVtiCommand(c, 0xE2,
                                    [](TFormVti& form) {
                                      form.ButtonSlave->click();
                                      QCoreApplication::processEvents();
                                    },
                                    {{0xE2, 0xE2, 0xFF, 0xFF}});
          }},
      Row{"vti_amplifier", "ВТИ", "УМ вкл. / УМ выкл.", "0xE6 0xE6 and the state", kBothCases,
          [](Case c) {
            IntercomGuardVtiCommand(c, 0xE6, [](TFormVti& form) { form.ButtonPaOn->click(); }, {{0xE6, 0xE6, 0x5A}});
          }},
      Row{"check_outputs", "ВТИ, вкладка \"Проверка\"", "реле, звук, подсветка, аудиокоммутатор (кнопки)",
          "0xE8 the button's output word", kBothCases,
          [](Case c) {
            IntercomGuardVtiCommand(c, 0xE8, [](TFormVti& form) { form.Check->Buttons[1]->click(); }, {{0xE8, 0x02, 0x00}});
          }},
      Row{"debug_poll", "ВТИ, вкладка \"Отладка\"", "Опрос", "0xF1 the typed address, command and data",
          kBothCases,
          [](Case c) {
            IntercomGuardVtiCommand(c, 0xF1,
                                    [](TFormVti& form) {
                                      form.Debug->EditAdrPoll->setText("3");
                                      form.Debug->EditCmd->setText("245");
                                      form.Debug->EditData->setText("17");
                                      form.Debug->ButtonOpros->click();
                                    },
                                    {{0xF1, 3, 245, 17}});
          }},
      Row{"vti_firmware", "ВТИ", "Обновить программное обеспечение ВТИ...",
          "0xF6, 0xF7 blocks of 64 bytes with the controller's hardware identifier at 518, 0xFA", kBothCases,
          &IntercomGuardVtiFirmware},
      Row{"lzi_firmware", "ВТИ, список устройств", "Обновить ПО... (ЛЗИ)",
          "line 0x81, 0x82/0x83 the image's bytes, 0xF7 after the unit's identity just before", kBothCases,
          [](Case c) { IntercomGuardLziFirmware(c, false); }},
      Row{"lzi_firmware_all", "ВТИ, список устройств", "Обновить ПО всех ЛЗИ...",
          "line 0x81, 0x82/0x83, 0xF7 to each ЛЗИ listed, after its identity just before", kBothCases,
          [](Case c) { IntercomGuardLziFirmware(c, true); }},
      Row{"sd_file_system", "ВТИ, вкладка \"SD\"", "Записать файловую систему ВТИ",
          "0xFE/0xFF sectors 1..n of the file, then sector 0", kBothCases, &IntercomGuardSdFileSystem},
      Row{"gateway_sdp", "Настройка голосового шлюза", "Пороговый уровень / интервалы (ползунки)",
          "SETSDP threshold signal silence", writeguard::kAllCases, &IntercomGuardGatewaySdp},
  };
}
