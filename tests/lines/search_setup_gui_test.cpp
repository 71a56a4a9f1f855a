// The line search's "Настройка..." on a simulated line over a
// pseudo-terminal: a line adapter's serial parameters read, changed in
// their dialog and written back (and not written when cancelled), and a
// device that needs no setup; the test action for kinds whose window is
// not in this version and for a kind that opens nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <memory>

#include "block_window_fixture.h"
#include "controllers/ui/fnv_params_form.h"
#include "lines/ui/drbf_test_form.h"
#include "site/controller_records.h"
#include "sim/line_blocks_sim.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kAdapter = 45;

class SearchSetup : public blocktest::BlockWindow {};

TEST_F(SearchSetup, AdapterParametersAreEditedAndWrittenBack) {
  auto port = std::make_shared<sim::DrbfPort>();
  Place(kAdapter, 28, sim::DrbfBlock(kAdapter, port));
  for (const bool ok : {false, true}) {
    block->ClearTaken();
    OpenFromSearch(
        [&](QDialog& dialog) {
          auto& form = dynamic_cast<TDRBFParamForm&>(dialog);
          EXPECT_EQ(form.windowTitle().toStdString(), "Параметры ДРБФ, адрес=45");
          auto* baud = form.findChild<QComboBox*>("ComboBaud");
          EXPECT_EQ(baud->currentIndex(), 5);
          baud->setCurrentIndex(14);
          form.findChild<QPushButton*>(ok ? "BtnOk" : "BtnCancel")->click();
          return form.result();
        },
        "aSetup");
    const auto taken = block->Taken();
    const bool wrote = std::any_of(taken.begin(), taken.end(), [](auto p) { return p.first == 10 || p.first == 11; });
    EXPECT_EQ(wrote, ok);
    EXPECT_EQ(block->Memory(200), ok ? 0x0E : 0x05);
  }
}

TEST_F(SearchSetup, OtherDevicesNeedNoSetup) {
  Place(kAdapter, 0, sim::UoBlock(kAdapter));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Устройство не нуждается в настройке", IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, "aSetup", 0);
}

}  // namespace

namespace {

TEST_F(SearchSetup, TestActionSaysWhenNoFamilyRegisteredTheKindsWindow) {
  Place(kAdapter, 43, sim::UoBlock(kAdapter));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("не поддерживается", IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, "aTest", 0);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text,
            "Окно блока ТУ Димел не поддерживается: семейство блоков этого вида не зарегистрировано.");
}

TEST_F(SearchSetup, TestActionOpensNothingForAnUnknownControllerId) {
  Place(kAdapter, 35, sim::UoBlock(kAdapter));
  OpenFromSearch([](QDialog&) { return 0; }, "aTest", 0);
}

}  // namespace

namespace {

// A ФНВ-Т of a model without a setup window of its own (ID 7): both "Тест..."
// and "Настройка..." open the controller's poll parameters on the site's
// connection, read from the controller and written back on OK only.
TEST_F(SearchSetup, FnvTOfAnotherModelEditsTheControllerParameters) {
  Place(kAdapter, 26, sim::UoBlock(kAdapter));
  block->id = 7;
  SFnvParams stored;
  stored.bytes[3] = 9;
  site.controller.WithState([&](sim::ControllerState& s) {
    std::copy(std::begin(stored.bytes), std::end(stored.bytes), s.poll_params.begin());
  });
  for (const char* action : {"aSetup", "aTest"}) {
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(std::string(action) + (ok ? " OK" : " cancel"));
      const uint8_t before = site.controller.WithState([](sim::ControllerState& s) { return s.poll_params[3]; });
      uint8_t written = before;
      OpenFromSearch(
          [&](QDialog& dialog) {
            auto& form = dynamic_cast<TFnvParamsForm&>(dialog);
            EXPECT_EQ(form.Fields[3]->value(), before);
            form.Fields[3]->setValue(before + 1);
            written = form.Edited().bytes[3];
            form.findChild<QPushButton*>(ok ? "OkButton" : "CancelButton")->click();
            return form.result();
          },
          action);
      const uint8_t after = site.controller.WithState([](sim::ControllerState& s) { return s.poll_params[3]; });
      EXPECT_EQ(written, before + 1);
      EXPECT_EQ(after, ok ? written : before);
    }
  }
}

}  // namespace
