#include "controllers/ui/controllers_windows.h"

#include <QPointer>

#include "controllers/controller_journal.h"
#include "controllers/ui/fnv_params_form.h"
#include "controllers/ui/jur_view_form.h"
#include "controllers/ui/spy_forms.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace controllers_ui {

namespace {
QPointer<TSpyForm> g_spy;
QPointer<TFnvSpyForm> g_fnv_spy;

void ShowAndRaise(QWidget* window) {
  if (!window) return;
  window->show();
  window->raise();
  window->activateWindow();
}
}  // namespace

void CreateStartupWindows(QWidget* main_window) {
  if (!g_spy) g_spy = new TSpyForm(main_window);
  if (!g_fnv_spy) g_fnv_spy = new TFnvSpyForm(main_window);
}

TSpyForm* SpyForm() { return g_spy; }
TFnvSpyForm* FnvSpyForm() { return g_fnv_spy; }

void ShowSpyForm() { ShowAndRaise(g_spy); }
void ShowFnvSpyForm() { ShowAndRaise(g_fnv_spy); }

namespace {
// The current connection, or nullptr after the "not connected" box.
TZVDConnection* ConnectedOrSay() {
  TZVDConnection* connection = CurrentConnection;
  if (connection == nullptr || connection->busy()) {
    foundation::MessageBoxText(ErrorText(zvderr::kNotConnected), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  return connection;
}

void SayLastError(TZVDConnection& connection) {
  foundation::MessageBoxText(connection.GetLastErrorText(), MB_OK | MB_ICONERROR);
}
}  // namespace

void ShowJournalWindow(QWidget* owner) {
  TZVDConnection* connection = ConnectedOrSay();
  if (!connection) return;
  std::vector<SJurRecord> records;
  if (!controllers::ReadWholeJournal(*connection, records)) {
    SayLastError(*connection);
    return;
  }
  auto* window = new TJurViewForm(owner);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->ShowRecords(records);
  ShowAndRaise(window);
}

void EditControllerParams(QWidget* owner) {
  TZVDConnection* connection = ConnectedOrSay();
  if (!connection) return;
  SFnvParams params;
  if (!controllers::ReadControllerParams(*connection, params)) {
    SayLastError(*connection);
    return;
  }
  TFnvParamsForm form(owner, params);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  if (!controllers::WriteControllerParams(*connection, params)) SayLastError(*connection);
}

}  // namespace controllers_ui
