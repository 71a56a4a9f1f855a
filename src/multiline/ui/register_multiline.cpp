#include "multiline/ui/register_multiline.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "multiline/ui/lbn64_test_form.h"
#include "multiline/ui/lbns_test_form.h"
#include "multiline/ui/scaner_form.h"

namespace multiline {

namespace {
constexpr uint8_t kLbn64Kind = 36;
constexpr uint8_t kLbnsKind = 40;
}  // namespace

void RegisterMultiline() {
  devkit::AddLineBlockWindow(kLbn64Kind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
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
  // The line search's "Сканер...." for any block found: one scanner
  // window at a time, modal.
  devkit::AddLineToolWindow(devkit::LineTool::kScanner, [](QWidget* owner, int32_t, uint8_t address) {
    if (Scaner != nullptr) return static_cast<int>(QDialog::Rejected);
    auto form = std::make_unique<TScaner>(owner, address);
    Scaner = form.get();
    const int result = foundation::ExecModal(*form);
    form.reset();
    return result;
  });
}

}  // namespace multiline
