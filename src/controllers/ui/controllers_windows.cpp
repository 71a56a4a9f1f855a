#include "controllers/ui/controllers_windows.h"

#include <QPointer>

#include "controllers/ui/spy_forms.h"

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

}  // namespace controllers_ui
