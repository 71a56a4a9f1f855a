/*
 * Shows the instruments of DeviceRegistry as a sortable list and runs the operator's commands on
 * them: add, remove, clone, configure, search, open a window, test. A row holds only the index of
 * its instrument in the registry, so code that adds or removes instruments calls RefillList, while
 * a change to one instrument needs just UpdateDeviceRow. Link tests and serial reads of several
 * instruments go through a device_batch that a timer drives in BatchTick. The batch works on plain
 * pointers, so the commands that change the list are disabled while it runs. The window trades
 * places with the main window in ChangeMode and closes together with it.
 */
#include "instruments/ui/device_list_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/late_icons.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "instruments/device_batch.h"
#include "instruments/device_factory.h"
#include "instruments/device_list_rules.h"
#include "instruments/device_registry.h"
#include "instruments/device_types.h"
#include "instruments/device_windows.h"
#include "instruments/maker_loader.h"
#include "instruments/ui/device_properties_form.h"
#include "instruments/ui/device_search_form.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "services/operator_log.h"
#include "foundation/ui/qt_text.h"

Tform_devices* form_devices = nullptr;

namespace {

using foundation::U;

// The intercom panel "Панель ЗОД-Видео", the one type with a talk.
constexpr uint32_t kTalkInstrumentType = 33;

// The order is shared by RowTexts, the header table in BuildWindow and the saved sort column, so a
// new column must go into each of them at the same place.
enum Column { kName = 0, kType, kConn, kAddr, kSerial, kDir, kTime, kError, kColumns };

// The status icons, one per status value 0..4.
QIcon StatusIcon(int status) {
  static const QColor colors[] = {QColor(160, 160, 160), QColor(70, 110, 220), QColor(40, 170, 60),
                                  QColor(210, 50, 40), QColor(230, 150, 20)};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A status outside the table takes the nearest colour: 7 is drawn like 4, and -1 like 0.
  painter.setBrush(colors[std::clamp(status, 0, 4)]);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 12, 12);
  return QIcon(pixmap);
}

// The icons are drawn once, on the first call. They are pixmaps, so that call must come after the
// application object exists.
const QIcon& CachedStatusIcon(int status) {
  static const QIcon icons[] = {StatusIcon(0), StatusIcon(1), StatusIcon(2), StatusIcon(3), StatusIcon(4)};
  return icons[std::clamp(status, 0, 4)];
}

// Texts of one row in Column order. They are copies, so sorting and filling work on one snapshot
// even if the instrument changes meanwhile. A type without a name gives an empty cell.
std::vector<std::string> RowTexts(const rs_device& d) {
  const char* type_name = GetDeviceTypeName(d.type);
  return {d.get_name().value,   type_name ? type_name : "",   d.connection.describe(),
          d.get_addr().value,   d.serial,                     d.get_dir().value,
          d.get_access_time().value, d.get_lasterr().value};
}

// The Russian caption also stands in when the English text is empty, so no menu or header is left
// blank.
QString English(int index, const char* russian) {
  if (!EnglishUi) return U(russian);
  std::string text;
  LoadEnglishString(text, index);
  return text.empty() ? U(russian) : U(text);
}

}  // namespace

Tform_devices::Tform_devices(instruments::DeviceListMainWindow main) : QMainWindow(nullptr), main_(std::move(main)) {
  setObjectName("form_devices");
  form_devices = this;
  BuildWindow();
  static_assert(instruments::kDeviceListColumns == kColumns);
  int32_t params[instruments::kDeviceListWindowParams] = {};
  // The parameters are the sort direction and then the sort column, in the order closeEvent writes
  // them. BuildWindow has already filled the list, so the loaded sorting shows from the next
  // RefillList on.
  LoadFormParams(this, params, instruments::kDeviceListWindowParams, instruments::kDeviceListWindowParamRanges);
  sort_direction = params[0];
  sort_column = params[1];
  foundation::KeepColumnsFitted(list_devices);
}

// The batch holds pointers to the instruments and hooks into this window, so it is stopped and
// destroyed before the registry is emptied.
Tform_devices::~Tform_devices() {
  if (batch_) batch_->kill();
  batch_.reset();
  DeviceRegistry.devices.clear();
  if (form_devices == this) form_devices = nullptr;
}

// Creates the actions first, since tool bar, menus and pop-up all refer to them. The batch look
// and the first filling come last because they touch nearly every control made here.
void Tform_devices::BuildWindow() {
  resize(900, 600);
  // Makes a named action owned by the window. A null `run` leaves it unconnected, for the actions
  // that get their own handler right after.
  auto action = [this](const char* name, const char* caption, const QKeySequence& key, void (Tform_devices::*run)()) {
    auto* a = new QAction(U(caption), this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    if (run) connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return a;
  };
  act_new_device = action("act_new_device", "Добавить прибор...", {}, &Tform_devices::act_new_deviceExecute);
  act_remove_device =
      action("act_remove_device", "Удалить выделенные приборы...", QKeySequence(Qt::Key_Delete),
             &Tform_devices::act_remove_deviceExecute);
  act_clone_device = action("act_clone_device", "Клонировать выделенные приборы", QKeySequence(Qt::CTRL | Qt::Key_C),
                            &Tform_devices::act_clone_deviceExecute);
  act_configure_device =
      action("act_configure_device", "Настроить прибор...", {}, &Tform_devices::act_configure_deviceExecute);
  act_test_device = action("act_test_device", "Проверить связь с выделенными приборами", QKeySequence(Qt::Key_F5),
                           nullptr);
  connect(act_test_device, &QAction::triggered, this, [this] {
    std::vector<rs_device*> selected;
    if (CollectSelection(&selected) > 0) StartBatch(selected, device_batch::kLinkTest);
  });
  act_connect_device = action("act_connect_device", "Тестирование прибора", QKeySequence(Qt::Key_F6),
                              &Tform_devices::act_connect_deviceExecute);
  act_change_mode = action("act_change_mode", "Режим ФНВ-[RS/ТП/Е]", {}, nullptr);
  act_change_mode->setToolTip(U("Переключить интерфейс в режим ФНВ-[RS/ТП/Е]"));
  act_change_mode->setStatusTip(act_change_mode->toolTip());
  connect(act_change_mode, &QAction::triggered, this, [this] { ChangeMode(main_.fnv_mode); });
  act_change_mode_fnvt = action("act_change_mode_fnvt", "Режим ФНВ-[Т/М/МЕ/ПК]", {}, nullptr);
  act_change_mode_fnvt->setToolTip(U("Переключить интерфейс в режим ФНВ-[Т/М/МЕ/ПК]"));
  act_change_mode_fnvt->setStatusTip(act_change_mode_fnvt->toolTip());
  connect(act_change_mode_fnvt, &QAction::triggered, this, [this] { ChangeMode(main_.fnv_t_mode); });
  act_all_check_connection =
      action("act_all_check_connection", "Проверить связь со всеми приборами", QKeySequence(Qt::Key_F9), nullptr);
  connect(act_all_check_connection, &QAction::triggered, this, [this] {
    std::vector<rs_device*> all;
    for (const auto& d : DeviceRegistry.devices) all.push_back(d.get());
    StartBatch(all, device_batch::kLinkTest);
  });
  // Three actions share F9: start, stop and forced stop. SetBatchLook and this handler keep just
  // one of them enabled at a time, otherwise the key would be ambiguous and trigger none.
  act_stop_all_check_connection =
      action("act_stop_all_check_connection", "Прекратить работу с приборами", QKeySequence(Qt::Key_F9), nullptr);
  connect(act_stop_all_check_connection, &QAction::triggered, this, [this] {
    if (!batch_ || !batch_->running()) return;
    batch_->stop();
    // The forced stop takes the button (and the key) from now on.
    act_stop_all_check_connection->setEnabled(false);
    act_stop_all_check_connection_force->setEnabled(true);
    batch_button->setDefaultAction(act_stop_all_check_connection_force);
  });
  act_stop_all_check_connection_force = action("act_stop_all_check_connection_force",
                                               "Экстренно прекратить работу с приборами", QKeySequence(Qt::Key_F9),
                                               nullptr);
  // BatchTick is called at once so that the normal buttons return without waiting for the next
  // timer tick, provided the batch no longer runs.
  connect(act_stop_all_check_connection_force, &QAction::triggered, this, [this] {
    if (!batch_) return;
    batch_->kill();
    BatchTick();
  });
  act_search = action("act_search", "Поиск приборов", QKeySequence(Qt::CTRL | Qt::Key_F), &Tform_devices::act_searchExecute);
  act_drbf_setup = action("act_drbf_setup", "Настройка...", QKeySequence(Qt::Key_F4), &Tform_devices::act_drbf_setupExecute);
  act_fill_serial = action("act_fill_serial", "Получить серийный номер для выделенных приборов", {}, nullptr);
  connect(act_fill_serial, &QAction::triggered, this, [this] {
    std::vector<rs_device*> selected;
    if (CollectSelection(&selected) > 0) StartBatch(selected, device_batch::kSerialFetch);
  });
  act_drbf_test = action("act_drbf_test", "Тестирование медиаконвертера", QKeySequence(Qt::Key_F7),
                         &Tform_devices::act_drbf_testExecute);
  act_drbf_test->setToolTip(U("Запустить тест ДРБФ"));
  act_drbf_test->setStatusTip(act_drbf_test->toolTip());
  act_explore = action("act_explore", "Открыть в проводнике", {}, &Tform_devices::act_exploreExecute);
  act_talk = action("act_talk", "Разговор...", QKeySequence(Qt::Key_F12), &Tform_devices::act_talkExecute);
  act_exit = new QAction(U("Выход"), this);
  act_exit->setObjectName("act_exit");
  act_exit->setToolTip(U("Выход из программы"));
  act_exit->setStatusTip(act_exit->toolTip());
  connect(act_exit, &QAction::triggered, this, [this] { close(); });
  // A shortcut works only while its action belongs to a widget, so all actions with keys are added
  // to the window itself and not just to menus.
  for (QAction* a : {act_new_device, act_remove_device, act_clone_device, act_configure_device, act_test_device,
                     act_connect_device, act_change_mode, act_change_mode_fnvt, act_all_check_connection,
                     act_stop_all_check_connection, act_stop_all_check_connection_force, act_search, act_drbf_setup,
                     act_fill_serial, act_drbf_test, act_explore, act_talk})
    addAction(a);

  // Tool bar.
  tool_bar = addToolBar(U("Панель"));
  tool_bar->setObjectName("tool_bar");
  tool_bar->setMovable(false);
  tool_bar->setIconSize(QSize(24, 24));
  const std::pair<QAction*, QStyle::StandardPixmap> pictures[] = {
      {act_new_device, QStyle::SP_FileIcon},
      {act_configure_device, QStyle::SP_FileDialogDetailedView},
      {act_remove_device, QStyle::SP_TrashIcon},
      {act_connect_device, QStyle::SP_MediaPlay},
      {act_all_check_connection, QStyle::SP_BrowserReload},
      {act_stop_all_check_connection, QStyle::SP_BrowserStop},
      {act_stop_all_check_connection_force, QStyle::SP_MessageBoxCritical},
      {act_test_device, QStyle::SP_DialogApplyButton},
      {act_fill_serial, QStyle::SP_FileDialogInfoView},
      {act_search, QStyle::SP_FileDialogContentsView},
      {act_change_mode, QStyle::SP_ArrowBack},
      {act_change_mode_fnvt, QStyle::SP_ArrowLeft},
      {act_exit, QStyle::SP_DialogCloseButton}};
  // Read when first drawn: the window is built hidden at the start.
  for (const auto& [a, picture] : pictures) a->setIcon(foundation::LateStandardIcon(picture, this));
  // Goes through widgetForAction because the tool bar creates the button itself; the fixed size
  // matches the buttons made by hand.
  auto add_button = [this](QAction* a) {
    tool_bar->addAction(a);
    if (QWidget* w = tool_bar->widgetForAction(a)) w->setFixedSize(39, 38);
  };
  add_button(act_new_device);
  add_button(act_configure_device);
  add_button(act_remove_device);
  tool_bar->addSeparator();
  add_button(act_connect_device);
  // One button for three actions: its default action is swapped between start, stop and forced
  // stop as the batch goes on.
  batch_button = new QToolButton(tool_bar);
  batch_button->setObjectName("batch_button");
  batch_button->setFixedSize(39, 38);
  batch_button->setDefaultAction(act_all_check_connection);
  tool_bar->addWidget(batch_button);
  add_button(act_test_device);
  // The tool button's caption of the serial fetch differs from the action's.
  auto* fill_serial_button = new QToolButton(tool_bar);
  fill_serial_button->setObjectName("fill_serial_button");
  fill_serial_button->setFixedSize(39, 38);
  // Copied once, so this must stay after the loop that gives the actions their icons.
  fill_serial_button->setIcon(act_fill_serial->icon());
  fill_serial_button->setToolTip(U("Получить серийные номера для выделенных приборов"));
  connect(fill_serial_button, &QToolButton::clicked, act_fill_serial, &QAction::trigger);
  // The button is not tied to the action, as its hint differs, so its enabled state has to be
  // passed on by hand.
  connect(act_fill_serial, &QAction::enabledChanged, fill_serial_button, &QWidget::setEnabled);
  tool_bar->addWidget(fill_serial_button);
  tool_bar->addSeparator();
  add_button(act_search);
  tool_bar->addSeparator();
  add_button(act_change_mode);
  add_button(act_change_mode_fnvt);
  tool_bar->addSeparator();
  // These buttons appear only for actions the main window handed over, and the separator only when
  // at least one of them did.
  if (main_.fnv_pk || main_.eth_find_v2) {
    if (main_.fnv_pk)
      AddMainWindowButton(main_.fnv_pk, "fnv_pk_button", "Поиск ФНВ-ПК-RF ...", QStyle::SP_DriveNetIcon);
    if (main_.eth_find_v2)
      AddMainWindowButton(main_.eth_find_v2, "eth_find_v2_button", "Поиск Ethernet v2 (ФНВ-ПК-RF.2)...",
                          QStyle::SP_DriveNetIcon);
    tool_bar->addSeparator();
  }
  if (main_.modbus || main_.serial_terminal) {
    if (main_.modbus)
      AddMainWindowButton(main_.modbus, "modbus_button", "Протокол MODBUS ...", QStyle::SP_ComputerIcon);
    if (main_.serial_terminal)
      AddMainWindowButton(main_.serial_terminal, "serial_terminal_button", "Терминал RS-232 ...",
                          QStyle::SP_DesktopIcon);
    tool_bar->addSeparator();
  }
  add_button(act_exit);

  // The list.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  group_devices = new QGroupBox(central);
  group_devices->setObjectName("group_devices");
  auto* group_layout = new QVBoxLayout(group_devices);
  list_devices = new QTreeWidget(group_devices);
  list_devices->setObjectName("list_devices");
  list_devices->setColumnCount(kColumns);
  // One entry per column in Column order: the number of the English text, the Russian caption and
  // the starting width, where 0 means fitted to the header.
  const struct {
    int english;
    const char* russian;
    int width;
  } columns[kColumns] = {{143, "Название", 106},        {144, "Тип прибора", 0},   {145, "Подключение", 104},
                         {146, "Адрес", 0},             {147, "S/N", 0},           {148, "Директория", 104},
                         {149, "Время обращения", 70},  {150, "Последняя ошибка", 100}};
  QStringList headers;
  for (const auto& c : columns) headers << English(c.english, c.russian);
  list_devices->setHeaderLabels(headers);
  // A column with no width of its own starts as wide as its head; the
  // instruments listed widen any column whose text needs more.
  for (int i = 0; i < kColumns; ++i)
    if (columns[i].width > 0)
      list_devices->setColumnWidth(i, columns[i].width);
    else
      list_devices->resizeColumnToContents(i);
  list_devices->setRootIsDecorated(false);
  list_devices->setUniformRowHeights(true);
  list_devices->setAllColumnsShowFocus(true);
  list_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_devices->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view must not sort by itself: RefillList orders the rows, and the header is clickable only
  // to choose the column.
  list_devices->setSortingEnabled(false);
  list_devices->header()->setSectionsClickable(true);
  list_devices->setIconSize(QSize(16, 16));
  // Each click flips the direction, also when it lands on a different column.
  connect(list_devices->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    sort_column = column;
    sort_direction = instruments::ToggledSortDirection(sort_direction);
    RefillList();
  });
  connect(list_devices, &QTreeWidget::itemDoubleClicked, this, [this] { act_connect_deviceExecute(); });
  // Two filters because the events arrive at different objects: key presses at the list, wheel
  // events at its viewport.
  list_devices->installEventFilter(this);
  list_devices->viewport()->installEventFilter(this);
  group_layout->addWidget(list_devices);
  layout->addWidget(group_devices);
  setCentralWidget(central);

  // Pop-up menu of the list.
  list_popup = new QMenu(this);
  list_popup->setObjectName("list_popup");
  // Makes a menu entry with its own caption that triggers an existing action and follows its
  // enabled state. It is a separate action, so without the second connection it would stay usable
  // during a batch.
  auto popup_entry = [this](const char* caption, const char* hint, QAction* target) {
    auto* a = list_popup->addAction(U(caption));
    a->setToolTip(U(hint));
    a->setStatusTip(U(hint));
    connect(a, &QAction::triggered, target, &QAction::trigger);
    connect(target, &QAction::enabledChanged, a, &QAction::setEnabled);
  };
  popup_entry("Добавить прибор ...", "Добавить новый прибор в список", act_new_device);
  popup_entry("Настроить прибор ...", "Настроить текущий выбранный прибор", act_configure_device);
  popup_entry("Удалить выделенные приборы ...", "", act_remove_device);
  list_popup->addAction(act_clone_device);
  list_popup->addAction(act_explore);
  list_popup->addSeparator();
  for (QAction* a : {act_connect_device, act_drbf_test, act_drbf_setup, act_test_device, act_fill_serial, act_talk})
    list_popup->addAction(a);
  list_popup->addSeparator();
  list_popup->addAction(act_search);
  if (main_.main_font) {
    list_popup->addSeparator();
    list_popup->addAction(main_.main_font);
  }
  list_devices->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_devices, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { list_popup->popup(list_devices->viewport()->mapToGlobal(at)); });

  // Main menu.
  QMenu* file_menu = menuBar()->addMenu(English(1, "&Файл"));
  file_menu->setObjectName("file_menu");
  file_menu->addAction(act_new_device);
  file_menu->addAction(act_remove_device);
  file_menu->addAction(act_configure_device);
  file_menu->addSeparator();
  if (main_.setup) {
    file_menu->addAction(main_.setup);
    file_menu->addSeparator();
  }
  file_menu->addAction(act_exit);
  QMenu* mode_menu = menuBar()->addMenu(English(2, "&Режим"));
  mode_menu->setObjectName("mode_menu");
  mode_menu->addAction(act_change_mode);
  mode_menu->addAction(act_change_mode_fnvt);
  if (EnglishUi) {
    act_change_mode->setText(English(13, "Режим ФНВ-[RS/ТП/Е]"));
    act_change_mode_fnvt->setText(English(11, "Режим ФНВ-[Т/М/МЕ/ПК]"));
  }
  devices_menu = AddMainWindowMenu(English(8, "&Приборы"), "devices_menu", main_.devices_menu);
  additional_menu = AddMainWindowMenu(English(9, "&Дополнительно"), "additional_menu", main_.additional_menu);
  act_kub_usb = new QAction(U("Обновление KUB-XXX через USB ..."), this);
  act_kub_usb->setObjectName("act_kub_usb");
  connect(act_kub_usb, &QAction::triggered, this, [] { instruments::RunKubLoader(); });
  // Places the entry right behind "aNetInterfaces". If that one is missing or is the last,
  // `before` stays null and insertAction appends, which in the second case is the same place.
  if (additional_menu) {
    const QList<QAction*> entries = additional_menu->actions();
    QAction* before = nullptr;
    for (qsizetype i = 0; i + 1 < entries.size(); ++i)
      if (entries[i]->objectName() == "aNetInterfaces") before = entries[i + 1];
    additional_menu->insertAction(before, act_kub_usb);
  }
  if (!main_.help.empty()) {
    QMenu* help_menu = menuBar()->addMenu(English(10, "По&мощь"));
    help_menu->setObjectName("help_menu");
    // A null pointer in the list stands for a separator.
    for (QAction* a : main_.help) {
      if (a)
        help_menu->addAction(a);
      else
        help_menu->addSeparator();
    }
  }

  status_panel = new QLabel(this);
  status_panel->setObjectName("status_panel");
  statusBar()->addWidget(status_panel, 1);

  // The timer only runs during a batch: StartBatch starts it, BatchTick stops it. At 250 ms the
  // batch is served about four times a second.
  batch_timer_ = new QTimer(this);
  batch_timer_->setInterval(250);
  connect(batch_timer_, &QTimer::timeout, this, [this] { BatchTick(); });
  SetBatchLook(false);
  RefillList();
}

// Builds a menu from the main window's entries, where an entry without an action is a separator.
// Returns null, with no menu made, when not one entry has an action; callers must check for that.
QMenu* Tform_devices::AddMainWindowMenu(const QString& title, const char* name,
                                        const std::vector<instruments::DeviceListMainWindow::MenuEntry>& entries) {
  if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.action != nullptr; })) return nullptr;
  QMenu* menu = menuBar()->addMenu(title);
  menu->setObjectName(name);
  // A separator only between entries, never two in a row.
  bool separate = false;
  for (const auto& entry : entries) {
    if (!entry.action) {
      // The separator is only remembered here and drawn before the next action. Separator, A,
      // separator, separator, B, separator thus becomes A, separator, B.
      separate = !menu->actions().isEmpty();
      continue;
    }
    if (separate) menu->addSeparator();
    separate = false;
    if (entry.group.empty()) {
      menu->addAction(entry.action);
      continue;
    }
    // Entries of one group share a submenu, found again by its title, even if other entries stand
    // between them. It sits where the group's first entry came.
    QMenu* group = nullptr;
    for (QAction* a : menu->actions())
      if (a->menu() && a->menu()->title() == U(entry.group)) group = a->menu();
    if (!group) group = menu->addMenu(U(entry.group));
    group->addAction(entry.action);
  }
  return menu;
}

void Tform_devices::AddMainWindowButton(QAction* action, const char* name, const char* caption, int picture) {
  auto* button = new QToolButton(tool_bar);
  button->setObjectName(name);
  button->setFixedSize(39, 38);
  button->setIcon(foundation::LateStandardIcon(static_cast<QStyle::StandardPixmap>(picture), this));
  button->setToolTip(U(caption));
  button->setStatusTip(U(caption));
  // The main window's actions stay usable while a batch runs.
  connect(button, &QToolButton::clicked, action, &QAction::trigger);
  tool_bar->addWidget(button);
}

void Tform_devices::LoadRegistry(TMYIniFile& file) { DeviceRegistry.load(file); }

void Tform_devices::SaveRegistry(TMYIniFile& file) { DeviceRegistry.save(file); }

rs_device* Tform_devices::FindByName(const std::string& name) { return DeviceRegistry.find_by_name(name); }

// Turns a row into its instrument through the stored index; null for no row or an index past the
// registry. The check covers the bounds only: after a removal an old index can name a neighbour
// until RefillList rebuilds the rows.
rs_device* Tform_devices::InstrumentOfRow(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  const int index = item->data(0, Qt::UserRole).toInt();
  if (index < 0 || static_cast<size_t>(index) >= DeviceRegistry.devices.size()) return nullptr;
  return DeviceRegistry.devices[static_cast<size_t>(index)].get();
}

// Rewrites icon and texts but not the stored index or the position, so a changed name is not
// sorted into its new place until the next RefillList.
void Tform_devices::FillRow(QTreeWidgetItem* item, const rs_device& instrument) const {
  const std::vector<std::string> texts = RowTexts(instrument);
  item->setIcon(0, CachedStatusIcon(instrument.status.load()));
  for (int c = 0; c < kColumns; ++c) item->setText(c, U(texts[static_cast<size_t>(c)]));
}

// Rebuilds all rows from the registry. The selection is remembered as instruments, since the rows
// are deleted, and restored once the new ones are in. The registry itself is never reordered; only
// the row order is sorted.
void Tform_devices::RefillList() {
  std::vector<rs_device*> kept;
  CollectSelection(&kept);
  list_devices->setUpdatesEnabled(false);
  list_devices->clear();
  const size_t n = DeviceRegistry.devices.size();
  // Each text is fetched once, before sorting, so the comparisons see the same values throughout
  // and do not query the instruments again.
  std::vector<std::vector<std::string>> texts(n);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) {
    texts[i] = RowTexts(*DeviceRegistry.devices[i]);
    order[i] = i;
  }
  if (sort_column != -1) {
    const int column = sort_column;
    const bool ascending = sort_direction != 0;
    // Stable, so rows that compare equal keep their registry order. A sort column of -1 skips the
    // sorting altogether.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return instruments::CompareDeviceRows(texts[a], texts[b], column, ascending) < 0;
    });
  }
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<int>(n));
  for (size_t i : order) {
    auto* item = new QTreeWidgetItem;
    // The registry index, not the row number: with the order 2, 0, 1 the top row stores 2.
    // InstrumentOfRow depends on it.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setIcon(0, CachedStatusIcon(DeviceRegistry.devices[i]->status.load()));
    for (int c = 0; c < kColumns; ++c) item->setText(c, U(texts[i][static_cast<size_t>(c)]));
    items.append(item);
  }
  // Added in one call with updates switched off, so a long list is laid out and painted once.
  list_devices->addTopLevelItems(items);
  RestoreSelection(kept);
  list_devices->setUpdatesEnabled(true);
  foundation::FitColumnsNow(list_devices);
  group_devices->setTitle((EnglishUi ? U("Devices [") : U("Приборы [")) + QString::number(items.size()) + "]");
}

// Refreshes the row of one instrument. The pointer is compared before it is used, so an instrument
// that has no row is simply passed over.
void Tform_devices::UpdateDeviceRow(rs_device* instrument) {
  for (int row = list_devices->topLevelItemCount() - 1; row >= 0; --row) {
    QTreeWidgetItem* item = list_devices->topLevelItem(row);
    if (InstrumentOfRow(item) == instrument) {
      FillRow(item, *instrument);
      return;
    }
  }
}

// Takes the main window's place on the screen and refills, as the registry may have changed while
// the list was hidden.
void Tform_devices::DockToMainForm() {
  if (main_.update_caption) main_.update_caption(this);
  if (main_.window) setGeometry(main_.window->geometry());
  RefillList();
}

// Collects in the order shown, not in registry order, and returns the count; `list` may be null
// when only the count is wanted. Rows without an instrument are left out of both.
int Tform_devices::CollectSelection(std::vector<rs_device*>* list) {
  if (list) list->clear();
  int count = 0;
  for (int row = 0; row < list_devices->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_devices->topLevelItem(row);
    if (!item->isSelected()) continue;
    rs_device* d = InstrumentOfRow(item);
    if (!d) continue;
    ++count;
    if (list) list->push_back(d);
  }
  return count;
}

void Tform_devices::RestoreSelection(const std::vector<rs_device*>& list) {
  list_devices->clearSelection();
  QTreeWidgetItem* first = nullptr;
  for (int row = 0; row < list_devices->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_devices->topLevelItem(row);
    if (std::find(list.begin(), list.end(), InstrumentOfRow(item)) == list.end()) continue;
    item->setSelected(true);
    if (!first) first = item;
  }
  // NoUpdate moves the focus alone. The default would select this row only and undo the multiple
  // selection just restored.
  if (first) list_devices->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
}

// The topmost selected instrument on the screen, or null. It refills the member selection_ on each
// call, so do not hold on to its earlier contents.
rs_device* Tform_devices::FirstSelected() {
  CollectSelection(&selection_);
  return selection_.empty() ? nullptr : selection_.front();
}

rs_device* Tform_devices::SelectedOrWarn() {
  rs_device* d = FirstSelected();
  if (!d) ShowErrorMessage("Вы не выбрали прибор");
  return d;
}

void Tform_devices::ShowStatusText(const char* format, ...) {
  // Longer texts are cut to 1023 bytes plus the terminator.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  status_panel->setText(U(buffer));
}

void Tform_devices::SaveSettings() {
  if (main_.save_settings) main_.save_settings(true);
}

void Tform_devices::act_new_deviceExecute() {
  rs_device* made = nullptr;
  // The dialog returns the new instrument through `made`. It is owned by nobody until the next
  // line hands it to the registry.
  if (!ShowDeviceProperties(this, made, nullptr) || !made) return;
  DeviceRegistry.devices.emplace_back(made);
  RefillList();
  SaveSettings();
}

void Tform_devices::act_remove_deviceExecute() {
  std::vector<rs_device*> selected;
  if (CollectSelection(&selected) == 0) return;
  // Asked once for the whole selection and before anything is removed, so a "no" leaves the
  // registry untouched.
  const std::string question = instruments::RemoveDevicesQuestion(selected.size(), selected.front()->get_name().value);
  if (!AskYesNo("%s", question.c_str())) return;
  for (rs_device* d : selected) {
    auto& list = DeviceRegistry.devices;
    // Looked up by pointer for each instrument, because every erase shifts the indices behind it.
    auto it = std::find_if(list.begin(), list.end(), [d](const auto& p) { return p.get() == d; });
    if (it == list.end()) continue;
    // Taken out of the list first, so the name can still be read for the log. The instrument is
    // destroyed at the end of this pass, and its pointer in `selected` must not be used after
    // that.
    std::unique_ptr<rs_device> removed = std::move(*it);
    list.erase(it);
    LogOperator("%s", instruments::RemovedDeviceLogText(removed->get_name().value).c_str());
  }
  SaveSettings();
  RefillList();
}

void Tform_devices::act_clone_deviceExecute() {
  std::vector<rs_device*> selected;
  if (CollectSelection(&selected) == 0) return;
  // The registry may grow during this loop: `selected` points to the instruments themselves, which
  // stay where they are when the vector moves its owners.
  for (rs_device* source : selected) {
    std::unique_ptr<rs_device> made(CreateDevice(source->type));
    if (!made) continue;
    made->assign(*source);
    // Set after assign, so the clone's own name is the one that stays. Each clone joins the
    // registry before the next is named, so two clones made in one go are checked against each
    // other as well.
    made->set_name(instruments::CloneDeviceName(source->get_name().value,
                                                [](const std::string& name) { return FindByName(name) != nullptr; }));
    DeviceRegistry.devices.push_back(std::move(made));
  }
  RefillList();
  SaveSettings();
}

void Tform_devices::act_configure_deviceExecute() {
  rs_device* d = SelectedOrWarn();
  if (!d) return;
  // The row is refreshed and the settings are saved whatever the dialog answers.
  ShowDeviceProperties(this, d, nullptr);
  UpdateDeviceRow(d);
  SaveSettings();
}

void Tform_devices::act_connect_deviceExecute() {
  // Double click and Enter call this method directly and so pass by the disabled action; this test
  // is what stops them during a batch.
  if (BatchRunning()) return;
  TWaitCursor wait;
  rs_device* d = FirstSelected();
  // With nothing selected the command offers to add an instrument instead of reporting an error.
  if (!d) {
    act_new_deviceExecute();
    return;
  }
  std::string errors;
  if (d->open_window(&errors)) {
    UpdateDeviceRow(d);
    SaveSettings();
  } else {
    ShowErrorMessage("%s", errors.c_str());
  }
}

void Tform_devices::act_searchExecute() {
  modify_device_params_t params;
  params.caption = "Поиск";
  // The marks in angle brackets are part of the text given to the dialog; nothing is replaced
  // here.
  params.name = "Найденный <TYPE>, <desc_ADDR> <ADDR>";
  params.flags = MODIFY_HIDE_ADDR;
  params.forbidden_type_flags = DEVICE_TYPE_NO_SEARCH;
  rs_device* prototype = nullptr;
  if (!ShowDeviceProperties(this, prototype, &params) || !prototype) return;
  // The prototype only serves as the pattern for the search. It is owned here, declared ahead of
  // the search window so that it outlives it, and does not enter the registry.
  std::unique_ptr<rs_device> owned(prototype);
  std::vector<std::unique_ptr<rs_device>> found;
  {
    // The block destroys the search window before the found instruments, already moved out of it,
    // are added to the list.
    Tdevice_search search(this, prototype);
    foundation::ExecModal(search);
    found = search.TakeFound();
  }
  for (auto& d : found) DeviceRegistry.devices.push_back(std::move(d));
  RefillList();
  SaveSettings();
}

void Tform_devices::act_exploreExecute() {
  rs_device* d = SelectedOrWarn();
  if (!d) return;
  const std::string& folder = d->get_dir().value;
  if (!sys::FolderExists(folder)) {
    ShowErrorMessage("Директории %s не существует", folder.c_str());
    return;
  }
  const sys::OpenResult result = sys::OpenDocument(folder);
  // The start error is shown if there is one, otherwise the exit code: start error 2 gives "(2)",
  // start error 0 with exit code 5 gives "(5)".
  if (!result.accepted) ShowErrorMessage("Ошибка запуска проводника (%d)", result.start_error ? result.start_error : result.exit_code);
}

void Tform_devices::act_drbf_testExecute() { RunAdapterTool(false); }

void Tform_devices::act_drbf_setupExecute() { RunAdapterTool(true); }

// Opens the setup or test window of the adapter, which exists for two connection kinds only. For
// other kinds the test is refused, while setup falls back to the instrument's own configuration.
void Tform_devices::RunAdapterTool(bool setup) {
  rs_device* d = SelectedOrWarn();
  if (!d) return;
  const int32_t type = d->connection.type;
  if (type != instruments::kConnDrbf && type != instruments::kConnSudp) {
    if (!setup) {
      ShowErrorMessage("Эта функция недоступна для данного типа подключения");
      return;
    }
    std::string errors;
    if (!d->configure_checked(&errors)) {
      ShowErrorMessage("%s", errors.c_str());
      return;
    }
    UpdateDeviceRow(d);
    return;
  }
  // Found before connecting, so an unregistered window costs no connection attempt and leaves the
  // current connection alone.
  const instruments::DeviceToolOpener* tool = instruments::FindDeviceToolOpener(
      setup ? instruments::DeviceTool::kAdapterSetup : instruments::DeviceTool::kAdapterTest,
      static_cast<uint32_t>(type));
  if (!tool) {
    ShowErrorMessage("%s",
                     instruments::UnregisteredWindowText(type == instruments::kConnDrbf ? "ДРБФ" : "ДРБФ-Е").c_str());
    return;
  }
  std::string text;
  int32_t line = 0;
  // From a success here on, every path must reach disconnect_main below; that is why the tool runs
  // inside a try block.
  if (!d->connect_main(&text, &line)) {
    ShowErrorMessage("%s", text.c_str());
    return;
  }
  bool changed = false;
  try {
    changed = (*tool)(*d, line);
  } catch (...) {
    // The window's own failure: the connection is released all the same.
  }
  if (changed) {
    UpdateDeviceRow(d);
    SaveSettings();
  }
  d->disconnect_main();
}

void Tform_devices::act_talkExecute() {
  rs_device* d = FirstSelected();
  // Other types are ignored without a message, as the action stays enabled for every selection.
  if (!d || d->type != kTalkInstrumentType) return;
  const instruments::DeviceToolOpener* talk =
      instruments::FindDeviceToolOpener(instruments::DeviceTool::kTalk, d->type);
  if (!talk) return;
  std::string text;
  int32_t line = 0;
  if (!d->connect_main(&text, &line)) {
    ShowErrorMessage("%s", text.c_str());
    return;
  }
  try {
    (*talk)(*d, line);
  } catch (...) {
    // The window's own failure: the connection is released all the same.
  }
  d->disconnect_main();
}

bool Tform_devices::BatchRunning() const { return batch_ && batch_->running(); }

void Tform_devices::StartBatch(const std::vector<rs_device*>& instruments_list, int32_t kind) {
  if (BatchRunning()) return;
  // Made on the first use and kept for later batches. The hooks capture this window, which is
  // sound because the window owns the batch and destroys it in its destructor.
  if (!batch_) {
    device_batch::Hooks hooks;
    hooks.status = [this](const std::string& text) { ShowStatusText("%s", text.c_str()); };
    hooks.save_settings = [this] { SaveSettings(); };
    hooks.row_changed = [this](rs_device* d) { UpdateDeviceRow(d); };
    batch_ = std::make_unique<device_batch>(std::move(hooks));
  }
  // The look and the timer change only after the batch has accepted the job; otherwise the buttons
  // would show a run that does not exist.
  if (!batch_->start(instruments_list, kind)) return;
  SetBatchLook(true);
  batch_timer_->start();
}

// One step of the batch: start what can be started, collect what is done, and put the buttons back
// once nothing runs. Besides the timer, the forced stop and closeEvent call it directly, so it
// must cope with a batch that has already ended.
void Tform_devices::BatchTick() {
  if (!batch_) return;
  batch_->schedule_tick();
  batch_->collect_tick();
  if (!batch_->running()) {
    batch_timer_->stop();
    SetBatchLook(false);
  }
}

// Switches the commands between idle and running. Exit and talk are not in the list and stay
// usable. The forced stop is disabled both ways; only an ordinary stop enables it. Pop-up entries
// and the serial button follow through enabledChanged.
void Tform_devices::SetBatchLook(bool running) {
  for (QAction* a : {act_new_device, act_remove_device, act_clone_device, act_configure_device, act_test_device,
                     act_connect_device, act_change_mode, act_change_mode_fnvt, act_all_check_connection, act_search,
                     act_drbf_setup, act_fill_serial, act_drbf_test, act_explore})
    a->setEnabled(!running);
  act_stop_all_check_connection->setEnabled(running);
  act_stop_all_check_connection_force->setEnabled(false);
  batch_button->setDefaultAction(running ? act_stop_all_check_connection : act_all_check_connection);
}

void Tform_devices::ChangeMode(const std::function<void()>& mode_action) {
  // Copied before the list is hidden, so the main window comes up in the same place and size;
  // DockToMainForm does the reverse.
  if (main_.window) main_.window->setGeometry(geometry());
  if (mode_action) mode_action();
  // The list goes first, then the main window comes up in its place on top
  // and is given the input: an X server without a window manager gives a
  // newly shown window neither, and the input would stay with the list
  // that is gone.
  hide();
  if (main_.window) {
    main_.window->show();
    main_.window->raise();
    main_.window->activateWindow();
  }
}

void Tform_devices::closeEvent(QCloseEvent* event) {
  const int32_t params[2] = {sort_direction, sort_column};
  SaveFormParams(this, params, 2);
  // The batch is stopped before the main window is asked to close, so it has ended even if that
  // window then refuses and the list stays open.
  if (batch_) {
    batch_->kill();
    BatchTick();
  }
  if (main_.window) {
    main_.window->setGeometry(geometry());
    // The main window may refuse (a connection is busy): the list stays.
    if (!main_.window->close()) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

bool Tform_devices::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_devices && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter acts like a double click. Returning true keeps the list from handling the key as
      // well.
      act_connect_deviceExecute();
      return true;
    }
  }
  // With the focus in the list, the wheel moves the current row instead of scrolling; without it,
  // the event goes on to the usual handling.
  if (watched == list_devices->viewport() && event->type() == QEvent::Wheel && list_devices->hasFocus()) {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int count = list_devices->topLevelItemCount();
    if (count > 0) {
      QTreeWidgetItem* current = list_devices->currentItem();
      int row = current ? list_devices->indexOfTopLevelItem(current) : -1;
      // One row per event, however large the delta, and a delta of 0 counts as down. In a list of
      // 10 rows, down from row 9 stays at 9; with no current row (-1) both directions lead to row
      // 0.
      row = delta <= 0 ? std::min(row + 1, count - 1) : std::max(row - 1, 0);
      list_devices->setCurrentItem(list_devices->topLevelItem(row));
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void instruments::RunKubLoader() {
  // The returned value holds a text only when the start failed, so a successful start shows
  // nothing.
  if (const auto failure = instruments::StartKubLoader(ProgramFolder))
    foundation::MessageBoxText(*failure, MB_OK | MB_ICONERROR);
}
