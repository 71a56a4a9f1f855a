#include "autoread/ui/autoread_windows.h"

#include <QPointer>

#include "autoread/ui/auto_read_form.h"
#include "autoread/ui/zadan_forms.h"
#include "foundation/ui/modal_runner.h"
#include "site/site_list.h"

namespace {

std::function<std::vector<int>()> g_site_source;
QPointer<TAvtoReadForm> g_window;

}  // namespace

void autoread::SetSiteListSource(std::function<std::vector<int>()> source) { g_site_source = std::move(source); }

std::vector<int> autoread::ListedSites() {
  if (g_site_source) return g_site_source();
  std::vector<int> sites;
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
