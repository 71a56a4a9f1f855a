#include "multiline/ui/register_multiline.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "multiline/ui/lbn64_test_form.h"
#include "multiline/ui/lbns_test_form.h"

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
}

}  // namespace multiline
