/*
 * Ties the lift windows to the commands of a block of kind 24 and to the devices menu. The openers
 * are registered as functions, so no window exists until its command is chosen.
 */
#include "lift/ui/register_lift.h"

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "lift/ui/graph_ig_form.h"
#include "lift/ui/pusko_nal_form.h"
#include "lift/ui/stat_zfrt_form.h"

namespace lift_ui {

// The line search's kind of a lift dispatch block.
constexpr uint8_t kLiftBlockKind = 24;

void RegisterLift() {
  devkit::AddLineBlockWindow(kLiftBlockKind, devkit::LineBlockCommand::kSetup, &OpenCommissioningWindow);
  devkit::AddLineBlockWindow(kLiftBlockKind, devkit::LineBlockCommand::kTest, &OpenLiftFunctionChooser);
  // The trip-log viewers of the selected site, device address 0.
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  // One pass per log; the lambda copies ig, so each entry keeps its own log after the loop ends.
  for (const bool ig : {true, false})
    devkit::AddMenuEntry(devices, ig ? "aGraphIg" : "aGraphIfgz",
                         QString::fromUtf8(ig ? "Срабатывания ИГ (ЗФР-Л)..." : "Срабатывания ИФГЗ (ЗФР-Л) ..."),
                         [ig](const devkit::MenuContext& at) {
                           // A negative index means no site is selected, which is checked at each
                           // click.
                           if (at.site_index < 0) {
                             ShowErrorMessage("%s", "Выделите объект !");
                             return;
                           }
                           OpenTripLogViewer(at.main_window, at.site_index, 0, ig);
                         });
}

}  // namespace lift_ui
