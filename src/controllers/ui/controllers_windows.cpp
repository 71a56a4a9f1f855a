/*
 * Opens the controller family's windows and runs the exchanges behind them. The spy windows are
 * made once, on demand, as children of the owner stored by CreateStartupWindows, which therefore
 * has to come first. The journal and parameter commands read from the current connection before
 * they show anything, so a failed read ends in an error box and no window. Parameters are written
 * back only after the dialog is accepted.
 */
#include "controllers/ui/controllers_windows.h"

#include <QPointer>

#include <mutex>

#include "controllers/controller_journal.h"
#include "controllers/ui/fnv_params_form.h"
#include "controllers/ui/jur_view_form.h"
#include "controllers/ui/spy_forms.h"
#include "devkit/device_write.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/exchange_lock.h"

namespace controllers_ui {

namespace {
// The owner named at start-up; the spies are made for it on first use, so
// that the start does not build two hidden text windows.
QPointer<QWidget> g_spy_owner;
// QPointer turns null when its widget is destroyed, so a spy deleted along with its owner is not
// left dangling.
QPointer<TSpyForm> g_spy;
QPointer<TFnvSpyForm> g_fnv_spy;

// Accepts null because SpyForm and FnvSpyForm return it when there is no owner.
void ShowAndRaise(QWidget* window) {
  if (!window) return;
  window->show();
  window->raise();
  window->activateWindow();
}
}  // namespace

void CreateStartupWindows(QWidget* main_window) {
  g_spy_owner = main_window;
}

TSpyForm* SpyForm() {
  if (!g_spy && g_spy_owner) g_spy = new TSpyForm(g_spy_owner);
  return g_spy;
}

TFnvSpyForm* FnvSpyForm() {
  if (!g_fnv_spy && g_spy_owner) g_fnv_spy = new TFnvSpyForm(g_spy_owner);
  return g_fnv_spy;
}

// Tests the pointers directly; calling SpyForm() here would create the window being asked about.
bool SpyFormsMade() { return g_spy || g_fnv_spy; }

void ShowSpyForm() { ShowAndRaise(SpyForm()); }
void ShowFnvSpyForm() { ShowAndRaise(FnvSpyForm()); }

namespace {
// The current connection, or nullptr after the "not connected" box.
TZVDConnection* ConnectedOrSay() {
  TZVDConnection* connection = CurrentConnection;
  // A connection in use is treated like an absent one and gets the same box, so these commands do
  // not cut into a running exchange.
  if (connection == nullptr || connection->busy()) {
    foundation::MessageBoxText(ErrorText(zvderr::kNotConnected), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  return connection;
}

void SayLastError(TZVDConnection& connection) {
  foundation::MessageBoxText(connection.GetLastErrorTextNamingPort(), MB_OK | MB_ICONERROR);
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
  // The window is shown without a modal loop and outlives this function, so it has to delete
  // itself on close.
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
  // The form writes the edited bytes into params on OK, so params must outlive it and already
  // holds the new values when the write below runs.
  TFnvParamsForm form(owner, params);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  if (!controllers::WriteControllerParams(*connection, params)) SayLastError(*connection);
}

namespace {

DEVKIT_WRITE_ACTION(kPollParamsOfLineWrite, "controllers", "poll_params_of_line", "Параметры опроса (поиск на линии)",
                    "OK");

// One exchange of the poll parameters under the program's exchange lock,
// taking the connection for it unless the caller holds it already.
template <typename Exchange>
bool WithLineConnection(TZVDConnection& connection, Exchange exchange) {
  // Taken before busy() is looked at, so the test and the exchange happen under one hold. The
  // mutex is recursive, so a caller on this thread that already owns it does not deadlock.
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  if (connection.busy()) return exchange();
  link_layer::ConnectionUse use(connection);
  // When the connection cannot be taken, the exchange is not run and the caller sees false, as for
  // a failed exchange.
  return use.Begin() && exchange();
}

}  // namespace

void EditControllerParamsOfLine(QWidget* owner) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) {
    foundation::MessageBoxText(ErrorText(zvderr::kNotConnected), MB_OK | MB_ICONERROR);
    return;
  }
  SFnvParams params;
  // Read and write are two separate holds of the lock, so it is not kept by this function while
  // the user sits in the dialog.
  if (!WithLineConnection(*connection, [&] { return connection->ReadPollParams(&params); })) {
    SayLastError(*connection);
    return;
  }
  TFnvParamsForm form(owner, params);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  if (!WithLineConnection(*connection, [&] {
        return devkit::SendWrite(kPollParamsOfLineWrite, [&] { return connection->WritePollParams(params); });
      }))
    SayLastError(*connection);
}

}  // namespace controllers_ui
