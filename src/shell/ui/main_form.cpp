/*
 * Runs the main window: the site list, the menus that the subsystems fill, the connected state and
 * the status bar. The constructor installs the services and opens params.ini before it builds the
 * widgets. Startup then reads the settings, fills the list and starts the channel tree, and
 * RunStartupSwitches relies on that filled list. Each row carries its site's index as item data,
 * because some modes leave sites out and row numbers then differ from site indices. The shared
 * CurrentConnection decides whether a connection may be started, and SetConnectedLook switches the
 * controls to match.
 */
#include "foundation/ui/fast_ini_widgets.h"
#include "shell/ui/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "autoread/zadan.h"
#include "channels/gk_settings.h"
#include "channeltree/ui/ch_tree_form.h"
#include "controllers/controller_kinds.h"
#include "controllers/device_fnvpk.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/wait_cursor.h"
#include "instruments/device_registry.h"
#include "instruments/ui/device_list_form.h"
#include "link/connection_kinds.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "services/operator_log.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/shell_text_helpers.h"
#include "siteio/site_connection.h"
#include "shell/startup.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/setup_form.h"
#include "shell/ui/main_form_controller_reads.h"
#include "shell/ui/main_form_controllers.h"
#include "shell/ui/main_form_services.h"
#include "shell/ui/main_form_table_editor.h"
#include "shell/ui/main_form_editors.h"
#include "shell/ui/family_list.h"
#include "shell/ui/main_form_panels.h"
#include "shell/ui/main_form_autoread.h"
#include "site/site_list.h"

#ifndef ORMIX_VERSION_TEXT
// Stands in when the build defines no version. Startup reads the major and minor numbers from the
// start of this text, so it must begin with two numbers joined by a dot.
#define ORMIX_VERSION_TEXT "0.0.0"
#endif

// Set by the constructor and cleared by the destructor, but only if it still points at the window
// being destroyed.
TMainForm* MainForm = nullptr;

const char* shell::ProgramVersionText() { return ORMIX_VERSION_TEXT; }

namespace {

// Columns of the site list.
enum SiteColumn { kColNumber = 0, kColName, kColConnection, kColFolder, kColCount };

// The width the number column needs for the widest number the list can
// show (1 .. kMaxObjects) beside its check box, in the list's font, and for
// its head "№".
int NumberColumnNeed(const QTreeWidget* list) {
  QStyleOptionViewItem cell;
  cell.initFrom(list);
  cell.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator;
  cell.checkState = Qt::Checked;
  cell.font = list->font();
  cell.fontMetrics = QFontMetrics(cell.font);
  cell.decorationSize = list->iconSize();
  int widest = 0;
  // Every number is measured, because in a proportional font the highest is not sure to be the
  // widest: 111 can take less room than 100.
  for (int number = 1; number <= kMaxObjects; ++number) {
    cell.text = QString::number(number);
    widest = std::max(widest, list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), list).width());
  }
  const QHeaderView* head = list->header();
  // The margin counts twice, once for each side of the caption.
  const int head_need = QFontMetrics(head->font()).horizontalAdvance(list->headerItem()->text(kColNumber)) +
                        2 * head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
  return std::max(widest, head_need);
}

}  // namespace

TMainForm::TMainForm(const std::string& program_folder) : QMainWindow(nullptr) {
  setObjectName("MainForm");
  MainForm = this;
  services_ = std::make_unique<shell::TMainFormServices>(this);
  services::InstallMainWindowServices(services_.get());
  shell::InitProgramFolders(program_folder);
  // Must come before BuildWindow, since TopMenu chooses the language of its captions by EnglishUi.
  DetectEnglishUi();
  // Loading creates the file empty when it is missing.
  delete ParamsIni;
  ParamsIni = new TFastIniFile(DataFolder + "params.ini");
  auto_update_ = ParamsIni->ReadBool("UPDATE", "Auto", false);
  // The main window's own section: its object name. Within what the
  // Ethernet search's box lets through (50 to 60000 ms): a stored -1 or 0
  // would never wait for an answer, a huge number for days.
  TimeOutUdp = devkit::ReadStoredTimeout(*ParamsIni, objectName().toStdString(), "TimeOutUdp", 3000,
                                         devkit::TimeoutRange{50, 60000});
  // The controller family's connection kinds and instrument classes, before
  // the site list and the instrument registry are loaded.
  controllers::RegisterControllerConnectionKinds();
  controllers::RegisterControllerDeviceClasses();
  WriteLog("INFO\tНачало работы программы %s %s", ApplicationTitle.c_str(), shell::ProgramVersionText());
  LogOperator("Начало работы программы %s %s", ApplicationTitle.c_str(), shell::ProgramVersionText());
  BuildWindow();
  // Startup sets the caption again, because reading the settings may change the mode it shows.
  UpdateCaption(this);
}

// The body runs before the members and child widgets are destroyed, so services_ and the widgets
// still exist during all the steps below.
TMainForm::~TMainForm() {
  // The instrument list goes first; the registered instruments go with it,
  // or here when it was never made.
  delete form_devices;
  DeviceRegistry.devices.clear();
  siteio::DeleteCurrentConnection();
  // The monitoring-server thread stops before the channel tables go.
  channels_ui::StopChannelTree();
  WriteLog("INFO\tЗавершение работы программы");
  LogOperator("Завершение работы программы");
  delete ParamsIni;
  ParamsIni = nullptr;
  if (MainForm == this) MainForm = nullptr;
  // services_ is freed right after this body, so the global pointer must not keep pointing at it.
  // Services installed by someone else in the meantime are left in place.
  if (services::InstalledMainWindowServices() == services_.get()) services::InstallMainWindowServices(nullptr);
}

// The menus come before the list, so ListView is still null while the subsystems add their
// entries; SelectedSiteIndex tests for that. TopMenu sorts the top level by index, so the order of
// the calls below does not change it, but it does set the order of entries added to the same menu.
void TMainForm::BuildWindow() {
  aConnect = new QAction(QString::fromUtf8("Подключение"), this);
  aConnect->setObjectName("aConnect");
  aDisconnect = new QAction(QString::fromUtf8("Отключение"), this);
  aDisconnect->setObjectName("aDisconnect");
  aExit = new QAction(QString::fromUtf8("Выход"), this);
  aExit->setObjectName("aExit");
  aSetup = new QAction(QString::fromUtf8("Настройки ..."), this);
  aSetup->setObjectName("aSetup");
  connect(aSetup, &QAction::triggered, this, [this] { aSetupExecute(); });
  aAbout = new QAction(QString::fromUtf8("О программе ..."), this);
  aAbout->setObjectName("aAbout");
  connect(aConnect, &QAction::triggered, this, [this] { aConnectExecute(); });
  connect(aDisconnect, &QAction::triggered, this, [this] { aDisconnectExecute(); });
  connect(aExit, &QAction::triggered, this, [this] { close(); });
  connect(aAbout, &QAction::triggered, this, [this] { aAboutExecute(); });

  FileMenu = TopMenu(kFileMenu);
  FileMenu->addAction(aConnect);
  FileMenu->addAction(aDisconnect);
  FileMenu->addSeparator();
  FileMenu->addAction(aSetup);
  FileMenu->addSeparator();
  FileMenu->addAction(aExit);
  HelpMenu = TopMenu(kHelpMenu);
  HelpMenu->addAction(aAbout);
  // Each subsystem adds its own entries (main_form_<subsystem>.cpp); the
  // device families' come from their registrations (family_list.cpp).
  BuildHelpActions();
  BuildObjectActions();
  BuildTableReadActions();
  shell::AddControllerReadEntries(this);
  shell::AddControllerMenuEntries(this);
  BuildInstrumentActions();
  shell::RegisterFamilies();
  shell::AddFamilyEntries(this);
  shell::AddTableEditorMenuEntries(this);
  shell::AddEditorMenuEntries(this);
  shell::AddPanelMenuEntries(this);
  shell::AddAutoReadMenuEntries(this);

  auto* tool_bar = addToolBar(QString::fromUtf8("Панель"));
  tool_bar->setObjectName("ToolBar");
  tool_bar->setMovable(false);
  ConnectButton = new QToolButton(tool_bar);
  ConnectButton->setObjectName("ConnectButton");
  ConnectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tool_bar->addWidget(ConnectButton);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  ObjectsGroupBox = new QGroupBox(QString::fromUtf8("Объекты"), central);
  ObjectsGroupBox->setObjectName("ObjectsGroupBox");
  auto* group_layout = new QVBoxLayout(ObjectsGroupBox);
  ListView = new QTreeWidget(ObjectsGroupBox);
  ListView->setObjectName("ListView");
  ListView->setColumnCount(kColCount);
  ListView->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Объект"), QString::fromUtf8("Подключение"),
                             QString::fromUtf8("Папка")});
  ListView->setRootIsDecorated(false);
  ListView->setUniformRowHeights(true);
  ListView->setAllColumnsShowFocus(true);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setColumnWidth(kColNumber, NumberColumnNeed(ListView));
  ListView->setColumnWidth(kColName, 240);
  ListView->setColumnWidth(kColConnection, 260);
  ListView->setColumnWidth(kColFolder, 260);
  // The test keeps a double click from starting a second connection over an existing one.
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (CurrentConnection == nullptr) aConnectExecute();
  });
  // Lets eventFilter see the list's keys before the list does, for Enter and for the shift state.
  ListView->installEventFilter(this);
  group_layout->addWidget(ListView);
  layout->addWidget(ObjectsGroupBox);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(220);
  statusBar()->addWidget(StatusPanel0, 1);
  statusBar()->addPermanentWidget(StatusPanel1);

  resize(900, 600);
  // Needs the list, its group box, the actions and the button, so it comes after all of them are
  // made.
  SetConnectedLook(false);
  // The instrument list, which repeats the entries the subsystems made, is
  // made when instrument mode is first entered.
}

// Makes the action without putting it in a menu; the caller places it. The object name matters,
// because actions are also looked up by it, as RunStartupSwitches does with "aViewFind".
QAction* TMainForm::NewAction(const char* caption, const char* name, void (TMainForm::*handler)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

// An empty `run` leaves the action unconnected for the caller to wire up, and a null menu leaves
// it only as a named child of the window. The window owns the action in either case.
QAction* TMainForm::AddMenuAction(QMenu* menu, const char* name, const QString& caption, std::function<void()> run) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (run) connect(action, &QAction::triggered, this, std::move(run));
  if (menu) menu->addAction(action);
  return action;
}

// The selected site is looked up at each click, not when the entry is made. With none selected the
// user gets a status text and `entry` is not called, so it can count on an index of zero or more.
QAction* TMainForm::AddSiteAction(QMenu* menu, const char* name, const char* caption, void (*entry)(QWidget*, int)) {
  return AddMenuAction(menu, name, QString::fromUtf8(caption), [this, entry] {
    const int site_index = SelectedSiteIndex();
    if (site_index < 0) {
      SetStatusText(QString::fromUtf8("Выделите объект !"));
      return;
    }
    entry(this, site_index);
  });
}

// Finds the top-level menu of this index or makes it on first use, so subsystems can ask for the
// same menu in any order. An index with no row in the table gives null.
QMenu* TMainForm::TopMenu(int english_index) {
  struct MenuRow {
    int index;
    const char* russian;
    const char* name;
  };
  // The top level in its order; the English captions are the interface
  // language's entries of the same index. Mnemonics differ from each other.
  static const MenuRow kRows[] = {
      {kFileMenu, "&Файл", "FileMenu"},          {kModeMenu, "&Режим", "ModeMenu"},
      {kFnvMenu, "Ф&НВ", "FnvMenu"},
      {kConfigMenu, "&Конфигурация", "ConfigMenu"}, {kDevicesMenu, "&Приборы", "DevicesMenu"},
      {kAdditionalMenu, "&Дополнительно", "AdditionalMenu"}, {kHelpMenu, "По&мощь", "HelpMenu"},
  };
  const MenuRow* row = nullptr;
  for (const MenuRow& r : kRows)
    if (r.index == english_index) row = &r;
  if (row == nullptr) return nullptr;
  // Only direct children of the bar count, so a deeper sub-menu of the same name is not taken for
  // the top-level one.
  if (auto* found = menuBar()->findChild<QMenu*>(row->name, Qt::FindDirectChildrenOnly)) return found;
  QString caption = QString::fromUtf8(row->russian);
  if (EnglishUi) {
    std::string text;
    LoadEnglishString(text, english_index);
    caption = QString::fromStdString(text);
    // "File" has the first letter: the controller menu takes the second.
    if (english_index == kFnvMenu) caption = caption.remove('&').insert(1, '&');
  }
  auto* menu = new QMenu(caption, menuBar());
  menu->setObjectName(row->name);
  menu->setProperty("menuIndex", english_index);
  // Before the first menu of a higher index.
  QAction* before = nullptr;
  // Each menu is inserted this way, which keeps the bar sorted. With indices 1 and 5 present, 3
  // goes in front of 5. When none is higher, `before` stays null and insertMenu appends.
  for (QAction* action : menuBar()->actions()) {
    const QMenu* other = action->menu();
    if (other && other->property("menuIndex").toInt() > english_index) {
      before = action;
      break;
    }
  }
  menuBar()->insertMenu(before, menu);
  return menu;
}

// While connected, the site list and the actions that change it are disabled, so the selection
// cannot move away from the connected site by hand.
void TMainForm::SetConnectedLook(bool connected) {
  ListView->setEnabled(!connected);
  ObjectsGroupBox->setEnabled(!connected);
  aConnect->setEnabled(!connected);
  aDisconnect->setEnabled(connected);
  // These actions are made by another method, so each pointer is tested before use.
  for (QAction* action : {aAddObject, aEditObject, aDeleteObject})
    if (action) action->setEnabled(!connected);
  // One button serves both ways: it takes its text, enabled state and click from whichever action
  // is its default.
  ConnectButton->setDefaultAction(connected ? aDisconnect : aConnect);
}

// Instrument mode wins over ProgramMode, and any ProgramMode other than 2 gets the last caption. A
// null window returns early, before MarkModeInUse is called.
void TMainForm::UpdateCaption(QWidget* window) {
  if (!window) return;
  const char* mode = InstrumentMode    ? "Режим приборов"
                     : ProgramMode == 2 ? "Режим ФНВ-[Т/М/МЕ/ПК]"
                                        : "Режим ФНВ-[RS/ТП/Е]";
  window->setWindowTitle(QString::fromStdString(ApplicationTitle) + " " + shell::ProgramVersionText() + " - " +
                         QString::fromUtf8(mode));
  MarkModeInUse();
}

// The settings come first: the mode shown in the caption and the rows whose columns and selection
// are set below depend on them.
void TMainForm::Startup() {
  ReadSettings();
  // The channel tree and the monitoring-server thread, the only thread
  // started at start-up.
  unsigned major = 0, minor = 0;
  // Reads the first two numbers: "3.14.2" gives 3 and 14, and a part that cannot be read stays 0.
  // The casts keep only the low byte, so 300 would become 44.
  std::sscanf(shell::ProgramVersionText(), "%u.%u", &major, &minor);
  channels::SetProgramVersionBytes(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
  channels_ui::StartChannelTree(this);
  LoadAllZadans();
  UpdateCaption(this);
  foundation::LoadForm(*ParamsIni, this);
  foundation::LoadListView(*ParamsIni, ListView);
  // A width kept from a session that gave the numbers less room (or drawn in
  // a smaller font) would cut them to "…".
  ListView->setColumnWidth(kColNumber, std::max(ListView->columnWidth(kColNumber), NumberColumnNeed(ListView)));
  // The first fill has no earlier selection to bring back, so the first row is chosen here.
  if (ListView->topLevelItemCount() > 0) ListView->setCurrentItem(ListView->topLevelItem(0));
}

// Call it after Startup, which loads the sites and fills the list. Refused switches are reported
// one by one and do not stop the others from being acted on.
void TMainForm::RunStartupSwitches() {
  const SStartupSwitches switches = shell::ParseStartupSwitches(shell::CommandLineParams());
  for (const std::string& param : switches.refused) ShowErrorMessage("%s", shell::RefusedSwitchText(param).c_str());
  if (switches.site_index >= 0) {
    // The index counts from 0 and the message from 1, so index 4 is reported as site 5.
    if (switches.site_index < SiteCount)
      SelectSite(switches.site_index);
    else
      ShowErrorMessage("Объект %d не найден в списке объектов", switches.site_index + 1);
  }
  // "-connect": the site connected, then the line search on its kept list,
  // which tests the remembered ("-adr") device by itself.
  if (switches.connect && CurrentConnection == nullptr && SelectedSiteIndex() >= 0 &&
      ConnectObject(SelectedSiteIndex(), true)) {
    if (auto* view = findChild<QAction*>("aViewFind")) view->trigger();
  }
}

// The list is built from the records just read, so the order matters.
void TMainForm::ReadSettings() {
  shell::ReadProgramSettings();
  FillSiteList();
}

// The wait cursor lasts until the function returns. An exception becomes false, so callers have
// just one kind of failure to handle.
bool TMainForm::SaveSettings(bool flag) {
  TWaitCursor wait;
  try {
    return shell::SaveProgramSettings(flag);
  } catch (...) {
    return false;
  }
}

// Rebuilds all rows and brings back the selection and check marks by site index. Both are read
// first, because clear() deletes the items that hold them.
void TMainForm::FillSiteList() {
  const int selected = SelectedSiteIndex();
  const std::vector<int> checked = CheckedSiteIndices();
  ListView->clear();
  for (int i = 0; i < SiteCount && i < kMaxObjects; ++i) {
    const SObjectRecord& record = SiteRecords[static_cast<size_t>(i)];
    if (ProgramMode == 2 && !IsModeTwoObjectType(record.ConnectionKind)) continue;
    std::string description;
    DescribeObjectConnection(record, description);
    auto* item = new QTreeWidgetItem(ListView);
    // Shows the place in the full list, not the row: if mode 2 leaves only indices 0 and 3, the
    // rows read 1 and 4.
    item->setText(kColNumber, QString::number(i + 1));
    item->setText(kColName, QString::fromStdString(record.Name));
    item->setText(kColConnection, QString::fromStdString(description));
    item->setText(kColFolder, QString::fromStdString(record.Folder));
    item->setData(0, Qt::UserRole, i);
    // Checked sites are edited together.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, std::find(checked.begin(), checked.end(), i) != checked.end() ? Qt::Checked
                                                                                          : Qt::Unchecked);
  }
  // With nothing selected before, this passes -1, which matches no row and changes nothing.
  SelectSite(selected);
}

// Returns the index into SiteRecords kept in the item, or -1 when there is no list yet, no current
// row, or a current row that is not selected. Qt lets a row be current without being selected,
// hence the second test.
int TMainForm::SelectedSiteIndex() const {
  const QTreeWidgetItem* item = ListView ? ListView->currentItem() : nullptr;
  if (!item || !item->isSelected()) return -1;
  return item->data(0, Qt::UserRole).toInt();
}

// Searches by the stored index, since rows may be filtered. A site without a row leaves the
// selection as it was.
void TMainForm::SelectSite(int site_index) {
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (item->data(0, Qt::UserRole).toInt() == site_index) {
      ListView->setCurrentItem(item);
      item->setSelected(true);
      ListView->scrollToItem(item);
      return;
    }
  }
}

// Repaints at once, so the text appears even if the caller goes on with long work before returning
// to the event loop.
void TMainForm::SetStatusText(const QString& text) {
  StatusPanel0->setText(text);
  StatusPanel0->repaint();
}

QString TMainForm::StatusText() const { return StatusPanel0->text(); }

QString TMainForm::VersionText() const { return StatusPanel1->text(); }

// Cancelling leaves the settings untouched. On acceptance the values are applied before the
// channel tree is reloaded and the file is written. A failed write only shows a message; the
// applied values stay in force for this run.
void TMainForm::aSetupExecute() {
  TSetupForm dialog(this, shell::CurrentSetupValues());
  if (shell::ExecModal(dialog) != QDialog::Accepted) return;
  shell::ApplySetupValues(dialog.Values());
  channels_ui::ReloadChannelTreeAfterSettings();
  if (!SaveSettings(false)) ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::ProgramSettingsFileName().c_str());
}

void TMainForm::aAboutExecute() { ShowInfoMessage("%s %s", ApplicationTitle.c_str(), shell::ProgramVersionText()); }

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // The program-wide keyboard state follows the site list's keys.
    const Qt::KeyboardModifiers held = static_cast<QKeyEvent*>(event)->modifiers();
    // Rebuilt from the modifiers on each press and release, so letting go of a key clears its bit.
    // The event is not consumed here and goes on to the checks below.
    ShiftState = static_cast<uint8_t>(((held & Qt::ShiftModifier) ? kShiftBit : 0) |
                                      ((held & Qt::AltModifier) ? kAltBit : 0) |
                                      ((held & Qt::ControlModifier) ? kCtrlBit : 0));
  }
  if (watched == ListView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (CurrentConnection == nullptr) aConnectExecute();
      // Enter is consumed even when a connection exists, so the list never handles it itself.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// A busy connection refuses the close and leaves the window and the connection as they are.
// Otherwise the connection is deleted first, then the window and column layout is stored for the
// next Startup to load. The destructor deletes the connection as well, which covers a window
// destroyed without being closed.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (siteio::CurrentConnectionBusy()) {
    event->ignore();
    return;
  }
  siteio::DeleteCurrentConnection();
  SetConnectedLook(false);
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, this);
    foundation::StoreListView(*ParamsIni, ListView);
  }
  event->accept();
}
