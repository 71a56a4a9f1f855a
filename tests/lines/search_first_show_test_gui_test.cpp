// The line search window of a program started for one device window
// ("obj<n> -connect -adr<n>", a desktop shortcut's command line), or opened
// while Ctrl is held: its first showing runs "Тест..." on the focused row,
// once; otherwise the first showing opens nothing.

#include "lines/ui/search_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "foundation/list_text.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Each case fills the shared list anew, shows a fresh form twice and counts the dialogs that reach
// the modal runner.
TEST(SearchFirstShow, StartedForADeviceWindowTheFocusedRowIsTestedOnce) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  linebus::MemorySite site;
  ASSERT_TRUE(site.Ready());
  site.line.SetDevice(3, sim::PlainDevice(45, 0x1234));
  site.line.SetDevice(7, sim::PlainDevice(46, 200));
  testsupport::AskFlag ask{1};
  TZVDConnection* saved_connection = CurrentConnection;
  CurrentConnection = site.connection.get();
  const int saved_count = SiteCount;
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Name = "Дом на линии";
  SiteRecords[0].Folder = dir.path();
  SiteCount = 1;
  const uint8_t kept_shift = ShiftState;

  // Either condition alone must start the test; tested is the number of dialogs expected over both
  // showings.
  const struct {
    const char* name;
    bool started_for_device;
    uint8_t shift;
    int tested;
  } cases[] = {
      {"-connect", true, 0, 1},
      {"Ctrl held", false, kCtrlBit, 1},
      {"neither", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(CurrentRufSearchList, nullptr);
    CurrentRufSearchList->Clear();
    // The order matters: the device at 7 becomes row 1, the row focused below.
    for (uint8_t address : {3, 7}) {
      SRufDevice device;
      device.address = address;
      device.kind = static_cast<uint8_t>(site.connection->DetectDeviceType(address));
      ASSERT_TRUE(CurrentRufSearchList->Add(device));
    }
    auto* form = new TSearchForm(nullptr, false, 0);
    form->FillList();
    // Set before show(), as is ShiftState below, because the first showing acts on them.
    form->test_at_first_show = c.started_for_device;
    ASSERT_EQ(form->ListView->topLevelItemCount(), 2);
    form->ListView->setCurrentItem(form->ListView->topLevelItem(1));
    std::vector<std::string> opened;
    // Stands in for running a dialog: it records the title and returns Rejected at once, so
    // nothing waits for an operator.
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      opened.push_back(dialog.windowTitle().toStdString());
      return int(QDialog::Rejected);
    });
    testsupport::ScriptedDialogs dialogs;  // no box: the focused row is a device
    ShiftState = c.shift;
    form->show();
    form->hide();
    form->show();  // the first showing only
    // The dialog may open only after show() has returned, so events are pumped until it does.
    if (c.tested > 0) {
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !opened.empty(); }));
    }
    // Further rounds give a second or unwanted dialog time to arrive before the count; "neither"
    // has nothing to wait for.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // Put back before opened, which the lambda holds by reference, leaves scope.
    foundation::SetModalRunner(previous);
    EXPECT_EQ(static_cast<int>(opened.size()), c.tested);
    // A tested case must leave 7, the address of the focused row.
    EXPECT_EQ(form->RememberedAddress(), c.tested > 0 ? 7 : form->RememberedAddress());
    form->close();
    delete form;
    ShiftState = kept_shift;
  }
  // Restored while site still exists, so the global does not outlive the connection that site
  // owns.
  CurrentConnection = saved_connection;
  SiteCount = saved_count;
}

}  // namespace
