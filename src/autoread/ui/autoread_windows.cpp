/*
 * Opens the auto-read windows and supplies the site indices they work on; the single runner window
 * is tracked by a pointer that clears itself when the window is deleted on closing.
 */
#include "autoread/ui/autoread_windows.h"

#include <QPointer>

#include "autoread/ui/auto_read_form.h"
#include "autoread/ui/zadan_forms.h"
#include "foundation/ui/modal_runner.h"
#include "services/main_window_services.h"
#include "site/site_list.h"

namespace {

QPointer<TAvtoReadForm> g_window;

}  // namespace

std::vector<int> autoread::ListedSites() {
  std::vector<int> sites;
  if (services::MainWindow().ListedSites(sites)) return sites;
  // The call that returned false may have left entries behind, so the list starts again from
  // empty.
  sites.clear();
  for (int i = 0; i < SiteCount; ++i) sites.push_back(i);
  return sites;
}

TAvtoReadForm* autoread::OpenAutoReadWindow(QWidget* owner) {
  if (!g_window) g_window = new TAvtoReadForm(owner);
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
  return g_window;
}

TAvtoReadForm* autoread::AutoReadWindow() { return g_window; }

void autoread::ShowJobListWindow(QWidget* owner) {
  TZadanListForm form(owner, ListedSites());
  foundation::ExecModal(form);
}
