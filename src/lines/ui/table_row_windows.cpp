/*
 * Connects equipment-table row types to the functions that open their windows.
 * RegisterTableRowWindows hands the registry one opener per type and action; an opener takes the
 * owner and the row and gives back an int result. Plain blocks share one template that needs just
 * the line address, while the ЕГЗ, ЛБН and remote panel openers first query the device or turn the
 * row's fields into captions and parameters. Where a window class has a global, it points at the
 * window while that is modal and is null afterwards.
 */
#include "lines/ui/table_row_windows.h"

#include <QLabel>

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "lines/kza_panel.h"
#include "lines/ui/all_test_form.h"
#include "lines/ui/aozr_test_form.h"
#include "lines/ui/block_windows.h"
#include "lines/ui/egz5_test_form.h"
#include "lines/ui/egz_test_form.h"
#include "lines/ui/gpn_test_form.h"
#include "lines/ui/kza_test_form.h"
#include "lines/ui/lbn8_test_form.h"
#include "lines/ui/lbn_test_form.h"
#include "lines/ui/nzt_test_form.h"
#include "lines/ui/rvk_test_form.h"
#include "lines/ui/tuo_test_form.h"
#include "lines/ui/uo_test_form.h"
#include "lines/ui/uvl_test_form.h"
#include "lines/ui/za_test_form.h"
#include "lines/ui/zdt_test_form.h"
#include "lines/ui/zmi_test_form.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "site/site_list.h"

namespace lines {

namespace {

// A block window on the row's line address, kept in its class's global
// while it is shown modal.
template <typename Form>
devkit::TableRowOpener TableRowBlockWindow(Form*& global) {
  // The capture refers to the caller's global pointer itself, not to a copy, so that pointer must
  // outlive the returned opener, which the registry keeps.
  return [&global](QWidget* owner, const devkit::TableRowDevice& row) {
    auto form = std::make_unique<Form>(owner, row.address);
    global = form.get();
    const int result = foundation::ExecModal(*form);
    // The window is destroyed first and the global cleared second, so the pointer is still set
    // while the destructor runs.
    form.reset();
    global = nullptr;
    return result;
  };
}

// The ЕГЗ detectors: the two-sensor window for ID 15 from version 100,
// else the first window; the ID and version are asked of the device first
// (0 when it does not answer).
int TableRowEgzWindow(QWidget* owner, const devkit::TableRowDevice& row) {
  // Zero stands for no answer: without a connection, when the use cannot begin or when an exchange
  // fails, the values stay 0 and the choice below falls to the first window.
  uint8_t id = 0;
  uint16_t version = 0;
  if (TZVDConnection* connection = CurrentConnection) {
    // The use object lives for this block alone, so it is gone before the modal window opens.
    link_layer::ConnectionUse use(*connection);
    if (use.Begin()) {
      uint8_t a1 = 0, a2 = 0;
      if (connection->LineExchange(row.address, 0, 255, 0, &a1, &a2, 10, 10)) id = a2;
      // The version comes as two bytes with the high one in a2: a2 = 0 and a1 = 100 give 100, a2 =
      // 1 and a1 = 4 give 260.
      if (connection->LineExchange(row.address, 0, 248, 0, &a1, &a2, 10, 10)) version = static_cast<uint16_t>(a2 * 256 + a1);
    }
  }
  if (id == 15 && version >= 100) return TableRowBlockWindow(Egz2sTst)(owner, row);
  return TableRowBlockWindow(EgzTestForm)(owner, row);
}

// The eight-contact block with its contacts named after the row's channel
// legends.
int TableRowLbn8Window(QWidget* owner, const devkit::TableRowDevice& row) {
  auto form = std::make_unique<TLbn8TestForm>(owner, row.address);
  // Legend n names contact n - 1; entry 0 is skipped, as the remote panel openers use it for the
  // object name. A row with four entries names contacts 0 to 2, and an empty legend leaves the
  // window's own caption.
  for (size_t n = 1; n <= 8 && n < row.legends.size(); ++n)
    if (!row.legends[n].empty()) form->SetContactCaption(static_cast<int>(n - 1), row.legends[n]);
  Lbn8TestForm = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  Lbn8TestForm = nullptr;
  return result;
}

// The ЛБН of the thirties with its seven trigger labels named after the
// row's channel legends 1..7.
int TableRowLbnWindow(QWidget* owner, const devkit::TableRowDevice& row) {
  auto form = std::make_unique<TLbnTestForm>(owner, row.address);
  // Legend 1 goes to L[0] and legend 7 to L[6], cut to 100 characters; a missing or empty entry
  // keeps the label's own text.
  for (size_t n = 1; n <= 7 && n < row.legends.size(); ++n)
    if (!row.legends[n].empty()) form->L[n - 1]->setText(foundation::U(row.legends[n]).left(100));
  LbnTestForm = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  LbnTestForm = nullptr;
  return result;
}

// The remote panel behind a line adapter, reached through the controller.
int TableRowKzaWindow(QWidget* owner, const devkit::TableRowDevice& row) {
  KzaDirectTest::Params params;
  params.mode = 65;
  // An empty file name asks for the site's folder itself; when nothing comes back, the common data
  // folder takes its place.
  params.names_folder = GetObjectFilePath(row.site_index, "");
  if (params.names_folder.empty()) params.names_folder = DataFolder;
  params.object_name = row.legends.empty() ? std::string() : row.legends[0];
  params.address = row.address;
  // The site index is checked before the table is read, so a row without a valid site gets
  // dispatcher 0.
  params.dispatcher = row.site_index >= 0 && row.site_index < SiteCount
                          ? static_cast<uint32_t>(SiteRecords[row.site_index].Address)
                          : 0;
  params.point = row.right;
  params.signal_count = KzaPanel::SignalCountOf(row.left);
  TKZATestForm2 window(owner, params);
  return foundation::ExecModal(window);
}

// The remote panel's signal monitor.
int TableRowZaMonitor(QWidget* owner, const devkit::TableRowDevice& row) {
  const uint32_t dispatcher = row.site_index >= 0 && row.site_index < SiteCount
                                  ? static_cast<uint32_t>(SiteRecords[row.site_index].Address)
                                  : 0;
  const std::string number = std::to_string(row.address);
  // The row's address is part of both file names, so panels of one site do not share files:
  // address 5 gives "za5.txt" and "cntrl5.txt".
  auto form = std::make_unique<TZaTestForm>(owner, row.legends.empty() ? std::string() : row.legends[0], row.address,
                                            row.row_number, dispatcher, row.right, KzaPanel::SignalCountOf(row.left),
                                            GetObjectFilePath(row.site_index, "za" + number + ".txt"),
                                            GetObjectFilePath(row.site_index, "cntrl" + number + ".txt"));
  ZaTestForm = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  ZaTestForm = nullptr;
  return result;
}

}  // namespace

// The numbers are the rows' TYPE values. One type may carry several actions: 17 has a test, a
// signal monitor and a set-up window, each added by a call of its own.
void RegisterTableRowWindows() {
  using devkit::TableRowAction;
  for (uint8_t type : {2, 18}) devkit::AddTableRowWindow(type, TableRowAction::kTest, &TableRowEgzWindow);
  for (uint8_t type : {4, 5}) devkit::AddTableRowWindow(type, TableRowAction::kTest, TableRowBlockWindow(TuoTestForm));
  devkit::AddTableRowWindow(6, TableRowAction::kTest, TableRowBlockWindow(UvlTestForm));
  devkit::AddTableRowWindow(7, TableRowAction::kTest, TableRowBlockWindow(NztTestForm));
  devkit::AddTableRowWindow(10, TableRowAction::kTest, TableRowBlockWindow(GpnTestForm));
  devkit::AddTableRowWindow(11, TableRowAction::kTest, TableRowBlockWindow(ZMITestForm));
  devkit::AddTableRowWindow(12, TableRowAction::kTest, TableRowBlockWindow(ZdtTestForm));
  devkit::AddTableRowWindow(16, TableRowAction::kTest, TableRowBlockWindow(UoTestForm));
  devkit::AddTableRowWindow(17, TableRowAction::kTest, &TableRowKzaWindow);
  devkit::AddTableRowWindow(17, TableRowAction::kSignalMonitor, &TableRowZaMonitor);
  devkit::AddTableRowWindow(19, TableRowAction::kTest, TableRowBlockWindow(RvkTestForm));
  devkit::AddTableRowWindow(24, TableRowAction::kTest, TableRowBlockWindow(Egz5TestForm));
  devkit::AddTableRowWindow(30, TableRowAction::kTest, &TableRowLbn8Window);
  for (uint8_t type : {3, 31}) devkit::AddTableRowWindow(type, TableRowAction::kTest, &TableRowLbnWindow);
  devkit::AddTableRowWindow(22, TableRowAction::kTest, TableRowBlockWindow(AozrTestForm));
  devkit::AddTableRowWindow(devkit::kAnyTableRowType, TableRowAction::kManualTest,
                            [](QWidget* owner, const devkit::TableRowDevice& row) {
                              ShowAllTestForm(owner, row.address);
                              return static_cast<int>(QDialog::Accepted);
                            });
  // Set-up: the panel behind a line adapter as the registry's instrument,
  // the line adapter's own parameters behind a remote panel or a UPS.
  devkit::AddTableRowWindow(6, TableRowAction::kSetup, [](QWidget*, const devkit::TableRowDevice& row) {
    OpenMzrPanel(row.site_index, row.address);
    return static_cast<int>(QDialog::Accepted);
  });
  for (uint8_t type : {17, 21})
    devkit::AddTableRowWindow(type, TableRowAction::kSetup, [](QWidget* owner, const devkit::TableRowDevice& row) {
      // False from the edit becomes -1, which differs from both QDialog::Rejected (0) and
      // QDialog::Accepted (1).
      return EditDrbfParams(owner, row.site_index, row.address) ? static_cast<int>(QDialog::Accepted) : -1;
    });
}

}  // namespace lines
