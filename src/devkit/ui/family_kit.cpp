/*
 * Keeps the registries through which device families offer menu entries, windows and tools, and
 * turns the menu entries into Qt actions. RegisterFamily sets the current family name, and the Add
 * functions called inside it stamp that name on what they append, which lets ForgetFamily take it
 * all out again. The Find functions search in registration order and return pointers into the
 * registries, so a pointer may dangle after a later Add or ForgetFamily on the same registry.
 * BuildFamilyMenus reads the menu entries as they stand at the call; later registrations need
 * another build.
 */
#include "devkit/ui/family_kit.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/interface_language.h"

namespace devkit {

namespace {

// A static inside the function is constructed on first use, so a registration never meets a list
// that is not yet built. The other registries below follow the same pattern.
std::vector<MenuEntry>& Entries() {
  static std::vector<MenuEntry> entries;
  return entries;
}

std::vector<WindowEntry>& Openers() {
  static std::vector<WindowEntry> openers;
  return openers;
}

std::vector<LineBlockWindowEntry>& LineBlockWindows() {
  static std::vector<LineBlockWindowEntry> windows;
  return windows;
}

struct LineToolEntry {
  std::string family;
  LineTool tool = LineTool::kScanner;
  LineBlockOpener open;
};
std::vector<LineToolEntry>& LineTools() {
  static std::vector<LineToolEntry> tools;
  return tools;
}

struct LineToolViewEntry {
  std::string family;
  LineTool tool = LineTool::kScanner;
  LineToolViewMaker make;
};
std::vector<LineToolViewEntry>& LineToolViews() {
  static std::vector<LineToolViewEntry> views;
  return views;
}

using TableRowEntry = TableRowWindowEntry;
std::vector<TableRowEntry>& TableRowWindows() {
  static std::vector<TableRowEntry> windows;
  return windows;
}

std::vector<InstrumentToolEntry>& Tools() {
  static std::vector<InstrumentToolEntry> tools;
  return tools;
}

// One list serves both kinds of adapter window: each Add function fills one maker and leaves the
// other empty, and the Find functions tell the kinds apart by that.
struct AdapterInstrumentEntry {
  std::string family;
  std::string window_class;
  AdapterWindowMaker make;  // empty for a window that wants the site's folder
  AdapterSiteWindowMaker site_make;
};
std::vector<AdapterInstrumentEntry>& AdapterInstruments() {
  static std::vector<AdapterInstrumentEntry> instruments;
  return instruments;
}

// The named site tools: the registering family and the tool.
template <class Tool>
struct NamedToolEntry {
  std::string family;
  Tool tool;
};
// The tool's type is the key, one list per type. Two aliases of the same std::function signature
// would be one type and share a list, so each named tool needs a signature of its own.
template <class Tool>
std::vector<NamedToolEntry<Tool>>& NamedTools() {
  static std::vector<NamedToolEntry<Tool>> tools;
  return tools;
}
template <class Tool>
void ForgetNamedTools(const std::string& family) {
  std::erase_if(NamedTools<Tool>(), [&](const NamedToolEntry<Tool>& entry) { return entry.family == family; });
}
// The earliest registration wins; a later one of the same type takes its place once the first
// family is forgotten.
template <class Tool>
const Tool* FindNamedTool() {
  return NamedTools<Tool>().empty() ? nullptr : &NamedTools<Tool>().front().tool;
}

std::vector<std::string>& Families() {
  static std::vector<std::string> families;
  return families;
}

// The family whose Register function runs now.
std::string& Registering() {
  // Empty outside RegisterFamily, so an entry added then carries no family name and ForgetFamily
  // does not find it under its family.
  static std::string family;
  return family;
}

// Runs while the menus are built, so an action keeps the language in force at that moment. A row
// of 0 means no English caption was given.
QString CaptionOf(const MenuEntry& entry) {
  if (entry.english_caption > 0 && EnglishUi) {
    std::string text;
    LoadEnglishString(text, entry.english_caption);
    return QString::fromStdString(text);
  }
  return entry.caption;
}

// The menu of the entry's path: the top menu or its submenu, made on first
// use.
QMenu* PlaceOf(const MenuHost& host, const MenuPath& path) {
  if (path.top_menu == kNoMenu || !host.top_menu) return nullptr;
  QMenu* top = host.top_menu(path.top_menu);
  if (!top || path.submenu_name.empty()) return top;
  // The object name identifies the submenu, so the first entry to name it fixes its caption and
  // position, and later paths with that name join it whatever they say. Looking at direct children
  // alone keeps a deeper menu of the same name from being taken.
  if (auto* sub = top->findChild<QMenu*>(QString::fromStdString(path.submenu_name), Qt::FindDirectChildrenOnly))
    return sub;
  auto* sub = new QMenu(QString::fromStdString(path.submenu_caption), top);
  sub->setObjectName(QString::fromStdString(path.submenu_name));
  const QList<QAction*> actions = top->actions();
  // An empty top menu has no first action to insert before, hence the check; appending gives the
  // same place there.
  if (path.submenu_first && !actions.isEmpty()) {
    top->insertMenu(actions.first(), sub);
  } else {
    top->addMenu(sub);
  }
  return sub;
}

}  // namespace

void RegisterFamily(const char* family, void (*register_family)()) {
  if (FamilyRegistered(family)) return;
  // Listed before the callback runs, so a repeated call for the same family from inside it returns
  // at once. Registrations of different families must not nest: the inner one clears the name that
  // the outer one still needs.
  Families().push_back(family);
  Registering() = family;
  register_family();
  Registering().clear();
}

bool FamilyRegistered(const char* family) {
  return std::find(Families().begin(), Families().end(), family) != Families().end();
}

// Each registry needs its line here; one left out would keep the family's entries and double them
// when it registers again. Actions already built are untouched, as they hold their own copies of
// what they run.
void ForgetFamily(const char* family) {
  const std::string name = family;
  std::erase(Families(), name);
  std::erase_if(Entries(), [&](const MenuEntry& entry) { return entry.family == name; });
  std::erase_if(Openers(), [&](const WindowEntry& entry) { return entry.family == name; });
  std::erase_if(LineBlockWindows(), [&](const LineBlockWindowEntry& entry) { return entry.family == name; });
  std::erase_if(LineTools(), [&](const LineToolEntry& entry) { return entry.family == name; });
  std::erase_if(LineToolViews(), [&](const LineToolViewEntry& entry) { return entry.family == name; });
  std::erase_if(TableRowWindows(), [&](const TableRowEntry& entry) { return entry.family == name; });
  std::erase_if(Tools(), [&](const InstrumentToolEntry& entry) { return entry.family == name; });
  std::erase_if(AdapterInstruments(), [&](const AdapterInstrumentEntry& entry) { return entry.family == name; });
  ForgetNamedTools<ChannelPicker>(name);
  ForgetNamedTools<FnvMePicker>(name);
  ForgetNamedTools<SourceTableGenerator>(name);
  ForgetNamedTools<RecorderFileEditorMaker>(name);
}

// An entry of the family being registered, before its action is set.
static MenuEntry NewEntry(const MenuPath& path, const char* name, const QString& caption, int english_caption) {
  MenuEntry entry;
  entry.family = Registering();
  entry.path = path;
  entry.name = name;
  entry.caption = caption;
  entry.english_caption = english_caption;
  return entry;
}

void AddMenuEntry(const MenuPath& path, const char* name, const QString& caption,
                  std::function<void(const MenuContext&)> run, int english_caption) {
  MenuEntry entry = NewEntry(path, name, caption, english_caption);
  entry.run = std::move(run);
  Entries().push_back(std::move(entry));
}

void AddSiteEntry(const MenuPath& path, const char* name, const char* caption, void (*open)(QWidget*, int)) {
  AddMenuEntry(path, name, QString::fromUtf8(caption),
               [open](const MenuContext& context) { open(context.main_window, context.site_index); });
  // Marks the entry AddMenuEntry has just appended, so nothing may be added between the two
  // statements.
  Entries().back().needs_site = true;
}

void AddDirectToolEntry(const MenuPath& path, const char* name, const QString& caption, DirectToolEntry tool,
                        int english_caption) {
  MenuEntry entry = NewEntry(path, name, caption, english_caption);
  // Shared ownership lets the built action keep the tool alive after its entry is gone, without
  // copying it.
  entry.direct_tool = std::make_shared<DirectToolEntry>(std::move(tool));
  Entries().push_back(std::move(entry));
}

// The name stays empty, which is how BuildFamilyMenus recognises a separator.
void AddSeparator(const MenuPath& path) {
  MenuEntry entry;
  entry.family = Registering();
  entry.path = path;
  Entries().push_back(std::move(entry));
}

void AddWindowOpener(uint32_t instrument_type, WindowOpener open) {
  Openers().push_back(WindowEntry{Registering(), instrument_type, std::move(open)});
}

void AddInstrumentTool(InstrumentTool tool, uint32_t key, InstrumentToolOpener open) {
  Tools().push_back(InstrumentToolEntry{Registering(), tool, key, std::move(open)});
}

const std::vector<InstrumentToolEntry>& InstrumentTools() { return Tools(); }

void AddLineBlockWindow(uint8_t kind, LineBlockCommand command, LineBlockOpener open) {
  LineBlockWindows().push_back(LineBlockWindowEntry{Registering(), kind, command, std::move(open), {}});
}

const LineBlockOpener* FindLineBlockWindow(uint8_t kind, LineBlockCommand command) {
  // Windows registered by class carry kind 0 and kTest as mere fillers. Without the window_class
  // check, a search for kind 0 and kTest could return one of them.
  for (const LineBlockWindowEntry& entry : LineBlockWindows())
    if (entry.window_class.empty() && entry.kind == kind && entry.command == command) return &entry.open;
  return nullptr;
}

void AddLineBlockWindowClass(const std::string& window_class, LineBlockOpener open) {
  LineBlockWindows().push_back(
      LineBlockWindowEntry{Registering(), 0, LineBlockCommand::kTest, std::move(open), window_class});
}

const LineBlockOpener* FindLineBlockWindowClass(const std::string& window_class) {
  // Entries registered by kind have an empty class, so an empty search name must match nothing
  // rather than the first of those.
  for (const LineBlockWindowEntry& entry : LineBlockWindows())
    if (!window_class.empty() && entry.window_class == window_class) return &entry.open;
  return nullptr;
}

const std::vector<LineBlockWindowEntry>& LineBlockWindowEntries() { return LineBlockWindows(); }

void AddLineToolWindow(LineTool tool, LineBlockOpener open) {
  LineTools().push_back(LineToolEntry{Registering(), tool, std::move(open)});
}

const LineBlockOpener* FindLineToolWindow(LineTool tool) {
  for (const LineToolEntry& entry : LineTools())
    if (entry.tool == tool) return &entry.open;
  return nullptr;
}

void AddLineToolView(LineTool tool, LineToolViewMaker make) {
  LineToolViews().push_back(LineToolViewEntry{Registering(), tool, std::move(make)});
}

const LineToolViewMaker* FindLineToolView(LineTool tool) {
  for (const LineToolViewEntry& entry : LineToolViews())
    if (entry.tool == tool) return &entry.make;
  return nullptr;
}

void AddTableRowWindow(uint8_t type, TableRowAction action, TableRowOpener open) {
  TableRowWindows().push_back(TableRowEntry{Registering(), type, action, std::move(open)});
}

const TableRowOpener* FindTableRowWindow(uint8_t type, TableRowAction action) {
  // Two passes make an exact type win whatever the order of registration: with 255 registered
  // first and 7 second, a row of type 7 still gets its own window, while type 8 falls through to
  // the one for any type.
  for (const TableRowEntry& entry : TableRowWindows())
    if (entry.type == type && entry.action == action) return &entry.open;
  for (const TableRowEntry& entry : TableRowWindows())
    if (entry.type == kAnyTableRowType && entry.action == action) return &entry.open;
  return nullptr;
}

const std::vector<TableRowWindowEntry>& TableRowWindowEntries() { return TableRowWindows(); }

void AddAdapterInstrumentWindow(const std::string& window_class, AdapterWindowMaker make) {
  AdapterInstruments().push_back(AdapterInstrumentEntry{Registering(), window_class, std::move(make), {}});
}

const AdapterWindowMaker* FindAdapterInstrumentWindow(const std::string& window_class) {
  // An entry of the right class but without this maker is passed over and the search goes on, so a
  // class registered in both forms is found by either function.
  for (const AdapterInstrumentEntry& entry : AdapterInstruments())
    if (entry.window_class == window_class && entry.make) return &entry.make;
  return nullptr;
}

void AddAdapterSiteInstrumentWindow(const std::string& window_class, AdapterSiteWindowMaker make) {
  AdapterInstruments().push_back(AdapterInstrumentEntry{Registering(), window_class, {}, std::move(make)});
}

const AdapterSiteWindowMaker* FindAdapterSiteInstrumentWindow(const std::string& window_class) {
  for (const AdapterInstrumentEntry& entry : AdapterInstruments())
    if (entry.window_class == window_class && entry.site_make) return &entry.site_make;
  return nullptr;
}

// Lists both kinds of adapter window, with or without the site's folder; a class registered twice
// appears twice.
std::vector<std::string> AdapterInstrumentWindowClasses() {
  std::vector<std::string> classes;
  for (const AdapterInstrumentEntry& entry : AdapterInstruments()) classes.push_back(entry.window_class);
  return classes;
}

void AddChannelPicker(ChannelPicker pick) {
  NamedTools<ChannelPicker>().push_back({Registering(), std::move(pick)});
}
const ChannelPicker* FindChannelPicker() { return FindNamedTool<ChannelPicker>(); }

void AddFnvMePicker(FnvMePicker pick) { NamedTools<FnvMePicker>().push_back({Registering(), std::move(pick)}); }
const FnvMePicker* FindFnvMePicker() { return FindNamedTool<FnvMePicker>(); }

void AddSourceTableGenerator(SourceTableGenerator generate) {
  NamedTools<SourceTableGenerator>().push_back({Registering(), std::move(generate)});
}
const SourceTableGenerator* FindSourceTableGenerator() { return FindNamedTool<SourceTableGenerator>(); }

void AddRecorderFileEditor(RecorderFileEditorMaker make) {
  NamedTools<RecorderFileEditorMaker>().push_back({Registering(), std::move(make)});
}
const RecorderFileEditorMaker* FindRecorderFileEditor() { return FindNamedTool<RecorderFileEditorMaker>(); }

const std::vector<MenuEntry>& MenuEntries() { return Entries(); }

const std::vector<WindowEntry>& WindowOpeners() { return Openers(); }

std::vector<QAction*> BuildFamilyMenus(const MenuHost& host) {
  std::vector<QAction*> made;
  for (const MenuEntry& entry : Entries()) {
    // Called for separators too, so a separator can be what first creates its submenu.
    QMenu* menu = PlaceOf(host, entry.path);
    if (entry.name.empty()) {
      if (menu) menu->addSeparator();
      continue;
    }
    auto* action = new QAction(CaptionOf(entry), host.main_window);
    action->setObjectName(QString::fromStdString(entry.name));
    // Becomes null if the window is destroyed, so a callback would pass on a null pointer instead
    // of a dangling one.
    QPointer<QWidget> window(host.main_window);
    if (entry.direct_tool) {
      // The lambdas capture copies, because the host and the registry entry may both be gone or
      // moved by the time the action is triggered. A direct tool takes precedence over run.
      auto tool = entry.direct_tool;
      auto run_tool = host.run_direct_tool;
      if (run_tool) QObject::connect(action, &QAction::triggered, action, [tool, run_tool] { run_tool(*tool); });
    } else if (entry.run) {
      auto run = entry.run;
      auto site = host.selected_site;
      auto no_site = host.no_site;
      const bool needs_site = entry.needs_site;
      QObject::connect(action, &QAction::triggered, action, [run, site, no_site, needs_site, window] {
        MenuContext context;
        context.main_window = window.data();
        // The selection is asked for at each trigger, not at build time. A host without
        // selected_site gives -1, so an entry that needs a site then ends in no_site.
        context.site_index = site ? site() : -1;
        if (needs_site && context.site_index < 0) {
          if (no_site) no_site();
          return;
        }
        run(context);
      });
    }
    // An entry without a menu still yields an action, owned by the main window and returned to the
    // caller, who can find it by its object name.
    if (menu) menu->addAction(action);
    made.push_back(action);
  }
  return made;
}

void ShowOpeningRefusal(const char* message) { foundation::MessageBoxText(message, MB_OK | MB_ICONWARNING); }

// Meant for a window's constructor: the exception ends construction, and MakeWindowOrRefuse
// catches it, shows the refusal and returns null.
void RefuseOpeningTextUnless(bool taken, const std::string& refusal) {
  if (!taken) throw std::invalid_argument(refusal);
}

}  // namespace devkit
