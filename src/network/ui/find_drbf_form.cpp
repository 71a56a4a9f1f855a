/*
 * Runs the window that finds line adapters and controllers on the network, lists them in a table
 * and acts on the selected one. The constructor builds the controls and hooks the callbacks of
 * search_, then FormCreate loads the stored settings and starts a broadcast search. A timer
 * carries the work on: it ticks the search, or watches the firmware update while update_ holds
 * one. Row handlers take the table's current row, add one to get the number search_ uses, and
 * check it before they read the record. Edited settings go back through the network functions,
 * with attempts_ as the retry count, and FormClose stores what the next opening needs.
 */
#include "network/ui/find_drbf_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QDateTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "controllers/firmware_files.h"
#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "foundation/https/ftp_transfer.h"
#include "foundation/stored_number.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "network/found_block_list.h"
#include "network/net_interfaces.h"
#include "network/ui/interface_box.h"
#include "platform/safe_file.h"
#include "services/main_window_services.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "link/link_settings.h"
#include "foundation/program_globals.h"
#include "network/block_description.h"
#include "network/block_settings_action.h"
#include "network/eth_block_exchange.h"
#include "network/eth_search_thread.h"
#include "network/ui/drbf_din_form.h"
#include "network/ui/drbf_test_form.h"
#include "network/ui/zdt2_test_form.h"
#include "network/ui/drbf_settings_form.h"
#include "network/ui/fnvme_def_form.h"
#include "network/ui/serial_list_ftp.h"
#include "network/ui/lbne_test_form.h"
#include "services/progress_seam.h"
#include "platform/process.h"
#include "foundation/ui/qt_text.h"

namespace {

// A warning box with its caption.
void FindDrbfWarn(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

using foundation::U;
// The ini section that FormCreate reads and FormClose writes. The access password of the DIN
// adapters lies in it too, while the adjuster's surname has its own "FTP" section.
constexpr const char* kFindDrbfSection = "FindDRBF";

}  // namespace

// Builds the menu bar, the message list, the found table and the status line, and joins them to
// the handlers. The order at the end matters: the callbacks of search_ are set before FormCreate,
// because FormCreate starts the first search and its messages and rows arrive through them.
TFindDRBF::TFindDRBF(QWidget* owner, const std::string& block_name, int family)
    : ormix_dialog(owner), search_(block_name, family) {
  setObjectName("FindDRBF");
  setWindowTitle(U("Поиск " + block_name));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  root->setMenuBar(menu_bar);
  QMenu* file = menu_bar->addMenu(QString::fromUtf8("&Файл"));
  file->addAction(QString::fromUtf8("Сохранить список найденных..."), this, [this] { mSaveListClick(); });
  file->addAction(QString::fromUtf8("Загрузить список найденных..."), this, [this] { mLoadListClick(); });
  file->addSeparator();
  file->addAction(QString::fromUtf8("&Выход"), this, [this] { close(); });
  QMenu* run = menu_bar->addMenu(QString::fromUtf8("&Выполнить"));
  run->addAction(QString::fromUtf8("Широковещательный поиск"), this, [this] { pmNewFindClick(); });
  run->addAction(QString::fromUtf8("Поиск по IP адресу..."), this, [this] { mFindByIpClick(); });
  run->addAction(QString::fromUtf8("Очистить окно сообщений"), this, [this] { pmClearClick(); });
  run->addAction(QString::fromUtf8("Очистить список найденных"), this, [this] { mClearListClick(); });
  run->addSeparator();
  run->addAction(QString::fromUtf8("Проверить доступность всех"), this, [this] { pmCheckClick(); });
  run->addAction(QString::fromUtf8("Обновить текущий по IP адресу"), this, [this] { mTestCurClick(); });
  run->addAction(QString::fromUtf8("Перезапуск"), this, [this] { mRestartClick(); });
  run->addAction(QString::fromUtf8("ARP -D"), this, [this] { pmARPDClick(); });
  QMenu* setup = menu_bar->addMenu(QString::fromUtf8("&Настройка"));
  setup->addAction(QString::fromUtf8("Количество повторов при UDP обмене"), this, [this] { mAttemptsClick(); });
  setup->addAction(QString::fromUtf8("Таймаут попытки UDP обмена"), this, [this] { mTimeOutClick(); });
  setup->addSeparator();
  setup->addAction(QString::fromUtf8("Фамилия наладчика"), this, [this] { pmNaladchikClick(); });
  pmFtpPassword = setup->addAction(QString::fromUtf8("Пароль FTP"), this, [this] { pmFtpPasswordClick(); });

  // Top panel: messages, the search buttons and the interface.
  auto* top = new QHBoxLayout;
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // With this policy Qt offers the widget's own actions as its context menu, so an action joins
  // the menu simply by being added to the widget. The found table below works the same way.
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmNewFind = new QAction(QString::fromUtf8("Новый поиск"), ListBox1);
  connect(pmNewFind, &QAction::triggered, this, [this] { pmNewFindClick(); });
  auto* pm_clear = new QAction(QString::fromUtf8("Очистить окно сообщений"), ListBox1);
  connect(pm_clear, &QAction::triggered, this, [this] { pmClearClick(); });
  pmUnknown = new QAction(QString::fromUtf8("Показывать ответы неизвестных устройств"), ListBox1);
  pmUnknown->setCheckable(true);
  connect(pmUnknown, &QAction::toggled, this, [this](bool on) { search_.ShowUnknown = on; });
  pmShowBlock = new QAction(QString::fromUtf8("Показывать блоки ответа"), ListBox1);
  pmShowBlock->setCheckable(true);
  connect(pmShowBlock, &QAction::toggled, this, [this](bool on) { search_.ShowBlocks = on; });
  ListBox1->addActions({pmNewFind, pm_clear, pmUnknown, pmShowBlock});
  top->addWidget(ListBox1, 1);
  auto* search_buttons = new QVBoxLayout;
  ButtonNewFind = new QPushButton(QString::fromUtf8("Новый поиск"), this);
  ButtonClear = new QPushButton(QString::fromUtf8("Очистить окно сообщений"), this);
  ButtonFindByIp = new QPushButton(QString::fromUtf8("Поиск по IP адресу..."), this);
  auto* interface_box = new QGroupBox(QString::fromUtf8("Интерфейс поиска"), this);
  auto* interface_layout = new QVBoxLayout(interface_box);
  ComboBox1 = new QComboBox(interface_box);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setToolTip(QString::fromUtf8("Выберите сетевой интерфейс для начала поиска..."));
  interface_layout->addWidget(ComboBox1);
  // The casts give the braced list a single element type. With both button and group box pointers
  // in it, the loop could not deduce one and would not compile.
  for (QWidget* w : {static_cast<QWidget*>(ButtonNewFind), static_cast<QWidget*>(ButtonClear),
                     static_cast<QWidget*>(ButtonFindByIp), static_cast<QWidget*>(interface_box)})
    search_buttons->addWidget(w);
  search_buttons->addStretch();
  top->addLayout(search_buttons);
  root->addLayout(top, 1);

  // Left buttons and the table.
  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  ButtonSettings = new QPushButton(QString::fromUtf8("Настройка"), this);
  ButtonProg = new QPushButton(QString::fromUtf8("Обновить прошивку..."), this);
  ButtonTest = new QPushButton(QString::fromUtf8("Тестирование"), this);
  SpeedButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
  ButtonCheck = new QPushButton(QString::fromUtf8("Проверить доступность"), this);
  button_export = new QPushButton(QString::fromUtf8("Добавить в список приборов"), this);
  for (QPushButton* b : {ButtonSettings, ButtonProg, ButtonTest, SpeedButtonClose, ButtonCheck, button_export})
    left->addWidget(b);
  left->addStretch();
  // The row actions wait for a found block; the instrument list takes only
  // the ЛБН-Е family's blocks.
  for (QPushButton* b : {ButtonSettings, ButtonProg, ButtonTest, ButtonCheck}) b->setEnabled(false);
  // Set once here by family. EnableRowButtons does not touch this button, so it stays live with no
  // block selected or during an update, and button_exportClick makes those checks itself.
  button_export->setEnabled(family == 2);
  // The settings button, a double click and F4 share one handler, so the choice between the
  // settings window, the DIN window and the web page is made in one place.
  connect(ButtonSettings, &QPushButton::clicked, this, [this] { StringGrid1DblClick(); });
  connect(ButtonProg, &QPushButton::clicked, this, [this] { pmProgClick(); });
  connect(ButtonCheck, &QPushButton::clicked, this, [this] { pmCheckClick(); });
  connect(button_export, &QPushButton::clicked, this, [this] { button_exportClick(); });
  connect(ButtonTest, &QPushButton::clicked, this, [this] { TestClick(); });
  middle->addLayout(left);
  // The table starts without rows; EnsureRows adds them with their numbers. The six columns match
  // the six cells that ShowFoundRow takes from FoundRowCells, so a change of one needs the other
  // changed as well.
  StringGrid1 = new QTableWidget(0, 6, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setHorizontalHeaderLabels({"N", QString::fromUtf8("Текст"), "MAC", "IP", QString::fromUtf8("Версия"),
                                          family == 1 ? QString::fromUtf8("Интерфейс") : QString()});
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  middle->addWidget(StringGrid1, 1);
  root->addLayout(middle, 2);

  auto* status = new QHBoxLayout;
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setMinimumWidth(200);  // grows with a longer text
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(200);
  status->addWidget(StatusPanel0);
  status->addWidget(StatusPanel1);
  status->addStretch();
  root->addLayout(status);

  Timer1 = new QTimer(this);
  // About 20 ticks a second drive both the search and the progress display of a firmware update.
  // The timer is started in FormCreate, once the settings are loaded.
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(ButtonNewFind, &QPushButton::clicked, this, [this] { pmNewFindClick(); });
  connect(ButtonClear, &QPushButton::clicked, this, [this] { pmClearClick(); });
  connect(ButtonFindByIp, &QPushButton::clicked, this, [this] { mFindByIpClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(StringGrid1, &QTableWidget::itemSelectionChanged, this, [this] { StringGrid1Click(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
  auto* settings_action = new QAction(QString::fromUtf8("&Настройка"), StringGrid1);
  settings_action->setShortcut(Qt::Key_F4);
  connect(settings_action, &QAction::triggered, this, [this] { StringGrid1DblClick(); });
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  StringGrid1->addAction(settings_action);
  auto* test_action = new QAction(QString::fromUtf8("Тестирование"), StringGrid1);
  test_action->setShortcut(Qt::Key_F5);
  connect(test_action, &QAction::triggered, this, [this] { TestClick(); });
  StringGrid1->addAction(test_action);
  auto* prog_action = new QAction(QString::fromUtf8("Обновить прошивку..."), StringGrid1);
  connect(prog_action, &QAction::triggered, this, [this] { pmProgClick(); });
  StringGrid1->addAction(prog_action);
  pmProgIP = new QAction(QString::fromUtf8("Обновить прошивку по IP адресу..."), StringGrid1);
  connect(pmProgIP, &QAction::triggered, this, [this] { pmProgIPClick(); });
  StringGrid1->addAction(pmProgIP);
  // Pairs of menu text and member function; a new file command needs just one more line here. The
  // actions appear in the menu in this order.
  const std::pair<const char*, void (TFindDRBF::*)()> file_actions[] = {
      {"Сохранить в файл...", &TFindDRBF::mSaveAsClick},
      {"Сравнить с файлом...", &TFindDRBF::pmCompareClick},
      {"Сравнить все найденные с файлами", &TFindDRBF::pmCompareAllClick}};
  for (const auto& [text, handler] : file_actions) {
    auto* action = new QAction(QString::fromUtf8(text), StringGrid1);
    // The init capture copies the member pointer. A structured binding cannot be captured by plain
    // name in C++17, and a reference to the loop's variable would be dead by the time the action
    // is triggered.
    connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    StringGrid1->addAction(action);
  }
  pmByIp = new QAction(QString::fromUtf8("Выполнять обращение по IP адресу"), StringGrid1);
  pmByBroadcast = new QAction(QString::fromUtf8("Выполнять обращение по широковещательному адресу"), StringGrid1);
  // These two marks behave as a pair without an action group: Qt flips the one that was clicked,
  // then SetRowByIp sets both again from the row's by_ip.
  for (QAction* a : {pmByIp, pmByBroadcast}) {
    a->setCheckable(true);
    StringGrid1->addAction(a);
  }
  // The signal is triggered and not toggled on purpose: setChecked() does not emit triggered, so
  // PopupMenu1Popup can set the marks for a newly selected row without coming back into
  // SetRowByIp.
  connect(pmByIp, &QAction::triggered, this, [this] { SetRowByIp(true); });
  connect(pmByBroadcast, &QAction::triggered, this, [this] { SetRowByIp(false); });
  // The table's own row and list commands, beside those of the menu bar.
  const std::pair<const char*, void (TFindDRBF::*)()> row_actions[] = {
      {"Обновить текущий по IP адресу", &TFindDRBF::mTestCurClick},
      {"Перезапуск", &TFindDRBF::mRestartClick},
      {"Проверить доступность всех", &TFindDRBF::pmCheckClick},
      {"Очистить список найденных", &TFindDRBF::mClearListClick}};
  for (const auto& [text, handler] : row_actions) {
    auto* action = new QAction(QString::fromUtf8(text), StringGrid1);
    connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    StringGrid1->addAction(action);
  }
  auto* service_menu = new QMenu(QString::fromUtf8("Наладка"), this);
  pmFtpPasswordTable = service_menu->addAction(QString::fromUtf8("Пароль FTP"), this, [this] { pmFtpPasswordClick(); });
  service_menu->addAction(QString::fromUtf8("Фамилия наладчика"), this, [this] { pmNaladchikClick(); });
  StringGrid1->addAction(service_menu->menuAction());
  auto* arp_action = new QAction(QString::fromUtf8("ARP -D"), StringGrid1);
  arp_action->setShortcut(Qt::Key_F6);
  arp_action->setShortcutContext(Qt::WindowShortcut);
  connect(arp_action, &QAction::triggered, this, [this] { pmARPDClick(); });
  StringGrid1->addAction(arp_action);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });

  // The callbacks hand over plain text and row numbers. The rows count from 1, and ShowFoundRow
  // turns them into table rows.
  search_.OnMessage = [this](const std::string& text) { AddMessage(text); };
  search_.OnStatus = [this](const std::string& text) { StatusPanel0->setText(U(text)); };
  search_.OnRowChanged = [this](int row) { ShowFoundRow(row); };
  foundation::ColumnsFromContents(StringGrid1);  // the heads' widths; the blocks found widen them
  resize(760, 520);
  FormCreate();
  foundation::KeepGridColumnsFitted(this);
}

TFindDRBF::~TFindDRBF() = default;

void TFindDRBF::FormCreate() {
  // Filling the box changes its current index, which calls ComboBox1Change. The flag makes that
  // handler return at once, so no search starts before the settings below are read.
  filling_ = true;
  network::FillInterfaceBox(ComboBox1, LocalNetInterface);
  filling_ = false;
  // Taken over by hand, because ComboBox1Change ignored the changes made while the box was
  // filling. Without this line the first search would not get the interface shown in the box.
  search_.Interface = ComboBox1->currentText().toStdString();
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kFindDrbfSection, this);
    // The member is passed as its own default, so a missing entry leaves the value it was
    // constructed with. The surname, FTP host and FTP user below are read in the same way.
    last_ip_ = ParamsIni->ReadString(kFindDrbfSection, "IP", last_ip_);
    // Within what the window's box lets through (network::AttemptsFromText).
    attempts_ = foundation::ReadStoredBounded(*ParamsIni, kFindDrbfSection, "Attempts", 3, 1, 100);
    // Within what the window's box lets through (network::UdpTimeOutFromText).
    TimeOutUdp =
        devkit::ReadStoredTimeout(*ParamsIni, kFindDrbfSection, "TimeOutUdp", 3000, devkit::TimeoutRange{50, 60000});
    Naladchik = ParamsIni->ReadString("FTP", "Naladchik", Naladchik);
    FtpHost = ParamsIni->ReadString(kFindDrbfSection, "FtpHost", FtpHost);
    FtpUser = ParamsIni->ReadString(kFindDrbfSection, "FtpUser", FtpUser);
  }
  // The FTP user's name stands in the menu text, so the operator sees whose password is asked. The
  // same command exists in the menu bar and in the table's menu, and both texts have to be kept
  // alike.
  pmFtpPassword->setText(U("Пароль FTP " + FtpUser));
  pmFtpPasswordTable->setText(pmFtpPassword->text());
  // With a count of 0 this gives max(256, 1) = 256 numbered rows, so the table is ready before the
  // first block is reported.
  EnsureRows(0);
  Timer1->start();
  search_.StartBroadcastSearch();
  // The command is off while a search runs. Timer1Timer turns it on again after the tick in which
  // the search ends.
  pmNewFind->setEnabled(!search_.Running());
}

// Stops the timer, ends a running update and stores the settings. It can run twice for one window,
// from closeEvent and from ShowBlockSearchWindow, so its steps must bear repeating: the second
// time update_ is already empty and the same values are written again. New steps added here must
// keep to that.
void TFindDRBF::FormClose() {
  Timer1->stop();
  if (update_) {
    update_->Terminate();
    update_.reset();
    // The timer is stopped, so no further WatchUpdate will come to put the progress display back
    // to its idle state; it has to happen here.
    ShowProgress(0, kIdleProgressCaption);
  }
  // ParamsIni may be null; the window then works with its built-in values and stores nothing.
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, kFindDrbfSection, this);
  ParamsIni->WriteString(kFindDrbfSection, "IP", last_ip_);
  ParamsIni->WriteInteger(kFindDrbfSection, "Attempts", attempts_);
  ParamsIni->WriteInteger(kFindDrbfSection, "TimeOutUdp", TimeOutUdp);
  // The FTP password is never stored.
  ParamsIni->WriteString("FTP", "Naladchik", Naladchik);
}

void TFindDRBF::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFindDRBF::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // close() leads through closeEvent and so through FormClose. The dialog's own handling of
    // Escape would call reject() instead.
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFindDRBF::AddMessage(const std::string& text) {
  ListBox1->addItem(U(text));
  // Making the newest line the current one keeps the list scrolled to it.
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TFindDRBF::EnsureRows(int count) {
  // Rows with numbers in column 0; one more row whenever the found count
  // reaches the row count.
  const int wanted = std::max(256, count + 1);
  const int had = StringGrid1->rowCount();
  // The table grows but is not cut here. With 100 blocks found wanted stays 256; with 256 found it
  // becomes 257, so a blank row always follows the last block. The early return leaves the items
  // already shown, with their colours, as they are.
  if (had >= wanted) return;
  StringGrid1->setRowCount(wanted);
  for (int r = had; r < wanted; ++r) StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
}

// Draws one found block, both when search_ reports a change and when pmProgIPClick has altered the
// row. The number counts from 1 as in search_, so block 1 goes to table row 0.
void TFindDRBF::ShowFoundRow(int row) {
  EnsureRows(row);
  const network::FoundBlockRow& found = search_.Row(row);
  const std::vector<std::string> cells = network::FoundRowCells(found, search_.Family(), row);
  for (int c = 0; c < 6; ++c) {
    auto* item = new QTableWidgetItem(U(cells[static_cast<size_t>(c)]));
    // Green is the ground colour and the tests below replace it for single columns: yellow IP for
    // a block addressed by IP, red version for an old adapter, and the row number red when the
    // block is unreachable, otherwise grey.
    QColor colour(0, 255, 0);
    if (c == 3 && found.by_ip) colour = QColor(255, 255, 0);
    if (c == 4 && found.old_adapter) colour = QColor(255, 0, 0);
    if (c == 0) colour = found.unreachable ? QColor(255, 0, 0) : QColor(239, 239, 239);
    item->setBackground(colour);
    // The table takes ownership of the item and deletes the one that was in the cell, so redrawing
    // a row leaks nothing.
    StringGrid1->setItem(row - 1, c, item);
  }
  foundation::FitColumnsNow(StringGrid1);  // the row shows whole at once
  // The first block found is selected at once, so that its actions are ready without a click.
  if (row == 1 && search_.Count() == 1) {
    StringGrid1->selectRow(0);
    // Called directly as well, because selectRow sends no signal when that row was selected
    // before, and the buttons and version text would then still show the state without a block.
    StringGrid1Click();
  }
}

void TFindDRBF::Timer1Timer() {
  if (update_) {
    // The update owns the line to the block; the search waits.
    WatchUpdate();
    return;
  }
  // The search makes its progress inside Tick, so the state of the command is read right after it
  // and follows the end of the search within one timer period.
  search_.Tick();
  pmNewFind->setEnabled(!search_.Running());
}

// Empties the table and starts a broadcast search over the chosen interface. ComboBox1Change comes
// here too, after it has handed the new interface to search_.
void TFindDRBF::pmNewFindClick() {
  // Setting a null item deletes the old one. The loop starts at column 1 so that the row numbers
  // in column 0 stay, since EnsureRows writes them just for rows it adds.
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    for (int c = 1; c < 6; ++c) StringGrid1->setItem(r, c, nullptr);
  search_.StartBroadcastSearch();
  pmNewFind->setEnabled(!search_.Running());
  // The current row may no longer stand for a block, so the version text, the buttons and the
  // addressing marks are worked out anew.
  StringGrid1Click();
}

void TFindDRBF::mFindByIpClick() {
  std::string address = last_ip_;
  if (InputStringWithPrompt("Поиск по IP", "Введите IP адрес блока...", address, 300, 15, false,
                                        false) != 1)
    return;
  // Only the address typed is searched: 10.0.0.300 is refused, not asked as
  // 10.0.0.44.
  IpAddress typed;
  if (!TryStrToIp(address, typed)) {
    ShowErrorMessage("Неверный IP адрес: \"%s\"", address.c_str());
    return;
  }
  // Kept after the address has been parsed, and in the form IpToStr gives it. A mistyped address
  // is therefore neither offered in the next prompt nor stored at closing.
  last_ip_ = IpToStr(typed);
  search_.StartSearchByIp(last_ip_);
  pmNewFind->setEnabled(!search_.Running());
}

void TFindDRBF::pmClearClick() { ListBox1->clear(); }

// Clears the found list first and the table after it, so that StringGrid1Click at the end judges
// the buttons by the cleared list. LoadListFrom relies on this to replace the old list instead of
// adding to it.
void TFindDRBF::mClearListClick() {
  search_.ClearFoundList();
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    for (int c = 1; c < 6; ++c) StringGrid1->setItem(r, c, nullptr);
  ListBox1->setCurrentRow(-1);
  StringGrid1Click();
}

// Cancelling the prompt or typing a refused number leaves attempts_ unchanged. An accepted value
// applies from the next link probe, settings read or settings write, and is stored at closing.
void TFindDRBF::mAttemptsClick() {
  std::string text = std::to_string(attempts_);
  if (InputStringWithPrompt("Количество повторов", "Введите число 1..100", text, 300, 3, true, false) !=
      1)
    return;
  std::string refusal;
  const std::optional<int> typed = network::AttemptsFromText(text, &refusal);
  if (!typed) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  attempts_ = *typed;
}

void TFindDRBF::mTimeOutClick() {
  std::string text = std::to_string(TimeOutUdp);
  if (InputStringWithPrompt("Таймаут", "Введите длительность в миллисекундах", text,
                                        300, 5, true, false) != 1)
    return;
  std::string refusal;
  const std::optional<int> typed = network::UdpTimeOutFromText(text, &refusal);
  if (!typed) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  // Reached just for a value UdpTimeOutFromText accepted, so the member stays within the range
  // that FormCreate demands of the stored one.
  TimeOutUdp = *typed;
}

void TFindDRBF::StringGrid1Click() {
  // Without a current cell currentRow() is -1, which gives row 0 and fails the test below. The
  // upper test is needed as well, since the table has at least 256 rows however few blocks are
  // found. The other row handlers use the same check.
  const int row = StringGrid1->currentRow() + 1;
  const bool has = row >= 1 && row <= search_.Count();
  StatusPanel1->setText(has ? U(network::FoundRowVersionText(search_.Row(row))) : QString());
  // While an update runs the row buttons must stay off whatever row is clicked, hence the test of
  // update_ here.
  EnableRowButtons(!update_);
  (void)has;
  PopupMenu1Popup();
}

void TFindDRBF::EnableRowButtons(bool on) {
  const int row = StringGrid1->currentRow() + 1;
  // The range is tested before Row(row), so search_ is not asked for a row outside 1..Count(). A
  // row with an empty record counts as no block, because the actions read their data from that
  // record.
  const bool has = on && row >= 1 && row <= search_.Count() && !search_.Row(row).record.empty();
  ButtonSettings->setEnabled(has);
  ButtonProg->setEnabled(has);
  // The test windows of the line adapters and the I/O controllers.
  ButtonTest->setEnabled(has && search_.Family() >= 1 && search_.Family() <= 3);
  // The availability check asks every found block, selected or not.
  ButtonCheck->setEnabled(on && search_.Count() > 0);
}

// Lets the operator choose a HEX file, loads it and hands it to StartFirmwareUpdate. The row check
// comes first, so no file is asked for when there is nothing to update.
void TFindDRBF::pmProgClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  // Asked before the file dialog to spare the operator a useless choice. StartFirmwareUpdate asks
  // again, because it can be called with an image that is already loaded.
  if (search_.Row(row).IsDin()) {
    FindDrbfWarn("ВНИМАНИЕ", "Для обновления ПО ДРБФ-Е-DIN необходимо использовать web-интерфейс...");
    return;
  }
  DialogRequest browse;
  browse.kind = "openfile";
  browse.caption = "Выбор файла прошивки";
  browse.text = "Intel HEX file (*.hex)|*.hex|Все файлы (*.*)|*.*";
  const DialogAnswer chosen = foundation::RunDialog(browse);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  const std::string& path = chosen.value;
  // The buffer is filled with 0xFF, the content of erased flash, and not with zeros. The byte
  // count is kept apart in length, as the buffer's size says nothing about how much the file held.
  std::vector<uint8_t> image(network::kFwImageSize, 0xFF);
  const int32_t length = LoadHexImage(image.data(), nullptr, path, static_cast<uint32_t>(image.size()));
  // Zero is refused together with the negative results, so a file that yields no data does not
  // reach the update.
  if (length <= 0) {
    ShowErrorMessage("Не удалось прочитать файл: \"%s\" !", path.c_str());
    return;
  }
  AddMessage("Файл прошивки: " + path);
  StartFirmwareUpdate(row, std::move(image), static_cast<uint32_t>(length));
}

// Prepares the image, opens a socket of its own for the block and starts the update thread. True
// means that the thread was started, not that the update succeeded; its result arrives later
// through WatchUpdate. Until then a non-null update_ is the mark by which the timer and the row
// actions know that the block is busy.
bool TFindDRBF::StartFirmwareUpdate(int row, std::vector<uint8_t> image, uint32_t length) {
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return false;
  const ZIB_FIND_INFO_DRBF block = search_.Row(row).Block();
  if (search_.Row(row).IsDin()) {
    FindDrbfWarn("ВНИМАНИЕ", "Для обновления ПО ДРБФ-Е-DIN необходимо использовать web-интерфейс...");
    return false;
  }
  // The address byte also goes into PrepareBlockFirmware below, so a block that reports any other
  // value is turned away before a socket is opened or anything is sent.
  if (block.FlashAdrH != 0x81 && block.FlashAdrH != 0x61) {
    ShowErrorMessage("%s", (search_.Name() + " указал неизвестный адрес расположения прошивки!").c_str());
    return false;
  }
  // Brings an image passed in by a caller to the full size: a shorter one is padded with 0xFF, a
  // longer one cut. The image from pmProgClick has this size already and is not changed.
  image.resize(network::kFwImageSize, 0xFF);
  // The sum and end header in front, the first phase moved down by 512
  // bytes; a second half stays where the loader area begins.
  const network::PreparedFirmware prepared = network::PrepareBlockFirmware(image, length, block.FlashAdrH);
  if (!prepared.ok) {
    FindDrbfWarn("ВНИМАНИЕ", kFirmwareEmptyText);
    return false;
  }
  auto socket = std::make_unique<TUDP>(false, false);
  std::string target;
  const bool opened = search_.OpenRowSocket(row, *socket, &target);
  const bool old_adapter = search_.Row(row).old_adapter;
  // Done before the check of opened, so the address is offered in the next search by IP even when
  // the connection failed. For an old adapter the target is neither kept nor named in the error
  // text.
  if (!old_adapter) last_ip_ = target;
  if (!opened) {
    ShowErrorMessage("%s", ("Не удалось подсоединиться к " + search_.Name() + "!" +
                            (old_adapter ? std::string() : " IP:" + target))
                               .c_str());
    return false;
  }
  // The thread object takes over the socket, so the update does not share the one that search_
  // uses.
  update_ = std::make_unique<network::TUpdateUDPThread>(prepared.image_end, image, std::move(socket));
  // These fields are filled in before Resume(), so the thread finds them complete when it starts
  // to work.
  update_->FindRecord = block;
  update_->FirstPhaseBlocks = prepared.blocks;
  update_->Family = search_.Family();
  update_->Name = search_.Name();
  // Drops what was left from an earlier update, so that WatchUpdate compares with a fresh state.
  shown_progress_ = {};
  EnableRowButtons(false);
  pmNewFind->setEnabled(false);
  update_->Resume();
  return true;
}

// Runs on the timer while update_ is set and carries the thread's reports to the screen. It first
// shows the captions gathered since the last tick, then the position, and clears up when the
// thread has finished. The window is touched from here and not from the thread, since Qt widgets
// belong to the GUI thread.
void TFindDRBF::WatchUpdate() {
  for (const network::FirmwareProgress& shown : update_->TakeShown()) {
    if (shown.maximum > 0) ShowProgress(shown.maximum, shown.caption);
    shown_progress_ = shown;
    // -1 matches no real position, so the next comparison is sure to differ. If a new phase with
    // maximum 200 stands at 0, then 0 != -1 and the display is set to 0; on the next tick 0 equals
    // 0 and nothing is drawn.
    shown_progress_.position = -1;
  }
  const network::FirmwareProgress now = update_->Progress();
  if (now.maximum > 0 && now.position != shown_progress_.position) {
    shown_progress_.position = now.position;
    // A true answer from the progress display is a request to cancel. It merely sets a flag:
    // update_ stays until Finished() reports the end, so the cleaning up below serves both a full
    // and a cancelled run.
    if (SetProgress(now.position)) update_->Cancel = true;
  }
  if (!update_->Finished()) return;
  // The result is read while the thread object still exists; the reset below destroys it.
  AddMessage(update_->Result());
  update_->Terminate();
  update_.reset();
  ShowProgress(0, kIdleProgressCaption);
  // Comes after the reset, when the row actions, which test update_ themselves, would accept a
  // click again.
  EnableRowButtons(true);
  pmNewFind->setEnabled(!search_.Running());
}

// Opens the test window that belongs to the block's family. Family 1 goes straight to its window;
// families 3 and 2 must answer a probe first, and without an answer the operator gets a warning
// instead of a window.
void TFindDRBF::TestClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  if (search_.Family() == 1) {
    // The adapter's own window talks to it; the search socket is closed.
    search_.Socket().Close();
    network::ShowDrbfTestWindow(this, search_.Row(row).Block(), !search_.Row(row).by_ip);
    return;
  }
  if (search_.Family() == 3) {
    // The block is reached first (its probe), then the window talks to it.
    const ZIB_FIND_INFO_DRBF found = search_.Row(row).Block();
    SDs1990Key key;
    // The probe runs only if the socket could be opened, because && stops at the first failure.
    // Both failures end in the same warning.
    const bool reached = search_.OpenSocketForRow(row) && network::ConnectToBlock(search_, found, key, attempts_);
    // Closed whether or not the block answered, and before the test window starts to talk to it.
    search_.Socket().Close();
    if (!reached) {
      Warn("ВНИМАНИЕ", "Не удается прочитать данные...");
      return;
    }
    network::ShowZdt2TestWindow(this, found, !search_.Row(row).by_ip);
    return;
  }
  if (search_.Family() != 2) return;
  const ZIB_FIND_INFO_DRBF found = search_.Row(row).Block();
  const bool by_ip = search_.Row(row).by_ip;
  // The link first (the probe), then the relay block the window shows.
  bool linked = false;
  uint8_t relays[64] = {};
  if (search_.OpenSocketForRow(row)) {
    SDs1990Key key;
    // Both steps must succeed. A block that answers the probe but does not deliver its relay data
    // is treated as not reached, so the window does not open with relay states that were never
    // read.
    linked = network::ConnectToBlock(search_, found, key, attempts_) &&
             network::EthCmdReadBlock(search_.Socket(), found.Mac, network::param::kStrategyBlock, relays);
  }
  search_.Socket().Close();
  if (!linked) {
    Warn("ВНИМАНИЕ", "Не удается прочитать данные...");
    return;
  }
  TLbneTest test(this, found);
  test.Attempts = attempts_;
  test.Broadcast = !by_ip;
  // RelayBlock sets the number of bytes copied. It must not be larger than the 64 bytes of relays,
  // or the copy would read past the end of the buffer.
  std::copy_n(relays, test.RelayBlock.size(), test.RelayBlock.begin());
  foundation::ExecModal(test);
}

namespace {

constexpr const char* kDescriptionFilter = "Описание ДРБФ-Е (*.drbf)|*.drbf";

// The chosen file, "" when the dialog was cancelled.
std::string ChooseDescriptionFile(const char* kind, const std::string& preset) {
  DialogRequest request;
  request.kind = kind;
  request.text = kDescriptionFilter;
  request.value = preset;
  const DialogAnswer answer = foundation::RunDialog(request);
  return answer.button == IDOK ? answer.value : std::string();
}

}  // namespace

// Writes the record already held in the list and does not ask the block again. That is why, unlike
// the actions that talk to a block, it needs no test of update_.
void TFindDRBF::mSaveAsClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  const network::FoundBlockRow& found = search_.Row(row);
  const std::string file =
      ChooseDescriptionFile("savefile", DataFolder + network::DrbfDescriptionFileName(found.Block()));
  if (file.empty()) return;
  std::string error;
  if (!network::SaveBlockDescription(found.Block(), file, found.by_ip, &error)) FindDrbfWarn("ВНИМАНИЕ", error);
}

// Compares the record in the list with a file the operator picks; the dialog starts with the name
// that mSaveAsClick proposes for the same block. The findings go line by line into the message
// list.
void TFindDRBF::pmCompareClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  const ZIB_FIND_INFO_DRBF& block = search_.Row(row).Block();
  const std::string file = ChooseDescriptionFile("openfile", DataFolder + network::DrbfDescriptionFileName(block));
  if (!file.empty())
    network::CompareWithDescription(block, file, search_.Name(), [this](const std::string& line) { AddMessage(line); });
}

// Compares without a dialog: for each block the file is looked for in DataFolder under the name
// made from its record. A file saved under another name or in another folder is therefore not
// found by this command.
void TFindDRBF::pmCompareAllClick() {
  ListBox1->clear();
  int changed = 0;
  for (int row = 1; row <= search_.Count(); ++row) {
    // A row without a record has nothing to compare and is left out of the count.
    if (search_.Row(row).record.empty()) continue;
    const ZIB_FIND_INFO_DRBF& block = search_.Row(row).Block();
    if (network::CompareWithDescription(block, DataFolder + network::DrbfDescriptionFileName(block), search_.Name(),
                                        [this](const std::string& line) { AddMessage(line); }) != 0)
      ++changed;
  }
  AddMessage(std::string(38, '*'));
  // The system's own text has a Latin "c" before "изменениями".
  AddMessage("Обнаружено " + search_.Name() + " c изменениями: " + std::to_string(changed));
}

// Shows the DIN adapter's settings, asks for the access password and writes the changes.
// Cancelling either window ends it before anything is sent.
void TFindDRBF::EditDinSettings(int row) {
  TFormDrbfEDin din(this);
  // What the window shows: the operator's changes go over the adapter's
  // record as read again just before the write.
  const std::vector<uint8_t> shown = search_.Row(row).record;
  din.ShowFindInfo(shown);
  if (foundation::ExecModal(din) != QDialog::Accepted) return;
  std::string password = ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, kFindDrbfSection, "Pass", "drbf-e/access") : std::string();
  if (InputStringWithPrompt("ДРБФ-E-DIN", "Введите пароль доступа (задан в ДРБФ-Е)", password, 300, 15, false, true) !=
      IDOK)
    return;
  // mRestartClick reads and writes the same entry, so a password typed in one place is offered in
  // the other.
  if (ParamsIni) foundation::WriteSettingSecret(*ParamsIni, kFindDrbfSection, "Pass", "drbf-e/access", password);
  // The write goes through search_ as well, so a search still under way is ended and its socket
  // closed first. The state of the search command is refreshed at the end for that reason.
  search_.Finish();
  search_.Socket().Close();
  const std::string refusal = network::WriteDinSettings(search_, row, shown, din.Values(), password, attempts_);
  if (!refusal.empty()) FindDrbfWarn("ВНИМАНИЕ", refusal);
  pmNewFind->setEnabled(!search_.Running());
}

// Opens what suits the selected block: the DIN window, the web page or the settings window. For
// the settings window it reads the extra data first, fills the pages, and after acceptance passes
// the old record and the new values to WriteSettingsChanges.
void TFindDRBF::StringGrid1DblClick() {
  const int row = StringGrid1->currentRow() + 1;
  // The firmware update owns the block until the timer has seen it end.
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  if (search_.Row(row).IsDin()) {
    EditDinSettings(row);
    return;
  }
  const ZIB_FIND_INFO_DRBF found = search_.Row(row).Block();
  // Both parts of the version are tested. Version 2.17 opens the web page, while 2.18 and 1.5 go
  // on to the settings window.
  if (found.VersionH >= 2 && found.VersionL <= 17) {
    sys::OpenDocument("http://" + IpToStr(found.Ip));
    return;
  }
  TDrbfESet settings(this, search_.Name(), search_.Family());
  // The page is hidden first and comes back further down if the block delivered its strategy.
  settings.HideStrategyPage();
  network::BlockExtras extras;
  // Family 1 has no extra data to read, so extras keeps its initial state, and its loops go
  // unchanged into the write below.
  if (search_.Family() != 1) {
    const std::string error = network::ReadBlockExtras(search_, row, attempts_, extras);
    // The text "-" means stop without a message; any other text that is not empty is shown to the
    // operator.
    if (error == "-") return;
    if (!error.empty()) {
      FindDrbfWarn("ВНИМАНИЕ", error);
      return;
    }
    settings.Loops = extras.loops;
    if (extras.server_read) {
      settings.SetServer(extras.server_address, extras.server_port);
      settings.ShowServerPage(true);
    }
    if (extras.strategy_read) settings.ShowStrategyPage(extras.strategy, found.Strategy, found.ArmDelay);
    for (int i = 0; i < network::kKeyCount; ++i) settings.SetKeyRow(i, extras.keys[static_cast<size_t>(i)]);
  }
  settings.ShowFindInfo(found);
  // Must follow ShowFindInfo: it overwrites the text, MAC and IP fields, and filling in the
  // block's own values later would undo the factory ones.
  OfferFactorySerial(settings, found);
  if (foundation::ExecModal(settings) != QDialog::Accepted) return;
  // The operator's changes go over the block's settings as read again
  // just before the write.
  const std::string refusal =
      network::WriteSettingsChanges(search_, row, found, extras.loops, settings.Result(), attempts_);
  if (!refusal.empty()) FindDrbfWarn("ВНИМАНИЕ", refusal);
  pmNewFind->setEnabled(!search_.Running());
}

void TFindDRBF::OfferFactorySerial(TDrbfESet& settings, const ZIB_FIND_INFO_DRBF& found) {
  // A block is taken as new when the last two bytes of its MAC are both zero. If either is set,
  // the block has its number and the operator is not asked.
  if (found.Mac.b[4] != 0 || found.Mac.b[5] != 0) return;
  DialogRequest ask;
  ask.caption = "Внимание";
  ask.text = "Получить новый серийный номер с FTP?";
  ask.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(ask).button != IDYES) return;
  // The number is 0 when the family has no serial list or the surname or FTP password was left
  // empty. The factory window opens even then, and what counts is the number read back from it
  // after acceptance.
  const int number = TakeNextSerialFromFtp(search_.Family());
  TFnvmeDef factory(this, static_cast<uint16_t>(number));
  factory.setWindowTitle(U("Заводские установки..."));
  if (foundation::ExecModal(factory) != QDialog::Accepted) return;
  const int n = factory.Number();
  settings.EditText->setText(U("Number " + std::to_string(n)));
  settings.EditMAC->setText(U(network::FactoryMacText(search_.Family(), n)));
  settings.EditIP->setText(U(factory.Ip()));
  settings.CheckBoxDebug->setChecked(false);
  settings.RGKind->setCurrentIndex(0);  // RS-232
  // Comes last, when the fields already hold the factory values.
  settings.MarkChanges();
}

void TFindDRBF::ComboBox1Change() {
  // True just while FormCreate fills the box. Later changes come from the operator and start a new
  // search on the chosen interface.
  if (filling_) return;
  search_.Interface = ComboBox1->currentText().toStdString();
  pmNewFindClick();
}

void network::ShowBlockSearchWindow(QWidget* owner, const std::string& block_name, int family) {
  TFindDRBF form(owner, block_name, family);
  foundation::ExecModal(form);
  // Covers a dialog that ended without a close event. After a normal close this is the second
  // call, which FormClose is built to bear.
  form.FormClose();
}

namespace {

// Whether the adjuster's surname was asked in this program run.
bool find_drbf_surname_asked = false;

constexpr const char* kFindListFilter = "Список найденных (*.find)|*.find";

std::string FindListDialog(const char* kind) {
  DialogRequest request;
  request.kind = kind;
  request.text = kFindListFilter;
  // The comparison goes through std::string because two plain character pointers would be compared
  // by address and not by text.
  request.value = kind == std::string("savefile") ? "find" : DataFolder;
  const DialogAnswer answer = foundation::RunDialog(request);
  return answer.button == IDOK ? answer.value : std::string();
}

}  // namespace

void TFindDRBF::mSaveListClick() {
  const std::string path = FindListDialog("savefile");
  if (!path.empty()) SaveListTo(path);
}

// Saves the rows as they stand, including those with an empty record, and takes the path ready
// made so that it does not depend on the dialog.
void TFindDRBF::SaveListTo(const std::string& path) {
  std::vector<network::FoundBlockRow> rows;
  for (int r = 1; r <= search_.Count(); ++r) rows.push_back(search_.Row(r));
  std::string error;
  if (!network::SaveFoundBlockList(path, rows, &error))
    FindDrbfWarn("ВНИМАНИЕ", "Список " + path + " сохранен не полностью:\n" + error);
}

void TFindDRBF::mLoadListClick() {
  const std::string path = FindListDialog("openfile");
  if (!path.empty()) LoadListFrom(path);
}

// Replaces the found blocks by those of a file. The list is cleared before the file is read, so
// after a failed load the former blocks are gone as well.
void TFindDRBF::LoadListFrom(const std::string& path) {
  mClearListClick();
  ListBox1->clear();
  std::vector<std::string> problems;
  for (const network::ListedBlock& block : network::LoadFoundBlockList(path, &problems)) {
    search_.AddListedBlock(block.record, block.by_ip);
    // Selects the first block loaded, as ShowFoundRow does for the first one found, so that the
    // row actions are ready.
    if (search_.Count() == 1) {
      StringGrid1->selectRow(0);
      StringGrid1Click();
    }
  }
  // The rows that could not be loaded, in the log and in one box.
  if (problems.empty()) return;
  // The box names at most ten problems, the message list has them all. With 13 problems the box
  // shows the first 10 and then a line saying that 3 more follow.
  constexpr size_t kInBox = 10;
  std::string text = "Не все блоки списка " + path + " загружены:";
  for (size_t i = 0; i < problems.size(); ++i) {
    AddMessage(problems[i]);
    if (i < kInBox) text += "\n" + problems[i];
  }
  if (problems.size() > kInBox) text += "\n... и ещё " + std::to_string(problems.size() - kInBox);
  FindDrbfWarn("ВНИМАНИЕ", text);
}

void TFindDRBF::pmCheckClick() {
  // The update owns the line to its block, and a check would send requests to every found block,
  // that one included.
  if (update_) return;
  search_.CheckAll();
  StringGrid1->viewport()->update();
}

// Asks the selected block again by searching for its address. The address becomes last_ip_, so the
// next search by IP offers it too.
void TFindDRBF::mTestCurClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  last_ip_ = IpToStr(search_.Row(row).Block().Ip);
  search_.StartSearchByIp(last_ip_);
  pmNewFind->setEnabled(!search_.Running());
}

void TFindDRBF::mRestartClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  if (!search_.Row(row).IsDin()) {
    network::RestartBlock(search_, row);
    return;
  }
  // The DIN adapter restarts behind its access password (the one its
  // settings are written with); cancelled, nothing is sent.
  std::string password = ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, kFindDrbfSection, "Pass", "drbf-e/access") : std::string();
  if (InputStringWithPrompt("ДРБФ-E-DIN", "Введите пароль доступа (задан в ДРБФ-Е)", password, 300, 15, false, true) !=
      IDOK)
    return;
  if (ParamsIni) foundation::WriteSettingSecret(*ParamsIni, kFindDrbfSection, "Pass", "drbf-e/access", password);
  network::RestartBlock(search_, row, &password);
}

// Switches the row to addressing by IP and then takes the usual update path. The redraw turns the
// IP cell yellow. The setting stays with the row afterwards, even if the operator cancels the file
// dialog.
void TFindDRBF::pmProgIPClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  search_.Row(row).by_ip = true;
  ShowFoundRow(row);
  pmProgClick();
}

void TFindDRBF::pmNaladchikClick() {
  std::string text = Naladchik;
  if (InputStringWithPrompt("Фамилия", "Введите фамилию наладчика...", text, 300, 0, false, false) == 1)
    Naladchik = text;
}

// The prompt starts empty and does not show the password held now. Cancelling keeps that one;
// accepting an empty text clears it, and the next request for a serial number asks again.
void TFindDRBF::pmFtpPasswordClick() {
  std::string text;
  if (InputStringWithPrompt("FTP " + FtpUser, "Введите пароль доступа...", text, 300, 0, false, true) == 1)
    FtpPassword = text;
}

void TFindDRBF::pmARPDClick() {
  // The ARP cache of the computer ("arp -d" elsewhere); no window, no wait.
  network::ClearArpCache();
}

// Sets the two addressing marks from the selected row. It runs on a change of selection and not on
// the opening of the menu, so the marks are right beforehand. Without a block both are off.
void TFindDRBF::PopupMenu1Popup() {
  const int row = StringGrid1->currentRow() + 1;
  const bool has = row >= 1 && row <= search_.Count() && !search_.Row(row).record.empty();
  pmByIp->setChecked(has && search_.Row(row).by_ip);
  pmByBroadcast->setChecked(has && !search_.Row(row).by_ip);
}

void TFindDRBF::SetRowByIp(bool by_ip) {
  const int row = StringGrid1->currentRow() + 1;
  if (row >= 1 && row <= search_.Count() && !search_.Row(row).record.empty()) search_.Row(row).by_ip = by_ip;
  // Needed even when no block is selected: Qt has already flipped the clicked mark, and this puts
  // it back.
  PopupMenu1Popup();
}

void TFindDRBF::button_exportClick() {
  const int row = StringGrid1->currentRow() + 1;
  if (update_ || row < 1 || row > search_.Count() || search_.Row(row).record.empty()) return;
  const ZIB_FIND_INFO_DRBF& block = search_.Row(row).Block();
  std::unique_ptr<rs_device> device(CreateDefaultDevice(13));
  // Without a device object there is nothing to add, and the list stays as it was.
  if (!device) return;
  device->set_conn("udp," + IpToStr(block.Ip) + ":1030");
  device->set_name(network::FieldText(block.Text, 16));
  // The registry takes over ownership. Connection and name are set before this, and the main
  // window is told after it, so it finds the new instrument complete.
  DeviceRegistry.devices.push_back(std::move(device));
  services::MainWindow().InstrumentsAdded();
}

// The text stays in the status line after the box is closed, until StringGrid1Click next writes
// the row's version there.
void TFindDRBF::FtpError(const std::string& text) {
  StatusPanel1->setText(U(text));
  FindDrbfWarn("FTP сообщение", text);
}

// Gets a serial number from the family's list on the FTP server, entered under the adjuster's
// surname. It returns 0 before any connection is made if the family has no list or the surname or
// password is missing.
int TFindDRBF::TakeNextSerialFromFtp(int family) {
  network::SerialListFiles files;
  if (!network::SerialListFilesOf(family, files)) return 0;
  // The surname is asked once per program run even if one is stored, and again whenever it is
  // empty. The flag lives outside the window, so reopening the search does not repeat the
  // question. Cancelling keeps the stored name.
  if (!find_drbf_surname_asked || Naladchik.empty()) {
    pmNaladchikClick();
    find_drbf_surname_asked = true;
  }
  if (Naladchik.empty()) return 0;
  if (FtpPassword.empty()) pmFtpPasswordClick();
  if (FtpPassword.empty()) return 0;
  const foundation::SFtpConnection connection{FtpHost, FtpUser, FtpPassword, 5000};
  const network::SerialFtpResult taken = network::TakeSerialFromFtpList(connection, family, DataFolder, Naladchik);
  // The FTP server and why, after the failed step's own text.
  const std::string why = "\n" + FtpHost + (taken.reason.empty() ? std::string() : ": " + taken.reason);
  switch (taken.outcome) {
    case network::SerialFtpOutcome::kNotConnected:
      FtpError("Не установлено FTP соединение..." + why);
      break;
    case network::SerialFtpOutcome::kGetFailed:
      FtpError("Не удалось принять файл через FTP соединение..." + files.remote + why);
      break;
    case network::SerialFtpOutcome::kPutFailed:
      FtpError("Не удалось записать файл через FTP соединение..." + files.remote + why);
      break;
    // Other outcomes bring up no message here.
    default:
      break;
  }
  // The number is returned after a failed step too, so the caller has to go by the number and not
  // by the message that was shown.
  return taken.number;
}
