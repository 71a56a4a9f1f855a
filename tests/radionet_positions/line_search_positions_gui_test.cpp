// The line search's test of a TDV-E: with Ctrl and Alt held it opens the
// object positions window "Положение объектов" modally on the current
// connection, otherwise the workbench.

#include <gtest/gtest.h>

#include <QDialog>

#include "devkit/ui/family_kit.h"
#include "foundation/list_text.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/block_windows.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/register_radio.h"
#include "radionet/positions/ui/br_pos_form.h"
#include "support/qt_app.h"

namespace {

TEST(LineSearchPositions, CtrlAndAltOpenTheObjectPositionsWindowForATdve) {
  testsupport::EnsureApp();
  devkit::RegisterFamily("radio", &radio_ui::RegisterRadio);
  std::vector<std::string> opened;
  ModalRunner previous = foundation::SetModalRunner([&](QDialog& d) {
    opened.push_back(d.objectName().toStdString());
    if (auto* window = dynamic_cast<TBrPos*>(&d)) {
      EXPECT_EQ(BrPos, window);
      EXPECT_EQ(window->windowTitle().toStdString(), "Положение объектов");
    }
    return static_cast<int>(QDialog::Rejected);
  });
  SRufDevice tdve;
  tdve.kind = 41;
  tdve.id = 94;
  tdve.address = 6;
  ShiftState = kAltBit | kCtrlBit;
  EXPECT_TRUE(lines::OpenBlockTestWindow(nullptr, -1, tdve));
  EXPECT_EQ(ShiftState, 0) << "the shift state is used once";
  foundation::SetModalRunner(previous);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "BrPos");
  EXPECT_EQ(BrPos, nullptr) << "freed when it closed";
}

}  // namespace
