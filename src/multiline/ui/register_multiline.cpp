/*
 * Registers the multichannel units' windows with the device kit, so that the site menu, the line
 * search and the equipment table can open them without knowing their classes. RegisterMultiline
 * hands over callbacks, and no window is built until one of them runs. A test callback creates the
 * form for the address it is given, runs it modally and returns the dialog result, while a global
 * pointer names the open window. The scanner is offered both as a modal window and as a view that
 * leaves its caller running, and both refuse to open while Scaner is set.
 */
#include "multiline/ui/register_multiline.h"

#include <algorithm>
#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "multiline/ui/lbn64_test_form.h"
#include "multiline/ui/lbns_test_form.h"
#include "multiline/ui/omvr_param_form.h"
#include "multiline/ui/omvr_test_form.h"
#include "multiline/ui/scaner_form.h"
#include "multiline/ui/tuor_test_form.h"

namespace multiline {

namespace {
// These are the line search's kinds; the equipment table numbers its rows by a separate TYPE.
// TTestTuor opens for kind 39 and TYPE 32, TTestLbns for kind 40 and TYPE 29, while the ОМВР is 9
// in both.
constexpr uint8_t kLbn64Kind = 36;
constexpr uint8_t kLbnsKind = 40;
constexpr uint8_t kTuorKind = 39;
constexpr uint8_t kOmvrKind = 9;

// The scanner driven by another window's test: started at once, shown on
// top and read while it sweeps.
class ScanerToolView : public devkit::LineToolView {
 public:
  // StartOnce is set before show(), so the window already has it when it appears. Unlike
  // ExecModal, show() returns at once, and the caller goes on with its own test while it watches
  // Progress().
  ScanerToolView(QWidget* owner, uint8_t address) : form_(std::make_unique<TScaner>(owner, address)) {
    Scaner = form_.get();
    form_->StartOnce = true;
    form_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form_->show();
  }
  // Closing runs the window's closing step (the sweep stopped, the opening
  // threshold written back) before it goes.
  ~ScanerToolView() override {
    // Has to be called while the form is still whole: destroying a widget does not reach the
    // closeEvent of its derived class.
    form_->close();
    form_.reset();
  }
  // A borrowed pointer: the view keeps ownership, and the window goes when the view is destroyed.
  QWidget* Window() override { return form_.get(); }
  // 256 once the sweep has ended and its threshold is written back.
  int Progress() const override { return form_->Sweeping() ? std::min(form_->Position(), 255) : 256; }
  int QualityPercent() const override { return form_->ScanScore(); }

 private:
  std::unique_ptr<TScaner> form_;
};
}  // namespace

// The callbacks capture nothing and receive the owner and address when called, so they stay usable
// after this function returns.
void RegisterMultiline() {
  devkit::AddSiteEntry(devkit::MenuPath(devkit::kFnvMenu), "aOmvrParams", "Редактор параметров ОМВР ...",
                       &EditOmvrParams);
  devkit::AddLineBlockWindow(kLbn64Kind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               // The form is destroyed before the global is cleared, so the
                               // pointer still names the window while its destructor runs, and
                               // afterwards nothing finds a deleted window through it. The other
                               // test callbacks below keep the same order.
                               auto form = std::make_unique<TTestLBN64>(owner, address);
                               TestLBN64 = form.get();
                               const int result = foundation::ExecModal(*form);
                               form.reset();
                               TestLBN64 = nullptr;
                               return result;
                             });
  devkit::AddLineBlockWindow(kLbnsKind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               auto form = std::make_unique<TTestLbns>(owner, address);
                               TestLbns = form.get();
                               const int result = foundation::ExecModal(*form);
                               form.reset();
                               TestLbns = nullptr;
                               return result;
                             });
  devkit::AddLineBlockWindow(kTuorKind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               auto form = std::make_unique<TTestTuor>(owner, address);
                               TestTuor = form.get();
                               const int result = foundation::ExecModal(*form);
                               form.reset();
                               TestTuor = nullptr;
                               return result;
                             });
  devkit::AddLineBlockWindow(kOmvrKind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               auto form = std::make_unique<TOMVRTestForm>(owner, address);
                               OMVRTestForm = form.get();
                               const int result = foundation::ExecModal(*form);
                               form.reset();
                               OMVRTestForm = nullptr;
                               return result;
                             });
  // The equipment-table editor's tests of the ОМВР (TYPE 9) and ТУО-Р
  // (TYPE 32) rows.
  devkit::AddTableRowWindow(9, devkit::TableRowAction::kTest, [](QWidget* owner, const devkit::TableRowDevice& row) {
    // The same window as for the line search; here the address comes from the table row.
    auto form = std::make_unique<TOMVRTestForm>(owner, row.address);
    OMVRTestForm = form.get();
    const int result = foundation::ExecModal(*form);
    form.reset();
    OMVRTestForm = nullptr;
    return result;
  });
  devkit::AddTableRowWindow(32, devkit::TableRowAction::kTest, [](QWidget* owner, const devkit::TableRowDevice& row) {
    auto form = std::make_unique<TTestTuor>(owner, row.address);
    TestTuor = form.get();
    const int result = foundation::ExecModal(*form);
    form.reset();
    TestTuor = nullptr;
    return result;
  });
  // The equipment-table editor's test of a TYPE 29 row: the loops named
  // after the row's channel legends.
  devkit::AddTableRowWindow(29, devkit::TableRowAction::kTest, [](QWidget* owner, const devkit::TableRowDevice& row) {
    auto form = std::make_unique<TTestLbns>(owner, row.address);
    // Legend 0 is passed over, so legend n names channel n - 1. With five legends n runs from 1 to
    // 4 and fills names 0 to 3. The remaining channels, and those with an empty legend, keep the
    // names the core already had. This comes before ExecModal, so the names are in place when the
    // window appears.
    for (size_t n = 1; n <= 8 && n < row.legends.size(); ++n)
      if (!row.legends[n].empty()) form->core().channel_names[n - 1] = row.legends[n];
    TestLbns = form.get();
    const int result = foundation::ExecModal(*form);
    form.reset();
    TestLbns = nullptr;
    return result;
  });
  // The line search's "Сканер...." for any block found: one scanner
  // window at a time, modal.
  devkit::AddLineToolWindow(devkit::LineTool::kScanner, [](QWidget* owner, int32_t, uint8_t address) {
    // Scaner is also set by ScanerToolView, so an open view blocks this window too. The caller
    // gets Rejected, the same value as from a cancelled dialog.
    if (Scaner != nullptr) return static_cast<int>(QDialog::Rejected);
    auto form = std::make_unique<TScaner>(owner, address);
    Scaner = form.get();
    const int result = foundation::ExecModal(*form);
    form.reset();
    return result;
  });
  devkit::AddLineToolView(devkit::LineTool::kScanner,
                          [](QWidget* owner, int32_t, uint8_t address) -> std::unique_ptr<devkit::LineToolView> {
                            // Null means no view was made, so the caller has to test for it.
                            // Otherwise the caller owns the view, and destroying it closes the
                            // scanner.
                            if (Scaner != nullptr) return nullptr;
                            return std::make_unique<ScanerToolView>(owner, address);
                          });
}

}  // namespace multiline
