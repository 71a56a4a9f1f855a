#pragma once
// How a device family joins the program: its Register<Family>() (one per
// family folder, called from the shell's one registration list) hands the
// kit its menu entries and its instrument windows; the main window builds
// its menus from what was registered (BuildFamilyMenus) and installs the
// window openers in the instrument registry. A family never touches the
// shell's menu code.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QWidget;
class rs_device;
struct SData;

namespace devkit {

// The main window's top menus, by their index in the English caption
// table.
enum TopMenu : int {
  kNoMenu = 0,  // an action of the main window in no menu
  kFileMenu = 1,
  kModeMenu = 2,
  kFnvMenu = 3,
  kConfigMenu = 4,
  kDevicesMenu = 8,
  kAdditionalMenu = 9,
  kHelpMenu = 10
};

// Where an entry goes: a top menu and, optionally, a submenu of it (made on
// first use, with its object name and caption; `submenu_first` puts it
// before the top menu's other entries).
struct MenuPath {
  MenuPath() = default;
  explicit MenuPath(int top) : top_menu(top) {}
  int top_menu = kNoMenu;
  std::string submenu_name;
  std::string submenu_caption;
  bool submenu_first = false;
};

// What an entry's action gets when it runs.
struct MenuContext {
  QWidget* main_window = nullptr;
  // The site selected in the main window's list (-1: none).
  int site_index = -1;
};

// The field-instrument tool sequence of the main window (direct connection,
// the instrument's address when a prompt is given, the window shown
// modally, disconnect): what the tool asks and the maker of its window.
struct DirectToolEntry {
  std::string prompt;
  int max_length = 0;
  std::string data_key;
  std::string default_address;
  std::string status;
  std::function<std::unique_ptr<QDialog>(QWidget* owner, const std::string& address, uint8_t port)> make_window;
};

// One registered entry: an action (object name `name`, `caption`; the row
// `english_caption` of the English caption table instead when the interface
// is in English and the row is given) running `run`, a direct tool, or a
// separator (empty name).
struct MenuEntry {
  std::string family;
  MenuPath path;
  std::string name;
  QString caption;
  int english_caption = 0;
  std::function<void(const MenuContext&)> run;
  std::shared_ptr<DirectToolEntry> direct_tool;
  // The entry works on the selected site: without one it does not run and
  // the host's `no_site` tells the operator to select one.
  bool needs_site = false;
};

// An instrument window: opens the window of `device` on `line`, owned by
// the main window.
using WindowOpener = std::function<void(QWidget* main_window, rs_device& device, int32_t line)>;
struct WindowEntry {
  std::string family;
  uint32_t instrument_type = 0;
  WindowOpener open;
};

// Runs a family's Register function once, unless a family of that name is
// registered already; what it adds is the family's. Main thread, before the
// main window is built.
void RegisterFamily(const char* family, void (*register_family)());
bool FamilyRegistered(const char* family);
// Takes a family's entries and windows out (tests).
void ForgetFamily(const char* family);

// The calls a Register function makes.
void AddMenuEntry(const MenuPath& path, const char* name, const QString& caption,
                  std::function<void(const MenuContext&)> run, int english_caption = 0);
// An entry that opens a window of the selected site.
void AddSiteEntry(const MenuPath& path, const char* name, const char* caption, void (*open)(QWidget*, int));
void AddDirectToolEntry(const MenuPath& path, const char* name, const QString& caption, DirectToolEntry tool,
                        int english_caption = 0);
void AddSeparator(const MenuPath& path);
void AddWindowOpener(uint32_t instrument_type, WindowOpener open);

// What the instrument list does with an instrument besides opening its
// window: its set-up ("Настройка..."), a talk with it ("Разговор..."), and
// the test and set-up of the line adapter it is reached through. The set-up
// and the talk are registered by instrument type, the adapter's windows by
// the connection type of the instrument (4 a line adapter on a controller
// line, 5 an Ethernet line adapter).
enum class InstrumentTool : int { kSetup = 0, kTalk = 1, kAdapterTest = 2, kAdapterSetup = 3 };
// Runs the tool on `device`, owned by the main window; `line` is the line
// address the instrument's connection gave (0 for the set-up, which makes
// its own connection). True when the instrument's record changed (the
// list refreshes its row and saves).
using InstrumentToolOpener = std::function<bool(QWidget* main_window, rs_device& device, int32_t line)>;
struct InstrumentToolEntry {
  std::string family;
  InstrumentTool tool = InstrumentTool::kSetup;
  uint32_t key = 0;
  InstrumentToolOpener open;
};
void AddInstrumentTool(InstrumentTool tool, uint32_t key, InstrumentToolOpener open);
const std::vector<InstrumentToolEntry>& InstrumentTools();

// A family window made with `args` and kept in the family's pointer to its
// open window (`current`), which the window's own code reads while it is
// open; the caller shows it.
template <class Window, class... Args>
std::unique_ptr<QDialog> MakeCurrentWindow(Window*& current, Args&&... args) {
  auto window = std::make_unique<Window>(std::forward<Args>(args)...);
  current = window.get();
  return window;
}

// A window's constructor refusing its opening text: throws
// std::invalid_argument with `refusal` (the operator's message) unless the
// text was `taken`.
void RefuseOpeningTextUnless(bool taken, const std::string& refusal);
// The warning box of a refused opening text.
void ShowOpeningRefusal(const char* message);
// A family window whose constructor refuses the text it is opened with
// (std::invalid_argument carrying the operator's message, such as an
// address outside its range): the message goes to a warning box and no
// window is made (null), so no window ever talks to a default address in
// place of a refused one. Otherwise the window made with `args`; the
// second form keeps it in `current` as MakeCurrentWindow does.
template <class Window, class... Args>
std::unique_ptr<Window> MakeWindowOrRefuse(Args&&... args) {
  try {
    return std::make_unique<Window>(std::forward<Args>(args)...);
  } catch (const std::invalid_argument& error) {
    ShowOpeningRefusal(error.what());
    return nullptr;
  }
}
template <class Window, class... Args>
std::unique_ptr<QDialog> MakeWindowOrRefuse(Window*& current, Args&&... args) {
  std::unique_ptr<Window> window = MakeWindowOrRefuse<Window>(std::forward<Args>(args)...);
  if (window) current = window.get();
  return window;
}

// A line block's window that the line search opens for a block of a
// device kind, by its test command ("Тест...") or its setup command
// ("Настройка..."), with the search window as owner, the current site and
// the block's line address; the window's modal result.
enum class LineBlockCommand { kTest, kSetup };
using LineBlockOpener = std::function<int(QWidget* owner, int32_t site_index, uint8_t address)>;
struct LineBlockWindowEntry {
  std::string family;
  uint8_t kind = 0;
  LineBlockCommand command = LineBlockCommand::kTest;
  LineBlockOpener open;
  // Set for a window registered by its class name (below).
  std::string window_class;
};
void AddLineBlockWindow(uint8_t kind, LineBlockCommand command, LineBlockOpener open);
// The window registered for the kind and command (null: none).
const LineBlockOpener* FindLineBlockWindow(uint8_t kind, LineBlockCommand command);
// A test window registered by the window class the search chooses for a
// block, for a kind whose blocks open different windows by their variant
// (the ТДВ-Э: "TGpnE", "TFormLoRa", "TBrPos").
void AddLineBlockWindowClass(const std::string& window_class, LineBlockOpener open);
// The window registered for the class (null: none).
const LineBlockOpener* FindLineBlockWindowClass(const std::string& window_class);
// Every line block window registered (by kind and command, or by class),
// in order.
const std::vector<LineBlockWindowEntry>& LineBlockWindowEntries();

// A window of another family that the line search opens on the line
// address of any device found, whatever its kind: the line threshold
// scanner ("Сканер....") and the talk window ("Разговор...").
enum class LineTool { kScanner, kTalk };
void AddLineToolWindow(LineTool tool, LineBlockOpener open);
// The window registered for the tool (null: none).
const LineBlockOpener* FindLineToolWindow(LineTool tool);

// A line tool shown without waiting for it, for a window that drives a
// test through it (the talk unit's guided test): the tool's window is
// shown on top of the others and the caller reads it on its own timer;
// destroying the view closes the window. The tool takes the connection
// itself: the caller gives it up first.
class LineToolView {
 public:
  virtual ~LineToolView() = default;
  virtual QWidget* Window() = 0;
  // Scanner: the sweep's progress (256 when done) and the line quality in
  // percent.
  virtual int Progress() const { return 0; }
  virtual int QualityPercent() const { return 0; }
  // Talk: begins a talk; the last measured test-tone level and the
  // accepted limits (false while nothing was measured).
  virtual void StartTalk() {}
  virtual bool ToneLevel(int* /*level*/, int* /*lower*/, int* /*upper*/) const { return false; }
};
// Makes and shows the tool for a line address (started at once); null when
// it cannot be opened now (one is open already).
using LineToolViewMaker = std::function<std::unique_ptr<LineToolView>(QWidget* owner, int32_t site_index, uint8_t address)>;
void AddLineToolView(LineTool tool, LineToolViewMaker make);
// The maker registered for the tool (null: none).
const LineToolViewMaker* FindLineToolView(LineTool tool);

// An instrument's window that the line search opens through a line
// adapter ("Приборы"), by the window's class name: made with the search
// window as owner, the text the operator typed for the instrument (its
// address, number or password; empty for a model that asks none) and the
// adapter's line address, as a direct tool's window is made; the search
// shows it modally.
using AdapterWindowMaker =
    std::function<std::unique_ptr<QDialog>(QWidget* owner, const std::string& text, uint8_t adapter_address)>;
void AddAdapterInstrumentWindow(const std::string& window_class, AdapterWindowMaker make);
// The maker registered for the class (null: none, or one that wants the
// site's folder).
const AdapterWindowMaker* FindAdapterInstrumentWindow(const std::string& window_class);
// The classes of every adapter instrument window registered, in order.
std::vector<std::string> AdapterInstrumentWindowClasses();
// The same for a window that keeps files of the site it works for (its
// dumps): made with the folder of the site that was searched besides.
using AdapterSiteWindowMaker = std::function<std::unique_ptr<QDialog>(
    QWidget* owner, const std::string& text, uint8_t adapter_address, const std::string& site_folder)>;
void AddAdapterSiteInstrumentWindow(const std::string& window_class, AdapterSiteWindowMaker make);
// The maker of that kind registered for the class (null: none).
const AdapterSiteWindowMaker* FindAdapterSiteInstrumentWindow(const std::string& window_class);

// A row of a site's equipment table that the table editor's "Тестирование
// устройства..." opens a window for, by the row's TYPE: the site, the row's
// number, line address and setting bytes, and the site's legends of the row
// (legends[0] the device's, legends[n] its channel n's; empty: none).
struct TableRowDevice {
  int32_t site_index = -1;
  uint8_t row_number = 0;
  uint8_t address = 0;
  uint8_t type = 0;
  uint8_t left = 0;
  uint8_t right = 0;
  std::vector<std::string> legends = std::vector<std::string>(9);
};
// Which of the editor's actions the window serves: the device test
// ("Тестирование устройства..."), the manual command test ("Ручной
// тест..."), the set-up ("Настройка устройства...") or the signal monitor
// of a remote panel ("Мониторинг сигналов ЗА..."). The editor switches the
// device's polling off around the first three where the row asks it.
enum class TableRowAction { kTest, kManualTest, kSetup, kSignalMonitor };
// A window registered for this type serves rows of every type that has no
// window of its own for the action.
inline constexpr uint8_t kAnyTableRowType = 255;
// Opens the row's window modally with the editor as owner; its modal
// result (a negative one: the window failed, the editor says so).
using TableRowOpener = std::function<int(QWidget* owner, const TableRowDevice& row)>;
void AddTableRowWindow(uint8_t type, TableRowAction action, TableRowOpener open);
// The window registered for the TYPE and action, else the one for any type
// (null: none).
const TableRowOpener* FindTableRowWindow(uint8_t type, TableRowAction action);
// Every table row window registered, in order.
struct TableRowWindowEntry {
  std::string family;
  uint8_t type = 0;
  TableRowAction action = TableRowAction::kTest;
  TableRowOpener open;
};
const std::vector<TableRowWindowEntry>& TableRowWindowEntries();

// Site tools that a window of one family hands over to another family,
// named by what they do; one of each is registered (null: none).
//
// The monitoring server's channel tree as a picker: shown modally on
// `*address`; after OK the chosen channel's address is put there and the
// result is true; false (the address unchanged) when the operator cancelled.
using ChannelPicker = std::function<bool(QWidget* owner, SData* address)>;
void AddChannelPicker(ChannelPicker pick);
const ChannelPicker* FindChannelPicker();
// The network search of the ФНВ-МЕ controllers as a picker: shown modally;
// after OK the chosen controller's IP address is put into `*ip` and the
// result is true.
using FnvMePicker = std::function<bool(QWidget* owner, std::string* ip)>;
void AddFnvMePicker(FnvMePicker pick);
const FnvMePicker* FindFnvMePicker();
// The generator of a site's controller files from its source table
// ("object.txt"), with or without the monitoring server's channels and map;
// false when nothing was made.
using SourceTableGenerator =
    std::function<bool(QWidget* owner, int32_t site_index, bool channels_and_map, bool old_panel_firmware)>;
void AddSourceTableGenerator(SourceTableGenerator generate);
const SourceTableGenerator* FindSourceTableGenerator();
// The house recorder's configuration editor on a file, for the caller to
// show modally.
using RecorderFileEditorMaker = std::function<std::unique_ptr<QDialog>(QWidget* owner, const std::string& path)>;
void AddRecorderFileEditor(RecorderFileEditorMaker make);
const RecorderFileEditorMaker* FindRecorderFileEditor();

// What was registered, in order.
const std::vector<MenuEntry>& MenuEntries();
const std::vector<WindowEntry>& WindowOpeners();

// The main window's side of the entries.
struct MenuHost {
  QWidget* main_window = nullptr;
  // The top menu of an index (null when the window has no such menu).
  std::function<QMenu*(int top_menu)> top_menu;
  std::function<int()> selected_site;
  // Tells the operator to select a site (an entry that needs one ran
  // without it).
  std::function<void()> no_site;
  // Runs the direct-tool sequence; null: direct-tool entries run nothing.
  std::function<void(const DirectToolEntry&)> run_direct_tool;
};

// Adds every registered entry to the host's menus as actions of its main
// window, in the order of registration; returns the actions made.
std::vector<QAction*> BuildFamilyMenus(const MenuHost& host);

}  // namespace devkit
