/*
 * Lists the devices found on a line and lets the operator test, readdress, set up, number or flash
 * them. Rows mirror CurrentRufSearchList: each row stores its device's address and search pass,
 * and RowRecord finds the record from these, so sorting the rows does no harm. Handlers that need
 * the line check the connection first, and several switch the controller's polling off around
 * their work. The connection, the lists and the key state are shared globals. The functions at the
 * end fill the list and open the window, which saves it on closing.
 */
#include "lines/ui/search_form.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "devkit/device_write.h"
#include "devkit/line_commands.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/list_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "foundation/ui/text_view_form.h"
#include "controllers/firmware_files.h"
#include "controllers/ui/firmware_raw_form.h"
#include "foundation/ui/modal_runner.h"
#include "lines/device_memory_actions.h"
#include "lines/device_upload.h"
#include "lines/found_device_view.h"
#include "lines/line_test_conventions.h"
#include "lines/memory_cells.h"
#include "lines/adapter_instruments.h"
#include "lines/ui/adapter_instrument_menu.h"
#include "lines/ui/all_test_form.h"
#include "lines/ui/block_windows.h"
#include "lines/ui/line_block_form.h"
#include "devkit/ui/family_kit.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "services/progress_seam.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/found_device_list.h"
#include "site/legend_list.h"
#include "site/site_list.h"
#include "foundation/ui/keyboard_state.h"

namespace {

// The arrays below, the list's header and the saved parameters all follow this number; a
// static_assert in the constructor ties it to kSearchWindowParams.
constexpr int kColumns = 8;
// The design widths; 0 keeps the list view's default.
constexpr int kDesignWidths[kColumns] = {0, 0, 0, 0, 80, 80, 250, 90};
// Marked columns are sorted by their leading number, the others as text. As text, "10" would come
// before "9".
constexpr bool kNumberColumn[kColumns] = {true, true, false, true, true, false, false, false};
constexpr const char* kCsvName = "find.csv";

DEVKIT_WRITE_ACTION(kLinePollPause, "lines", "search_poll_pause", "Поиск: N устройств",
                    "Тест..., Адрес..., Настройка... (опрос линии ФНВ выключен на время работы с устройством)");

// The controller's own line poll switched off (on false) around the work with
// a found device, and on again after it when it was on: the poll byte is
// read just before and only its poll bit changes. Gives the state before
// (1 on; 0 off, or not read, when nothing was written).
int32_t SwitchLinePolling(TZVDConnection* connection, bool on) {
  return devkit::SendWrite(kLinePollPause, [&] { return connection->SetPolling(on); });
}

// +1 or -1; negated after every sort, so the first sort is descending.
int NextSortDirection = -1;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The address is read from the item's data and not from the cell text, so it does not depend on
// how the cell is written.
uint8_t RowAddress(const QTreeWidgetItem* item) { return static_cast<uint8_t>(item->data(0, Qt::UserRole).toInt()); }

// The record a row stands for, by its address and its search pass: a device
// that both searches found has a row and a record for each pass. -1 when
// the list has none.
int32_t RowRecord(const QTreeWidgetItem* item) {
  return site::FindFoundDevice(*CurrentRufSearchList, RowAddress(item),
                               static_cast<uint8_t>(item->data(1, Qt::UserRole).toInt()));
}

}  // namespace

TSearchForm::TSearchForm(QWidget* owner, bool by_table, int site_index)
    : QMainWindow(owner, Qt::Window), by_table_(by_table), site_index_(site_index) {
  setObjectName("SearchForm");
  // The window frees itself when closed, so whoever makes it with new must not use the pointer
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 420);

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setRootIsDecorated(false);
  ListView->setColumnCount(kColumns);
  ListView->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Адрес"), QString::fromUtf8("CRC"),
                             QString::fromUtf8("ID"), QString::fromUtf8("Версия прошивки"), QString::fromUtf8("Тип"),
                             QString::fromUtf8("Примечание"), QString::fromUtf8("SN")});
  // The columns with no width of their own start as wide as their heads;
  // the devices listed widen any column whose text needs more.
  for (int c = 0; c < kColumns; ++c)
    if (kDesignWidths[c] > 0)
      ListView->setColumnWidth(c, kDesignWidths[c]);
    else
      ListView->resizeColumnToContents(c);
  foundation::KeepColumnsFitted(ListView);
  ListView->header()->setSectionsClickable(true);
  ListView->header()->setSortIndicatorShown(false);
  connect(ListView->header(), &QHeaderView::sectionClicked, this, [this](int column) { ListViewColumnClick(column); });
  // Both are watched because wheel events arrive at the viewport and key events at the list
  // itself.
  ListView->viewport()->installEventFilter(this);
  ListView->installEventFilter(this);
  setCentralWidget(ListView);

  auto* tool_bar = addToolBar(QString::fromUtf8("Действия"));
  tool_bar->setObjectName("ToolBar");
  tool_bar->setMovable(false);
  auto tool_action = [this, tool_bar](const char* name, const char* caption, void (TSearchForm::*handler)()) {
    QAction* action = tool_bar->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  aTest = tool_action("aTest", "Тест...", &TSearchForm::aTestExecute);
  // Activating a row, by Enter for example, does the same as the test button.
  connect(ListView, &QTreeWidget::itemActivated, this, [this] { aTestExecute(); });
  aManualTest = tool_action("aManualTest", "Ручной...", &TSearchForm::aManualTestExecute);
  aAddr = tool_action("aAddr", "Адрес...", &TSearchForm::aAddrExecute);
  aSetup = tool_action("aSetup", "Настройка...", &TSearchForm::aSetupExecute);
  aCreate = tool_action("aCreate", "Создать", &TSearchForm::aCreateExecute);
  aFirmware = tool_action("aFirmware", "Прошить...", &TSearchForm::aFirmwareExecute);
  aSound = tool_action("aSound", "Звук...", &TSearchForm::aSoundExecute);
  aDevices = tool_action("aDevices", "Приборы", &TSearchForm::aDevicesExecute);
  aScaner = tool_action("aScaner", "Сканер....", &TSearchForm::aScanerExecute);
  DevicesMenu = lines::BuildAdapterInstrumentMenu(this);

  // From here on the actions belong to the context menu only, so they are made without a place on
  // the tool bar.
  aCopyToClipboard = new QAction(QString::fromUtf8("Копировать в буфер обмена"), this);
  aCopyToClipboard->setObjectName("aCopyToClipboard");
  connect(aCopyToClipboard, &QAction::triggered, this, [this] { CopyToClipboard(); });
  auto menu_action = [this](const char* name, const char* caption, void (TSearchForm::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  pmSerNum = menu_action("pmSerNum", "Показать серийные номера", &TSearchForm::pmSerNumClick);
  pmWriteSerNum = menu_action("pmWriteSerNum", "Записать серийный номер ...", &TSearchForm::pmWriteSerNumClick);
  pmClearGpn2 = menu_action("pmClearGpn2", "Обнулить каналы ГПН-2", &TSearchForm::pmClearGpn2Click);
  pmFictiveAdr =
      menu_action("pmFictiveAdr", "Адрес доп. блока при перепрошивке ЛБН", &TSearchForm::pmFictiveAdrClick);
  pmSpeak = menu_action("pmSpeak", "Разговор...", &TSearchForm::pmSpeakClick);
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(aCopyToClipboard);
    menu.addSeparator();
    menu.addActions({pmSerNum, pmWriteSerNum, pmClearGpn2, pmFictiveAdr});
    menu.addSeparator();
    menu.addAction(pmSpeak);
    // The point of the request is in the viewport's coordinates, so it is the viewport that
    // converts it to the screen.
    menu.exec(ListView->viewport()->mapToGlobal(at));
  });

  const int found = CurrentRufSearchList ? CurrentRufSearchList->count() : 0;
  setWindowTitle(Utf8(lines::SearchCaption(found, by_table_, CurrentZvdList ? CurrentZvdList->count() : 0)));
  FillList();

  static_assert(lines::kSearchWindowParams == kColumns + 1);
  // The first eight values are the column widths, and the last, params[8], is the remembered
  // address. The destructor saves them in the same order.
  int32_t params[kColumns + 1] = {};
  LoadFormParams(this, params, kColumns + 1, lines::kSearchWindowParamRanges);
  // Widths of 4 or less are ignored, so the zeros of a first run do not fold the columns away.
  for (int c = 0; c < kColumns; ++c)
    if (params[c] > 4) ListView->setColumnWidth(c, params[c]);
  remembered_address_ = params[kColumns];
  // The command line comes after the saved value and so overrides it: "-adr12" makes 12 the
  // remembered address. "-connect" is accepted in any letter case and opens the test at the first
  // show.
  for (const QString& argument : QCoreApplication::arguments()) {
    if (argument.startsWith("-adr")) remembered_address_ = argument.mid(4).toInt();
    if (argument.startsWith("-connect", Qt::CaseInsensitive)) test_at_first_show = true;
  }

  // Without a connection the whole tool bar is disabled. The context menu's actions are left
  // alone; those that need the controller check for it when they run.
  for (QAction* action : tool_bar->actions()) action->setEnabled(CurrentConnection != nullptr);

  // A window still open when the program quits keeps its list too.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { KeepListOnce(true); });
}

// Runs when the window is deleted on closing, so the widths and the address last tested are ready
// for the next window.
TSearchForm::~TSearchForm() {
  int32_t params[kColumns + 1] = {};
  for (int c = 0; c < kColumns; ++c) params[c] = ListView->columnWidth(c);
  params[kColumns] = remembered_address_;
  SaveFormParams(this, params, kColumns + 1);
}

std::string TSearchForm::CsvPath() const { return GetObjectFilePath(site_index_, kCsvName); }

// position is the number the row shows, and record is the index in the list. They are separate
// because a sorted row that is refilled keeps its number while its record is looked up anew.
void TSearchForm::FillItem(QTreeWidgetItem* item, int position, int record) {
  const SRufDevice& device = (*CurrentRufSearchList)[record];
  // These two values are the row's key for RowRecord: column 0 carries the address and column 1
  // the search pass.
  item->setData(0, Qt::UserRole, device.address);
  item->setData(1, Qt::UserRole, device.search_mode);
  item->setText(0, Utf8(lines::TableMarkText(position, device, by_table_, CurrentZvdList)));
  item->setText(1, QString::number(device.address));
  item->setText(2, device.search_mode == 1 ? QString::fromUtf8("Да") : QString());
  item->setText(3, Utf8(lines::IdCellText(device)));
  item->setText(4, Utf8(lines::VersionCellText(device)));
  item->setText(5, Utf8(GetDeviceKindName(device)));
  item->setText(6, Utf8(GetDeviceModelName(device)));
  item->setText(7, Utf8(FormatSerialNumber(device.serial)));
}

void TSearchForm::FillList() {
  // Drawing is held back while the rows are rebuilt and the columns widened, and the list is then
  // drawn once.
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  const int count = CurrentRufSearchList ? CurrentRufSearchList->count() : 0;
  // Rows come in the order of the list, so refilling drops any sorting the operator had made.
  for (int i = 0; i < count; ++i) FillItem(new QTreeWidgetItem(ListView), i, i);
  // A column narrower than its head or its longest text (a kind or model
  // name) widens to it; the design widths and the operator's own stay where
  // they are wide enough.
  const QAbstractItemView* view = ListView;
  for (int c = 0; c < kColumns; ++c)
    ListView->setColumnWidth(c, std::max({ListView->columnWidth(c), view->sizeHintForColumn(c),
                                          ListView->header()->sectionSizeHint(c)}));
  ListView->setUpdatesEnabled(true);
}

// Lines are written in the order of the rows, so a sorted view is also the order of the saved
// file. With no search list there is nothing to save, and this counts as success.
bool TSearchForm::SaveToCsv(int* error) {
  if (!CurrentRufSearchList) return true;
  std::string bytes;
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    const int32_t record = RowRecord(ListView->topLevelItem(row));
    // A row whose record is gone from the list is left out of the file.
    if (record < 0) continue;
    bytes += (*CurrentRufSearchList)[record].FormatLine() + "\r\n";
  }
  return lines::SaveFoundDeviceFile(CsvPath(), bytes, error);
}

void TSearchForm::KeepListOnce(bool quitting) {
  if (list_kept_) return;
  // Set before the attempt, so a failed save is neither tried nor reported twice when closing is
  // followed by the program's quit.
  list_kept_ = true;
  int error = 0;
  if (SaveToCsv(&error)) return;
  const std::string path = CsvPath();
  if (quitting) {
    // At quit the error goes to the log, because a message box would hold up the program's exit.
    WriteLog("Ошибка записи файла \"%s\": %s", path.c_str(), std::strerror(error));
  } else {
    ShowErrorMessage("Ошибка записи файла \"%s\": %s", path.c_str(), std::strerror(error));
  }
}

bool TSearchForm::LoadFromCsv() {
  // The rows are cleared before the load, so after a failed load the window shows none instead of
  // the previous list's.
  ListView->clear();
  std::string reason;
  if (!lines::LoadFoundDeviceFile(CsvPath(), CurrentRufSearchList, &reason)) {
    ShowErrorMessage("Ошибка чтения файла \"%s\": %s", CsvPath().c_str(), reason.c_str());
    return false;
  }
  // The constructor made its caption from the list as it was before the load, so the caption is
  // made again with the new count.
  setWindowTitle(Utf8(lines::SearchCaption(CurrentRufSearchList->count(), false, 0)));
  FillList();
  return true;
}

bool TSearchForm::CheckConnected() {
  if (CurrentConnection) return true;
  ShowErrorMessage("Нет подключения !");
  return false;
}

int TSearchForm::SortDirection() { return NextSortDirection; }

void TSearchForm::ListViewColumnClick(int column) {
  if (column < 0 || column >= kColumns) return;
  // The items are taken out of the widget, sorted as pointers and added back; in between, the
  // vector holds the only pointers to them.
  std::vector<QTreeWidgetItem*> items;
  while (ListView->topLevelItemCount() > 0) items.push_back(ListView->takeTopLevelItem(0));
  const int direction = NextSortDirection;
  // The sort is stable, so rows equal in this column keep their earlier order: sorting by address
  // and then by type leaves each type's rows in address order.
  std::stable_sort(items.begin(), items.end(), [column, direction](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    int result;
    if (kNumberColumn[column]) {
      const int32_t x = lines::LeadingNumber(a->text(column).toStdString());
      const int32_t y = lines::LeadingNumber(b->text(column).toStdString());
      result = x < y ? -1 : x > y ? 1 : 0;
    } else {
      result = QString::localeAwareCompare(a->text(column), b->text(column));
    }
    // With direction -1, numbers 3 and 7 compare as -1 * -1 = 1, so 3 does not come first and the
    // order is descending. With direction 1 the same pair gives -1 and 3 leads.
    return result * direction < 0;
  });
  for (QTreeWidgetItem* item : items) ListView->addTopLevelItem(item);
  // There is one direction for all columns and windows, so a click on another column also reverses
  // it.
  NextSortDirection = -NextSortDirection;
}

namespace {
// A line address as the operator types it: one number of 0..255. Anything
// else is refused with the range (a larger number is not cut to its low
// byte, which would readdress the device to an address nobody typed).
bool ReadAddressText(const std::string& text, uint8_t* address) {
  // No value comes back for text that is not a whole number from 0 to 255, and *address is then
  // left unchanged.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, 255);
  if (!value) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, 0, 255).c_str());
    return false;
  }
  *address = static_cast<uint8_t>(*value);
  return true;
}

// True when anything answers at `address`: command 255, then command 2.
bool AddressAnswers(TZVDConnection* connection, uint8_t address, int32_t attempts_255, int32_t attempts_2) {
  // The replies are not looked at; only whether an exchange succeeded counts. The second command
  // is sent only when the first got no answer.
  uint8_t a1 = 0, a2 = 0;
  return connection->LineExchange(address, 0, devkit::line_command::kReadId, 0, &a1, &a2, attempts_255, 1) ||
         connection->LineExchange(address, 0, devkit::line_command::kPing, 0, &a1, &a2, attempts_2, 1);
}
}  // namespace

void TSearchForm::aAddrExecute() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = ListView->currentItem();
  if (!item) {
    ShowErrorMessage("Выделите датчик !");
    return;
  }
  const auto old_address = static_cast<uint8_t>(item->data(0, Qt::UserRole).toInt());
  // A device at address 0 is not readdressed, and the action ends without a message.
  if (old_address == 0) return;
  SRufDevice device;
  if (!CurrentRufSearchList->FindByAddress(old_address, &device)) {
    ShowErrorMessage("Список поиска пуст !");
    return;
  }
  if (CurrentRufSearchList->count() >= 255) {
    ShowErrorMessage("Свободных адресов нет !");
    return;
  }
  DialogRequest request;
  request.kind = "input";
  request.caption = "Установить новый адрес";
  // The lowest free address is only a suggestion; the number typed is still tried on the line
  // before anything is written.
  request.value = std::to_string(lines::LowestFreeAddress(*CurrentRufSearchList));
  request.max_length = 3;
  request.digits_only = true;
  const DialogAnswer answer = foundation::RunDialog(request);
  uint8_t new_address = 0;
  if (answer.button != IDOK || !ReadAddressText(answer.value, &new_address)) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  RetryQuestionOff quiet;
  TZVDConnection* connection = CurrentConnection;
  connection->BeginUse();
  const int32_t polling_was_on = SwitchLinePolling(connection, false);
  // The new address is asked first: if a device answers there, two devices would end up sharing
  // it, so nothing is sent to the old one.
  if (AddressAnswers(connection, new_address, 10, 10)) {
    ShowErrorMessage("Выбранный адрес %u занят !", static_cast<unsigned>(new_address));
  } else {
    uint8_t a1 = 0, a2 = 0;
    // A device of kind 2 gets command 8 before the address command, and other kinds get command 6.
    const uint8_t command = device.kind == 2 ? 8 : 6;
    // The results of both exchanges are ignored. Success is judged by whether the device answers
    // at its new address, which is given more attempts than the first check: 40 and 20 instead of
    // 10 and 10.
    connection->LineExchange(old_address, new_address, command, 0, &a1, &a2, 20, 1);
    connection->LineExchange(old_address, new_address, devkit::line_command::kSetAddress, 0, &a1, &a2, 20, 1);
    if (AddressAnswers(connection, new_address, 40, 20)) {
      for (int i = 0; i < CurrentRufSearchList->count(); ++i)
        if ((*CurrentRufSearchList)[i].address == old_address) (*CurrentRufSearchList)[i].address = new_address;
      // Every row of the device (one per search pass) moves with it.
      for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem* moved = ListView->topLevelItem(row);
        if (RowAddress(moved) != old_address) continue;
        // The row's key must change before the lookup: the records already carry the new address,
        // so the old key would find nothing.
        moved->setData(0, Qt::UserRole, new_address);
        const int32_t record = RowRecord(moved);
        // The number already shown is read back and passed on, so a row keeps it in a sorted list.
        if (record >= 0) FillItem(moved, lines::LeadingNumber(moved->text(0).toStdString()), record);
      }
    }
  }
  // Reached whether the address was taken, changed or refused, and before EndUse, so the
  // controller's polling comes back in each case if it was on before.
  if (polling_was_on) SwitchLinePolling(connection, true);
  connection->EndUse();
  quiet.Release();
  QApplication::restoreOverrideCursor();
}

void TSearchForm::aTestExecute() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = nullptr;
  SRufDevice device;
  if (!FocusedDevice(&item, &device)) return;
  TZVDConnection* connection = CurrentConnection;
  const bool hold_poll = connection->IsClassicFnv();
  int32_t polling_was_on = 0;
  // The connection is held only for the moment of switching and released before the test window
  // opens. If it cannot be taken, polling_was_on stays 0 and nothing is switched back later.
  if (hold_poll && connection->BeginUse()) {
    polling_was_on = SwitchLinePolling(connection, false);
    connection->EndUse();
  }
  // Kept by the destructor, so the next window opens on this device's row.
  remembered_address_ = device.address;
  // A device without a test window of its own gets the general one, set to its address.
  if (!lines::OpenBlockTestWindow(this, site_index_, device)) lines::ShowAllTestForm(this, device.address);
  if (hold_poll && polling_was_on && connection->BeginUse()) {
    SwitchLinePolling(connection, true);
    connection->EndUse();
  }
}

void TSearchForm::aSetupExecute() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = nullptr;
  SRufDevice device;
  if (!FocusedDevice(&item, &device)) return;
  // A block of another family opens the window that family registered,
  // which holds the connection itself for as long as it is open.
  if (const devkit::LineBlockOpener* open = devkit::FindLineBlockWindow(device.kind, devkit::LineBlockCommand::kSetup)) {
    remembered_address_ = device.address;
    (*open)(this, site_index_, device.address);
    return;
  }
  TZVDConnection* connection = CurrentConnection;
  // Unlike the test, the set-up keeps the connection in use while its window is open. If it cannot
  // be taken the window still opens, but polling is left alone and EndUse is not called.
  const bool used = connection->BeginUse();
  const int32_t polling_was_on = used ? SwitchLinePolling(connection, false) : 0;
  lines::OpenBlockSetupWindow(this, site_index_, device);
  if (used && polling_was_on) SwitchLinePolling(connection, true);
  if (used) connection->EndUse();
}

void TSearchForm::aManualTestExecute() {
  if (!CheckConnected()) return;
  // No row has to be selected here: with none, the window opens at address 255.
  QTreeWidgetItem* item = ListView->currentItem();
  lines::ShowAllTestForm(this, item ? static_cast<uint8_t>(item->data(0, Qt::UserRole).toInt()) : 255);
}

void TSearchForm::aScanerExecute() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = nullptr;
  SRufDevice device;
  if (!FocusedDevice(&item, &device)) return;
  lines::OpenLineTool(this, devkit::LineTool::kScanner, site_index_, device.address);
}

void TSearchForm::pmSpeakClick() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = nullptr;
  SRufDevice device;
  if (!FocusedDevice(&item, &device)) return;
  // Checked after the device and before the window, since only some kinds of connection carry
  // speech.
  if (!link_layer::CarriesTalk(CurrentConnection->kind())) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Разговор возможен при работе через ФНВ-М или ФНВ-МЕ", MB_OK);
    return;
  }
  lines::OpenLineTool(this, devkit::LineTool::kTalk, site_index_, device.address);
}

// The menu opens ten pixels below the pointer.
void TSearchForm::aDevicesExecute() { DevicesMenu->popup(QCursor::pos() + QPoint(0, 10)); }

// Gives the current row and a copy of its record, so a caller's device stays intact if the list
// changes while a window is open. The item is written even on failure, the record only on success.
bool TSearchForm::FocusedDevice(QTreeWidgetItem** item, SRufDevice* device) {
  *item = ListView->currentItem();
  if (!*item) {
    ShowErrorMessage("Выделите датчик !");
    return false;
  }
  const int32_t record = RowRecord(*item);
  if (record < 0) {
    ShowErrorMessage("Список поиска пуст !");
    return false;
  }
  *device = (*CurrentRufSearchList)[record];
  return true;
}

bool TSearchForm::FocusedDevice(SRufDevice* device) {
  QTreeWidgetItem* item = nullptr;
  return FocusedDevice(&item, device);
}

// Like FocusedDevice, but it accepts only a record of the adapter kind and answers with
// information messages instead of errors. *device is written only on success.
bool TSearchForm::SelectedDrbf(SRufDevice* device) {
  QTreeWidgetItem* item = ListView->currentItem();
  if (!item) {
    ShowInfoMessage("Выделите датчик !");
    return false;
  }
  const int32_t record = RowRecord(item);
  if (record < 0) {
    ShowInfoMessage("Список поиска пуст !");
    return false;
  }
  if ((*CurrentRufSearchList)[record].kind != lines::kAdapterKind) {
    ShowInfoMessage("Выберите ДРБФ !");
    return false;
  }
  *device = (*CurrentRufSearchList)[record];
  return true;
}

// Ctrl and Shift must both be down. ShiftState is refreshed from the key events this window and
// its list receive.
bool TSearchForm::OverrideHeld() { return (ShiftState & kCtrlBit) && (ShiftState & kShiftBit); }

// Addresses come in the order of the rows on screen, so after a sort another device may be the
// first.
std::vector<uint8_t> TSearchForm::SelectedAddresses() const {
  std::vector<uint8_t> addresses;
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    // A device found by both searches has two rows; it is handled once.
    if (item->isSelected() && std::find(addresses.begin(), addresses.end(), RowAddress(item)) == addresses.end())
      addresses.push_back(RowAddress(item));
  }
  return addresses;
}

void TSearchForm::pmSerNumClick() {
  if (!CheckConnected()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ListView->headerItem()->setText(7, QString::fromUtf8("SN"));
  TZVDConnection* connection = CurrentConnection;
  connection->BeginUse();
  // The numbers go into the records of the list, and FillList then brings them to the rows.
  lines::ReadAllSerialNumbers(*connection, *CurrentRufSearchList);
  connection->EndUse();
  FillList();
  QApplication::restoreOverrideCursor();
}

void TSearchForm::pmWriteSerNumClick() {
  if (!CheckConnected()) return;
  QTreeWidgetItem* item = nullptr;
  SRufDevice device;
  if (!FocusedDevice(&item, &device)) return;
  const char* const kAlreadySet = "Серийный номер уже задан...";
  // First of two checks: the number in the list is tested here and the one in the device's memory
  // below. Holding Ctrl and Shift passes both.
  if (lines::IsValidSerialNumber(device.serial) && !OverrideHeld()) {
    ShowErrorMessage("%s", kAlreadySet);
    return;
  }
  const int memory_address = GetSerialNumberAddress(device);
  // An address of 0 stands for a device with no place for a serial number; the action ends without
  // a message.
  if (memory_address == 0) return;
  TZVDConnection* connection = CurrentConnection;
  uint8_t in_device[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const char* const kWriteFailed = "Не удалось записать серийный номер...";
  connection->BeginUse();
  const lines::EepromSerial in_memory = lines::CheckEepromSerial(*connection, device.address, memory_address, in_device);
  // Released before the operator is asked for the number, so the connection is not held while the
  // dialog is open. It is taken again for the write.
  connection->EndUse();
  // A device whose memory did not come back may hold a number already:
  // nothing is written over what was not read.
  if (in_memory == lines::EepromSerial::kReadFailed) {
    ShowErrorMessage("%s", kWriteFailed);
    return;
  }
  if (in_memory == lines::EepromSerial::kValid && !OverrideHeld()) {
    ShowErrorMessage("%s", kAlreadySet);
    return;
  }
  std::string number;
  if (!lines::AskSerialNumberText(&number)) return;
  uint8_t serial[4];
  ParseSerialNumber(serial, number.c_str());
  // The typed number must pass the same test as one read from a device, so a number that would
  // later count as missing is not written.
  if (!lines::IsValidSerialNumber(serial)) {
    ShowErrorMessage("Ошибка в серийном номере...");
    return;
  }
  connection->BeginUse();
  const lines::CellsWrite written = lines::WriteEepromSerial(*connection, device.address, memory_address, serial);
  // The connection is released before the message, and the list keeps its old number, since the
  // write was not confirmed.
  if (written != lines::CellsWrite::kWritten) {
    connection->EndUse();
    ShowErrorMessage("%s", lines::SerialNotWrittenText(written).c_str());
    return;
  }
  // A device found by both searches has two records, and each gets the new number.
  for (int i = 0; i < CurrentRufSearchList->count(); ++i)
    if ((*CurrentRufSearchList)[i].address == device.address)
      std::memcpy((*CurrentRufSearchList)[i].serial, serial, sizeof serial);
  connection->EndUse();
  FillList();
}

void TSearchForm::pmClearGpn2Click() {
  if (!CheckConnected()) return;
  const std::vector<uint8_t> addresses = SelectedAddresses();
  if (addresses.empty()) {
    ShowErrorMessage("Выделите датчик !");
    return;
  }
  // Two questions in a row guard the counters; a "no" to the first ends the action without the
  // second.
  if (foundation::MessageBoxText("Очистить счётные каналы ГПН-2? Вы уверены ?", MB_YESNO | MB_ICONQUESTION) != IDYES ||
      foundation::MessageBoxText("Счётные каналы будут обнулены? Вы уверены ?", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  std::string report;
  // On false no report window is opened.
  if (!lines::ClearGpn2Channels(*CurrentConnection, *CurrentRufSearchList, addresses, &report)) return;
  auto* viewer = new TTextViewForm(this, "Отчет об обнулении ГПН-2", report, false);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
}

// Needs no connection: the number is only kept in this window and handed to the next firmware
// upload.
void TSearchForm::pmFictiveAdrClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Задайте адрес доп. блока 0...255";
  request.text = "Введите адрес";
  request.value = std::to_string(extra_block_);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const std::optional<int64_t> address = foundation::ReadFieldInteger(answer.value, 0, 255);
  if (!address) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(answer.value, 0, 255).c_str());
    // A refused number leaves the earlier one in force.
    return;
  }
  extra_block_ = static_cast<uint8_t>(*address);
}

// Refills only the rows of the given addresses, in place, so the sorting, the selection and the
// row numbers stay. FillList would rebuild them all.
void TSearchForm::RefillRows(const std::vector<uint8_t>& addresses) {
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (std::find(addresses.begin(), addresses.end(), RowAddress(item)) == addresses.end()) continue;
    const int32_t record = RowRecord(item);
    if (record >= 0) FillItem(item, lines::LeadingNumber(item->text(0).toStdString()), record);
  }
}

void TSearchForm::ShowUploadReport() {
  // The report is read from the data folder's file at this moment, so this must be called after
  // the upload has finished.
  auto* viewer = new TTextViewForm(this, "Отчет о прошивке устройств", lines::DataFolderFile("procha.txt"), false);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
}

void TSearchForm::aFirmwareExecute() {
  if (!CheckConnected()) return;
  const std::vector<uint8_t> addresses = SelectedAddresses();
  if (addresses.empty()) {
    ShowErrorMessage("Не выделено ни одного устройства для прошивки !");
    return;
  }
  // The first selected device stands for all of them: the refusals below and the choice of
  // firmware file go by its record.
  SRufDevice first;
  if (!CurrentRufSearchList->FindByAddress(addresses.front(), &first)) {
    ShowErrorMessage("Список поиска пуст !");
    return;
  }
  // Must be tested before the controllers' check below, which also matches id 9 and would give the
  // wrong message.
  if (first.id == 9 && first.sub_variant1 == 0 && first.sub_variant2 == 5) {
    DialogRequest request;
    request.caption = "ФНВ-М через USB";
    request.text = "USB-RF модуль следует перепрограммировать как ТДВ-Э";
    foundation::RunDialog(request);
    return;
  }
  // The line's main controllers are updated by the controller commands, one
  // at a time.
  if (first.kind == 48 || first.id == 7 || first.id == 8 || first.id == 9) {
    if (addresses.size() > 1) {
      ShowInfoMessage(first.kind == 48 ? "Для прошивки ФНВ-МЕ3 выберите его отдельно !"
                                       : "Для прошивки ФНВ выберите его отдельно !");
    } else {
      // The controllers' own loader protocol is not known to the program.
      ShowInfoMessage("%s", "Обновление прошивки контроллера не поддерживается: протокол загрузчика контроллера программе не известен.");
    }
    return;
  }
  std::vector<uint8_t> image(lines::kFirmwareImageRoom);
  uint32_t length = lines::kFirmwareImageRoom;
  std::string path;
  if (!SelectFirmwareFile(first.id, path, image.data(), length, false)) return;
  // Only the part after the last slash is parsed for the id and version: "a/b.bin" gives "b.bin",
  // and a path with no slash is taken whole.
  const size_t slash = path.rfind('/');
  int32_t file_id = 0, file_version = -1;
  if (!ParseFirmwareFileName(slash == std::string::npos ? path : path.substr(slash + 1), file_id, file_version)) {
    ShowErrorMessage("Неверное имя файла прошивки !");
    return;
  }
  std::vector<uint8_t> changed;
  // The image is cut to the shorter of the reported length and the buffer, so the span cannot run
  // past the bytes that exist. On false neither the rows nor the report are touched.
  if (!lines::UploadFirmware(*CurrentConnection, *CurrentRufSearchList, addresses, path, file_id, file_version,
                             std::span<const uint8_t>(image).first(std::min<size_t>(length, image.size())),
                             extra_block_, &changed))
    return;
  // Only the devices the upload lists as changed are shown again.
  RefillRows(changed);
  ShowUploadReport();
}

void TSearchForm::aSoundExecute() {
  if (!CheckConnected()) return;
  const std::vector<uint8_t> addresses = SelectedAddresses();
  if (addresses.empty()) {
    ShowErrorMessage("Не выделено ни одного устройства для прошивки !");
    return;
  }
  // The limit depends on the devices selected, so it is worked out before the file is chosen and
  // used both for the warning and for the image.
  const uint32_t limit = lines::RawImageLimit(*CurrentRufSearchList, addresses);
  lines::RawUpload upload;
  {
    // The inner block destroys the dialog as soon as its answers are copied, before the file is
    // read and sent.
    TFormFirmwareRaw form(this);
    if (foundation::ExecModal(form) != QDialog::Accepted) return;
    upload.path = form.FileName();
    upload.firmware_address = form.UseAddress();
    upload.start = form.Address();
    upload.verify = form.Mode() == TFormFirmwareRaw::kModeVerify;
    upload.add_length = form.AddLength();
  }
  std::vector<uint8_t> file;
  if (!controllers::ReadFirmwareFileBytes(upload.path, file)) {
    ShowErrorMessage("Не получилось открыть файл прошивки!");
    return;
  }
  // The size is rounded up to whole groups of 8 bytes before it is compared. With a limit of
  // 16384, 16376 bytes pass without a question, while 16377 become 16384 and the operator is
  // asked.
  if ((file.size() + 7) / 8 * 8 >= limit) {
    DialogRequest request;
    request.caption = "Прошивка RAW";
    request.text = limit > 16384 ? "Звуковой файл будет записан не полностью, так как его длина превышает 32 Кб. Продолжить?"
                                 : "Звуковой файл будет записан не полностью, так как его длина превышает 16 Кб. Продолжить?";
    request.flags = MB_YESNO | MB_ICONQUESTION;
    if (foundation::RunDialog(request).button != IDYES) return;
  }
  if (lines::UploadRawImage(*CurrentConnection, addresses, upload, lines::RawImage(file, limit, upload.add_length)))
    ShowUploadReport();
}

void TSearchForm::aCreateExecute() {
  // An index outside the site list gives an empty name instead of reading past the records.
  const std::string name = site_index_ >= 0 && site_index_ < SiteCount ? SiteRecords[site_index_].Name : "";
  char text[512];
  std::snprintf(text, sizeof text,
                "Текущая таблица конфигурации объекта \"%s\" и все назначенные каналы GorKev будет утеряны, продолжить ?",
                name.c_str());
  if (foundation::MessageBoxText(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  ClearObjectTables();
  // The tables in memory are already cleared at this point. If the new one cannot be made, the
  // action ends before the save, so object.cfg is not written.
  if (!CurrentRufSearchList->MakeTable(CurrentZvdList)) return;
  const std::string path = GetObjectFilePath(site_index_, "object.cfg");
  // SaveUserFile decides the path that is really written and passes it to the callback, so the
  // callback must use p and not path.
  const services::FileSave saved = services::SaveUserFile(path, [](const std::string& p) {
    return WriteObjectCfg(p, *CurrentZvdList, *CurrentChannelList, CurrentLegendList);
  });
  if (saved.ok)
    ShowInfoMessage("ОК");
  else
    ShowErrorMessage("Ошибка сохранения файла конфигурации !\n%s", saved.reason.c_str());
}

// Takes all rows in their present order, whether selected or not, with the column headings.
void TSearchForm::CopyToClipboard() {
  std::vector<std::string> captions;
  for (int c = 0; c < kColumns; ++c) captions.push_back(ListView->headerItem()->text(c).toStdString());
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < ListView->topLevelItemCount(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < kColumns; ++c) cells.push_back(ListView->topLevelItem(r)->text(c).toStdString());
    rows.push_back(std::move(cells));
  }
  QApplication::clipboard()->setText(Utf8(foundation::ListTableText(captions, rows, 1)));
}

void TSearchForm::keyPressEvent(QKeyEvent* event) {
  // Each key event refreshes the shared key state, which OverrideHeld, showEvent and closeEvent
  // read later.
  ShiftState = foundation::KeyboardStateBits(event->modifiers());
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TSearchForm::keyReleaseEvent(QKeyEvent* event) {
  ShiftState = foundation::KeyboardStateBits(event->modifiers());
  QMainWindow::keyReleaseEvent(event);
}

// The list receives the keys while it has the focus, so the key state and Escape are handled here
// as well as in keyPressEvent.
bool TSearchForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    ShiftState = foundation::KeyboardStateBits(key->modifiers());
    if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
  }
  // While the list has the focus, the wheel moves the current row by one instead of scrolling.
  // Without the focus the event goes on and the list scrolls as usual.
  if (watched == ListView->viewport() && event->type() == QEvent::Wheel && ListView->hasFocus()) {
    const int count = ListView->topLevelItemCount();
    if (count > 0) {
      const int step = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 1 : -1;
      const int current = ListView->currentItem() ? ListView->indexOfTopLevelItem(ListView->currentItem()) : 0;
      // The clamp stops at both ends: with five rows, a step down from row 4 gives 5 and is held
      // at 4.
      QTreeWidgetItem* item = ListView->topLevelItem(std::clamp(current + step, 0, count - 1));
      ListView->setCurrentItem(item);
      ListView->scrollToItem(item);
    }
    // Swallowed even when the list is empty, so the view does not scroll on top of the move.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TSearchForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs once in the window's life, so showing it again neither moves the selection nor starts the
  // test.
  if (!first_show_) return;
  first_show_ = false;
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    // Stops at the first match, so of a device's two rows the upper one becomes current.
    if (item->data(0, Qt::UserRole).toInt() == remembered_address_) {
      ListView->setCurrentItem(item);
      ListView->scrollToItem(item);
      break;
    }
  }
  // The device's test window once this window is on the screen.
  if ((ShiftState & kCtrlBit) || test_at_first_show)
    QMetaObject::invokeMethod(this, [this] { aTestExecute(); }, Qt::QueuedConnection);
}

void TSearchForm::closeEvent(QCloseEvent* event) {
  // The list is saved while the rows still exist, since they give the file its order.
  KeepListOnce(false);
  // With Ctrl held, the parent window is closed too. The call is queued, so it runs after this
  // window's own closing has returned.
  if ((ShiftState & kCtrlBit) && parentWidget())
    QMetaObject::invokeMethod(parentWidget(), "close", Qt::QueuedConnection);
  QMainWindow::closeEvent(event);
}

namespace lines {

void FindLineDevices(QWidget* owner, int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return;
  // Refused before the connection is looked at, because the answer depends only on the site's kind
  // of connection.
  if (link_layer::IsTelephoneLineKind(SiteRecords[site_index].ConnectionKind)) {
    ShowErrorMessage("Данная функция недоступна при подключении через \"Вортан 2000\" !");
    return;
  }
  TZVDConnection* connection = CurrentConnection;
  if (!connection) {
    ShowErrorMessage("Нет подключения !");
    return;
  }
  RetryQuestionOff quiet;
  if (!connection->BeginUse()) {
    ShowErrorMessage("Ошибка доступа к контроллеру: %s !", connection->GetLastErrorTextNamingPort().c_str());
    return;
  }
  // Cleared first, so that devices from an earlier search do not mix with the new ones.
  CurrentRufSearchList->Clear();
  connection->SearchLineDevices(CurrentRufSearchList);
  // The found devices are shown even when the site's table is refused; the
  // table's rows then stay empty rather than another site's.
  std::string refusal;
  LoadSiteObjectCfg(GetObjectFilePath(site_index, "object.cfg"), &refusal);
  // The window fills itself from the lists in its constructor, so the search and the site's table
  // must both be done by now.
  auto* form = new TSearchForm(owner, IsClassicFnvType(SiteRecords[site_index].ConnectionKind), site_index);
  form->show();
  // The result of the search is read before the connection is released, while this function still
  // has it in use.
  ShowStatus("%s", connection->GetLastErrorText().c_str());
  connection->EndUse();
  // Shown last, so the open message box holds neither the connection nor the window back.
  if (!refusal.empty()) ShowErrorMessage("%s", refusal.c_str());
}

void ViewFoundDevices(QWidget* owner, int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return;
  const bool by_table = IsClassicFnvType(SiteRecords[site_index].ConnectionKind);
  std::string refusal;
  // The site's table is loaded only when the rows are to be marked by it. No connection is needed
  // to view the saved list.
  if (by_table) LoadSiteObjectCfg(GetObjectFilePath(site_index, "object.cfg"), &refusal);
  auto* form = new TSearchForm(owner, by_table, site_index);
  // The constructor has shown whatever list was in memory, and the file now replaces it. If it
  // cannot be read, the error is reported and the window still opens, with no rows.
  form->LoadFromCsv();
  form->show();
  if (!refusal.empty()) ShowErrorMessage("%s", refusal.c_str());
}

}  // namespace lines
