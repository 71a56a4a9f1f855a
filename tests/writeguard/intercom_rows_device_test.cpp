// The write guard's rows of the talk units (write_guard.h): the ВТИ window
// against the simulated controller on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "guard_rig.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "intercom_ui/vti_window_fixture.h"
#include "sim/vti_sim.h"
#include "support/event_pump.h"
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
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEE) > 0; }, 15000));
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    frame.EditTrainNum->setText("1000");
    tab.ButtonSetupSave->click();
    ASSERT_TRUE(rig.WaitWorkerIdle(*form));
    EXPECT_EQ(rig.Heard(0xEF), 0u) << "a block never read was written";
    return;
  }
  form->PageControl1->setCurrentWidget(tab.TabSheetSetup);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ButtonSetupSave->isEnabled(); }, 15000));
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
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEE) > reads || rig.Heard(0xEF) > 0; }, 15000));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(rig.Heard(0xEF), 0u) << "written from the old read";
  EXPECT_EQ(rig.Eeprom(45), 0x5A);
  // The reads answer again: the parts not edited go back as the unit holds them.
  rig.With([](sim::VtiSim& v) { return v.unanswered.clear(), 0; });
  tab.ButtonSetupSave->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.Heard(0xEF) == 2; }, 15000));
  ASSERT_TRUE(rig.WaitWorkerIdle(*form));
  EXPECT_EQ(rig.Eeprom(45), 0x5A) << "a byte no control owns put back to its old value";
  EXPECT_EQ(rig.Eeprom(17), 33) << "the threshold changed in the unit put back to its old value";
  EXPECT_EQ(rig.Eeprom(32), 0xE8) << "the operator's train number";
  EXPECT_EQ(rig.Eeprom(33), 0x03);
}

}  // namespace

WRITE_GUARD_FAMILY(intercom) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"vti_setup", "ВТИ, вкладка \"Настройки\"", "Записать", "0xEF settings block, two 32-byte halves",
          kBothCases, &IntercomGuardVtiSetup},
  };
}
