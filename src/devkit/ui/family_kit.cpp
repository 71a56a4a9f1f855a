#include "devkit/ui/family_kit.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace devkit {

namespace {

std::vector<MenuEntry>& Entries() {
  static std::vector<MenuEntry> entries;
  return entries;
}

std::vector<WindowEntry>& Openers() {
  static std::vector<WindowEntry> openers;
  return openers;
}

// The menu of the entry's path: the top menu or its submenu, made on first
// use.
QMenu* PlaceOf(const MenuHost& host, const MenuPath& path) {
  if (path.top_menu == kNoMenu || !host.top_menu) return nullptr;
  QMenu* top = host.top_menu(path.top_menu);
  if (!top || path.submenu_name.empty()) return top;
  if (auto* sub = top->findChild<QMenu*>(QString::fromStdString(path.submenu_name), Qt::FindDirectChildrenOnly))
    return sub;
  auto* sub = new QMenu(QString::fromStdString(path.submenu_caption), top);
  sub->setObjectName(QString::fromStdString(path.submenu_name));
  const QList<QAction*> actions = top->actions();
  if (path.submenu_first && !actions.isEmpty()) {
    top->insertMenu(actions.first(), sub);
  } else {
    top->addMenu(sub);
  }
  return sub;
}

}  // namespace

void AddMenuEntry(const MenuPath& path, const char* name, const QString& caption,
                  std::function<void(const MenuContext&)> run) {
  MenuEntry entry;
  entry.path = path;
  entry.name = name;
  entry.caption = caption;
  entry.run = std::move(run);
  Entries().push_back(std::move(entry));
}

void AddSiteEntry(const MenuPath& path, const char* name, const char* caption, void (*open)(QWidget*, int)) {
  AddMenuEntry(path, name, QString::fromUtf8(caption),
               [open](const MenuContext& context) { open(context.main_window, context.site_index); });
}

void AddDirectToolEntry(const MenuPath& path, const char* name, const QString& caption, DirectToolEntry tool) {
  MenuEntry entry;
  entry.path = path;
  entry.name = name;
  entry.caption = caption;
  entry.direct_tool = std::make_shared<DirectToolEntry>(std::move(tool));
  Entries().push_back(std::move(entry));
}

void AddSeparator(const MenuPath& path) {
  MenuEntry entry;
  entry.path = path;
  Entries().push_back(std::move(entry));
}

void AddWindowOpener(uint32_t instrument_type, WindowOpener open) {
  Openers().push_back(WindowEntry{instrument_type, std::move(open)});
}

const std::vector<MenuEntry>& MenuEntries() { return Entries(); }

const std::vector<WindowEntry>& WindowOpeners() { return Openers(); }

void ClearRegistrations() {
  Entries().clear();
  Openers().clear();
}

std::vector<QAction*> BuildFamilyMenus(const MenuHost& host) {
  std::vector<QAction*> made;
  for (const MenuEntry& entry : Entries()) {
    QMenu* menu = PlaceOf(host, entry.path);
    if (entry.name.empty()) {
      if (menu) menu->addSeparator();
      continue;
    }
    auto* action = new QAction(entry.caption, host.main_window);
    action->setObjectName(QString::fromStdString(entry.name));
    QPointer<QWidget> window(host.main_window);
    if (entry.direct_tool) {
      auto tool = entry.direct_tool;
      auto run_tool = host.run_direct_tool;
      if (run_tool) QObject::connect(action, &QAction::triggered, action, [tool, run_tool] { run_tool(*tool); });
    } else if (entry.run) {
      auto run = entry.run;
      auto site = host.selected_site;
      QObject::connect(action, &QAction::triggered, action, [run, site, window] {
        MenuContext context;
        context.main_window = window.data();
        context.site_index = site ? site() : -1;
        run(context);
      });
    }
    if (menu) menu->addAction(action);
    made.push_back(action);
  }
  return made;
}

}  // namespace devkit
