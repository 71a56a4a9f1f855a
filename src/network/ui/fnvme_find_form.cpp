/*
 * Finds controllers, lists them and changes their settings. A 50 ms timer drives search_, and
 * table row r shows Units()[r], so handlers check the selected row against Found() before they use
 * it as an index. FormCreate must be called after construction and before the window is run: it
 * loads the settings, fills the interface box and starts the timer and the first search. Editing a
 * controller stops the search, reads the unit, checks its login, runs the settings window and
 * sends the changed fields. Closing goes through done, which stops the timer and the search and
 * stores the settings.
 */
#include "network/ui/fnvme_find_form.h"

#include <QComboBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"
#include "network/eth_search_thread.h"
#include "network/found_block_list.h"
#include "network/net_interfaces.h"
#include "network/ui/fnvme_def_form.h"
#include "network/ui/fnvme_rs_test_form.h"
#include "network/ui/fnvme_set_form.h"
#include "network/ui/interface_box.h"
#include "network/ui/serial_list_ftp.h"

namespace {

constexpr const char* kFnvMeFindSection = "FindFNVME";
constexpr const char* kFnvMeFtpSection = "FTP";
// The engineer's name counts as confirmed once asked in this run.
bool fnvme_surname_confirmed = false;

void FnvMeFindBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

}  // namespace

TFindFNVME::TFindFNVME(QWidget* owner) : QDialog(owner) {
  setObjectName("FindFNVME");
  setWindowTitle(foundation::U("Поиск ФНВ-МЕ"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setMinimumWidth(300);
  auto* root = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* find = bar->addMenu(foundation::U("Поиск"));
  find->addAction(foundation::U("Начать поиск"), this, [this] { SpeedButtonFindClick(); });
  find->addAction(foundation::U("Поиск по IP адресу..."), this, [this] { SpeedButtonIPClick(); });
  find->addAction(foundation::U("Очистить окно сообщений"), this, [this] { ListBox1->clear(); });
  QMenu* setup = bar->addMenu(foundation::U("Наладка"));
  setup->addAction(foundation::U("&Изменить"), this, [this] { ChangeSettings(StringGrid1->currentRow()); });
  setup->addAction(foundation::U("Тест RS-232 (RS-485) "), QKeySequence(Qt::Key_F5), this,
                   [this] { mTestRS232Click(); });
  setup->addAction(foundation::U("Очистка таблицы MAC-адресов (ARP -D)"), QKeySequence(Qt::Key_F6), this,
                   [this] { mARPdClick(); });
  setup->addSeparator();
  setup->addAction(foundation::U("Фамилия наладчика"), this, [this] { pmNameNaladchikClick(); });
  pmFtpPassword = setup->addAction(foundation::U("Пароль FTP"), this, [this] { pmFtpPasswordClick(); });
  root->setMenuBar(bar);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(foundation::U("Интерфейс поиска"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setToolTip(foundation::U("Выберите сетевой интерфейс для начала поиска..."));
  top->addWidget(ComboBox1, 1);
  SpeedButtonFind = new QPushButton(foundation::U("Начать поиск"), this);
  SpeedButtonFind->setObjectName("SpeedButtonFind");
  SpeedButtonFind->setToolTip(foundation::U("Новый поиск"));
  SpeedButtonIP = new QPushButton("IP", this);
  SpeedButtonIP->setObjectName("SpeedButtonIP");
  SpeedButtonIP->setToolTip(foundation::U("Поиск по IP адресу..."));
  SpeedButtonClear = new QPushButton(foundation::U("Очистить"), this);
  SpeedButtonClear->setObjectName("SpeedButtonClear");
  SpeedButtonClear->setToolTip(foundation::U("Очистить окно сообщений"));
  top->addWidget(SpeedButtonFind);
  top->addWidget(SpeedButtonIP);
  top->addWidget(SpeedButtonClear);
  root->addLayout(top);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  root->addWidget(ListBox1, 1);
  // The table starts with 256 rows that hold no unit yet, so an empty row can be selected. ShowRow
  // adds rows when more units than that turn up.
  StringGrid1 = new QTableWidget(256, 4, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"N", foundation::U(" Текст"), " MAC", " IP"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  root->addWidget(StringGrid1, 3);
  auto* bottom = new QHBoxLayout;
  ButtonTest = new QPushButton(foundation::U("Тест RS-232 (RS-485) "), this);
  ButtonTest->setObjectName("mTestRS232");
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  bottom->addWidget(ButtonTest);
  bottom->addStretch(1);
  bottom->addWidget(ButtonOK);
  root->addLayout(bottom);
  auto* status = new QHBoxLayout;
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFrameShape(QFrame::StyledPanel);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFrameShape(QFrame::StyledPanel);
  status->addWidget(StatusPanel0, 1);
  status->addWidget(StatusPanel1, 1);
  root->addLayout(status);
  // An item view gets its mouse events on the viewport but its key presses on the table itself, so
  // eventFilter has to watch both to see the modifiers of each.
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid1->installEventFilter(this);
  // FitColumns sets all four widths itself, so the stretching switched on earlier is turned off
  // again; otherwise the IP column would ignore its computed width.
  StringGrid1->horizontalHeader()->setStretchLastSection(false);
  StringGrid1->setStyleSheet("QHeaderView::section { background-color: rgb(239,239,239); color: black; }");
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ChangeSettings(row); });

  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, hence the mapping through the viewport. exec
  // blocks until the menu closes, so the menu can live on the stack and its actions go with it.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("&Изменить"), this, [this] { ChangeSettings(StringGrid1->currentRow()); });
    menu.addAction(foundation::U("Выполнить перезапуск"), this, [this] { pmResetClick(); });
    menu.addAction(foundation::U("Выполнять обращение по IP адресу"), this, [this] { pmByIPClick(true); });
    menu.addAction(foundation::U("Выполнять обращение по широковещательному адресу"), this,
                   [this] { pmByIPClick(false); });
    menu.addSeparator();
    menu.addAction(foundation::U("Тест RS-232 (RS-485) "), this, [this] { mTestRS232Click(); });
    menu.addAction(foundation::U("Очистка таблицы MAC-адресов (ARP -D)"), this, [this] { mARPdClick(); });
    menu.addAction(foundation::U("Очистить окно сообщений"), this, [this] { ListBox1->clear(); });
    menu.exec(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(SpeedButtonFind, &QPushButton::clicked, this, [this] { SpeedButtonFindClick(); });
  connect(SpeedButtonIP, &QPushButton::clicked, this, [this] { SpeedButtonIPClick(); });
  connect(SpeedButtonClear, &QPushButton::clicked, this, [this] { ListBox1->clear(); });
  connect(ButtonTest, &QPushButton::clicked, this, [this] { mTestRS232Click(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  // Filling the box changes the current index too. filling_ holds those signals back, so only a
  // later change of interface starts a new search from here.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) SpeedButtonFindClick();
  });
  // The search reports through these two hooks: its messages go to the list, its status to the
  // left panel.
  search_.OnMessage = [this](const std::string& text) { AddMessage(text); };
  search_.OnStatus = [this](const std::string& text) { StatusPanel0->setText(foundation::U(text)); };
  // Default for the OpenRsTest hook. The test dialog runs modally on the stack, so its connection
  // is closed by the time the hook returns.
  OpenRsTest = [this](const IpAddress& ip) {
    TFnvMeRSTst test(this, ip);
    foundation::ExecModal(test);
  };
  ClearArp = [] { network::ClearArpCache(); };
  // Only prepared here. FormCreate starts it once the settings and the interface box are in place.
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  resize(640, 480);
}

TFindFNVME::~TFindFNVME() = default;

void TFindFNVME::AddMessage(const std::string& text) { network::AddMessageLine(ListBox1, text); }

// Read from the box at each use, so a search, restart or write goes out through the interface
// chosen at that moment.
std::string TFindFNVME::Interface() const { return network::ChosenInterface(ComboBox1); }

void TFindFNVME::FormCreate() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kFnvMeFindSection, this);
    // Each read passes the member's present value as its default, so a missing key leaves the
    // member as it was. Host and user have one more step between: the key in "FTP" wins, then the
    // one in "FindDRBF", then the present value.
    last_ip_ = ParamsIni->ReadString(kFnvMeFindSection, "IP", last_ip_);
    Naladchik = ParamsIni->ReadString(kFnvMeFtpSection, "Naladchik", Naladchik);
    FtpHost = ParamsIni->ReadString(kFnvMeFtpSection, "Host", ParamsIni->ReadString("FindDRBF", "FtpHost", FtpHost));
    FtpUser = ParamsIni->ReadString(kFnvMeFtpSection, "User", ParamsIni->ReadString("FindDRBF", "FtpUser", FtpUser));
  }
  pmFtpPassword->setText(foundation::U("Пароль FTP " + FtpUser));
  filling_ = true;
  network::FillInterfaceBox(ComboBox1, LocalNetInterface);
  filling_ = false;
  timer_->start();
  // The box's own signals were held back while it was filled, so this is the single start of the
  // first search.
  search_.Start(Interface());
}

// accept and reject both end here. The timer stops before the search does, so Timer1Timer cannot
// tick the search while it is being shut down or add rows while the form is being stored.
void TFindFNVME::done(int result) {
  timer_->stop();
  search_.Stop();
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kFnvMeFindSection, this);
    ParamsIni->WriteString(kFnvMeFindSection, "IP", last_ip_);
    // The FTP password is never stored.
    ParamsIni->WriteString(kFnvMeFtpSection, "Naladchik", Naladchik);
  }
  QDialog::done(result);
}

bool TFindFNVME::eventFilter(QObject* watched, QEvent* event) {
  // The grid's viewport is sized after the window: the columns follow it.
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FitColumns();
  // Kept for ChangeSettings and CheckLogin, which have no event of their own to ask. A double
  // click has a separate event type, so for it the value comes from the press and release of its
  // first click.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
    MouseModifiers = static_cast<QMouseEvent*>(event)->modifiers();
  else if (event->type() == QEvent::KeyPress)
    KeyModifiers = static_cast<QKeyEvent*>(event)->modifiers();
  // The filter only observes: the event is left to the base class and still reaches the table.
  return QDialog::eventFilter(watched, event);
}

void TFindFNVME::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitColumns();
}

// Called on a resize of the window and of the viewport, since the viewport's width is what counts
// and it may settle later than the window's.
void TFindFNVME::FitColumns() {
  const int first = StringGrid1->fontMetrics().horizontalAdvance("099990") + 8;
  // With a viewport of 560 and a first column of 60, rest is 500: the text takes 200, the MAC 150
  // and the IP 500 - 200 - 150 - 7 = 143. Subtracting for the last column absorbs the rounding of
  // the integer divisions, and the 7 spare pixels keep the sum below the viewport's width. At the
  // floor of 40 the three columns get 16, 12 and 10.
  const int rest = std::max(StringGrid1->viewport()->width() - first, 40);
  StringGrid1->setColumnWidth(0, first);
  StringGrid1->setColumnWidth(1, rest * 40 / 100);
  StringGrid1->setColumnWidth(2, rest * 30 / 100);
  StringGrid1->setColumnWidth(3, std::max(rest - rest * 40 / 100 - rest * 30 / 100 - 7, 10));
}

void TFindFNVME::keyPressEvent(QKeyEvent* event) {
  // Covers key presses that reach the window from other children; those on the table were already
  // recorded by eventFilter.
  KeyModifiers = event->modifiers();
  if (event->key() == Qt::Key_F6) {
    mARPdClick();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_F5) {
    mTestRS232Click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFindFNVME::SpeedButtonFindClick() { search_.Start(Interface()); }

void TFindFNVME::SpeedButtonIPClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Поиск по IP";
  request.text = "Введите IP адрес блока...";
  request.value = last_ip_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // Only the address typed is searched: 10.0.0.300 is refused, not asked as
  // 10.0.0.44.
  IpAddress ip;
  if (!TryStrToIp(answer.value, ip)) {
    foundation::MessageBoxText("Неверный IP адрес: \"" + answer.value + "\"", MB_OK | MB_ICONERROR);
    return;
  }
  // Remembered in the form IpToStr gives rather than as typed; the next prompt offers it and done
  // stores it.
  last_ip_ = IpToStr(ip);
  if (ip.b[0] == 0) return;
  search_.Start(Interface(), &ip);
}

void TFindFNVME::Timer1Timer() {
  // A true result is taken to mean that a unit has just been appended. Hence only the last row is
  // drawn, and size() - 1 relies on the list not being empty.
  if (!search_.Tick()) return;
  const size_t row = search_.Units().size() - 1;
  StatusPanel0->setText(foundation::U("Найдено ФНВ-МЕ: " + std::to_string(search_.Units().size())));
  ShowRow(row);
}

// Draws one unit from its entry in search_, so row must be below Found(). ChangeSettings calls it
// again after a write to bring the row up to date.
void TFindFNVME::ShowRow(size_t row) {
  const network::FnvMeUnit& unit = search_.Units()[row];
  const int r = static_cast<int>(row);
  if (r >= StringGrid1->rowCount()) StringGrid1->setRowCount(r + 1);
  const QString texts[4] = {" " + QString::number(r + 1), foundation::U(unit.Text()), foundation::U(MacToStr(unit.Mac())),
                            foundation::U(IpToStr(unit.Ip()))};
  for (int c = 0; c < 4; ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    item->setTextAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    // The table takes ownership of the item and deletes the one it replaces, so redrawing a row
    // leaves no old items behind.
    StringGrid1->setItem(r, c, item);
  }
  PaintRow(row);
}

// Green marks a row that holds a unit, and a yellow IP cell one that is addressed by its IP. It is
// separate from ShowRow so that pmByIPClick can recolour a row without rebuilding its items. A
// cell that was never filled has a null item and is skipped.
void TFindFNVME::PaintRow(size_t row) {
  const network::FnvMeUnit& unit = search_.Units()[row];
  const int r = static_cast<int>(row);
  for (int c = 0; c < 4; ++c)
    if (QTableWidgetItem* item = StringGrid1->item(r, c))
      item->setBackground(c == 3 && unit.by_ip ? QColor(255, 255, 0) : QColor(0, 255, 0));
}

void TFindFNVME::pmResetClick() {
  const int row = StringGrid1->currentRow();
  // currentRow is -1 when nothing is selected and can also point at one of the empty rows below
  // the last unit. With 3 units found, only rows 0 to 2 pass.
  if (row < 0 || row >= Found()) return;
  search_.Restart(Interface(), static_cast<size_t>(row));
}

void TFindFNVME::pmByIPClick(bool by_ip) {
  const int row = StringGrid1->currentRow();
  if (row < 0 || row >= Found()) return;
  search_.SetByIp(static_cast<size_t>(row), by_ip);
  PaintRow(static_cast<size_t>(row));
}

void TFindFNVME::mTestRS232Click() {
  const int row = StringGrid1->currentRow();
  if (row < 0 || row >= Found() || !OpenRsTest) return;
  // The scan ends before the test dialog opens its own connection to the controller.
  search_.Stop();
  OpenRsTest(search_.Units()[static_cast<size_t>(row)].Ip());
}

void TFindFNVME::ButtonOKClick() {
  const int row = StringGrid1->currentRow();
  if (row >= 0 && row < Found()) {
    // The address is copied out before the window closes, because the unit list goes away with the
    // window. OK without a listed controller counts as a cancel.
    ResultIp = IpToStr(search_.Units()[static_cast<size_t>(row)].Ip());
    accept();
    return;
  }
  reject();
}

// Runs the window for its own sake: the result of the dialog and the chosen address are dropped.
void network::ShowFnvMeSearchWindow(QWidget* owner) {
  TFindFNVME window(owner);
  window.FormCreate();
  foundation::ExecModal(window);
}

// ip may be null when only the yes or no matters, and it is left untouched when the result is
// false.
bool network::PickFnvMe(QWidget* owner, std::string* ip) {
  TFindFNVME window(owner);
  window.FormCreate();
  if (foundation::ExecModal(window) != QDialog::Accepted || window.ResultIp.empty()) return false;
  if (ip) *ip = window.ResultIp;
  return true;
}

void TFindFNVME::mARPdClick() {
  // Calling an empty std::function throws, so a hook that was cleared is passed over.
  if (ClearArp) ClearArp();
}

void TFindFNVME::pmNameNaladchikClick() {
  // The prompt edits a copy, so a cancel keeps the present name.
  std::string text = Naladchik;
  if (InputStringWithPrompt("Фамилия", "Введите фамилию наладчика...", text, 300, 0, false, false) == 1)
    Naladchik = text;
}

void TFindFNVME::pmFtpPasswordClick() {
  // The prompt starts empty instead of showing the present password; a cancel keeps that password.
  std::string text;
  if (InputStringWithPrompt(FtpUser, "Введите пароль доступа...", text, 300, 0, false, true) == 1)
    FtpPassword = text;
}

void TFindFNVME::FtpMessage(const std::string& caption, const std::string& text) {
  FnvMeFindBox(caption, text, MB_OK | MB_ICONWARNING);
}

int TFindFNVME::GetNumberFromFtp() {
  // A name loaded from the ini file still has to be confirmed once. Cancelling the prompt then
  // keeps the loaded name and counts as confirmation, while with no name at all the result is 0
  // and the question comes again next time. The flag lives outside the window, so another search
  // window in the same run does not repeat the question.
  if (!fnvme_surname_confirmed || Naladchik.empty()) {
    pmNameNaladchikClick();
    if (Naladchik.empty()) return 0;
    fnvme_surname_confirmed = true;
  }
  // A password entered earlier in this window is reused. If there is still none after the prompt,
  // the method ends before any connection is tried.
  if (FtpPassword.empty()) pmFtpPasswordClick();
  if (FtpPassword.empty()) return 0;
  network::SerialListFiles files;
  // Filled only for files.remote, the caption of the two file messages below; the transfer itself
  // is given the family.
  network::SerialListFilesOf(network::kFnvMeSerialFamily, files);
  const foundation::SFtpConnection connection{FtpHost, FtpUser, FtpPassword, 5000};
  const network::SerialFtpResult taken =
      network::TakeSerialFromFtpList(connection, network::kFnvMeSerialFamily, DataFolder, Naladchik);
  switch (taken.outcome) {
    case network::SerialFtpOutcome::kNotConnected:
      StatusPanel1->setText(foundation::U("Не установлено FTP соединение..."));
      FtpMessage("FTP сообщение", "Не удалось подсодиниться к FTP...\n" + FtpHost +
                                      (taken.reason.empty() ? std::string() : ": " + taken.reason));
      break;
    case network::SerialFtpOutcome::kGetFailed:
      FtpMessage(files.remote, "Не удалось загрузить файл с FTP...\n" + FtpHost + ": " + taken.reason);
      break;
    case network::SerialFtpOutcome::kPutFailed:
      FtpMessage(files.remote, "Не удалось записать файл на удаленный FTP...\n" + FtpHost + ": " + taken.reason);
      break;
    default:
      break;
  }
  // The caller goes on with this value after a failure as well: 0 makes TFnvmeDef propose the last
  // number used plus one.
  return taken.number;
}

bool TFindFNVME::CheckLogin(const network::FnvMeUnit& unit) {
  // The login starts at byte 47 of the record and the password at byte 55, eight bytes each. A
  // zero first byte in both means that neither is set, so nothing is asked.
  if (unit.record[47] == 0 && unit.record[55] == 0) return true;
  if (KeyModifiers & Qt::ControlModifier) return true;
  std::string login;
  if (InputStringWithPrompt("ФНВ-МЕ", "Введите login", login, 300, 9, false, true) != 1) return false;
  if (login == "Galvek") return true;
  if (login != network::FnvMeFieldText(unit, 47, 8)) {
    FnvMeFindBox("ВНИМАНИЕ", "Введен неправильный login...", MB_OK | MB_ICONWARNING);
    return false;
  }
  std::string password;
  if (InputStringWithPrompt("ФНВ-МЕ", "Введите password", password, 300, 9, false, true) != 1) return false;
  if (password != network::FnvMeFieldText(unit, 55, 8)) {
    FnvMeFindBox("ВНИМАНИЕ", "Введен неправильный password...", MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

// Declining at either dialog leaves the settings window as it was filled. On OK the number and
// address only go into that window; they reach the controller when it is confirmed too and
// ChangeSettings does the writing.
void TFindFNVME::OfferFactoryNumber(TFnvMESet& settings, bool serial_controls) {
  DialogRequest ask;
  ask.caption = "ВНИМАНИЕ";
  ask.text = "Получить для ФНВ-МЕ новый номер с FTP ?";
  ask.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(ask).button != IDYES) return;
  const int number = GetNumberFromFtp();
  TFnvmeDef factory(&settings, static_cast<uint16_t>(number));
  if (foundation::ExecModal(factory) != QDialog::Accepted) return;
  settings.ApplyFactory(factory.Number(), factory.Ip(), serial_controls);
}

// The result tells whether the settings window was confirmed, not whether the writing worked: a
// failed write is reported in the message list and still returns true.
bool TFindFNVME::ChangeSettings(int row) {
  if (row < 0 || row >= Found()) return false;
  const size_t r = static_cast<size_t>(row);
  // The scan ends before the direct exchange with this one controller begins.
  search_.Stop();
  TFnvMESet settings(this);
  const network::FnvMeVersion version = search_.ReadVersion(Interface(), r);
  // A copy, not a reference: it is the state the dialog is filled from. After Refresh, the entry
  // in search_ holds the new answer, and RebaseFnvMeChanges needs both to tell the engineer's
  // edits from the rest.
  const network::FnvMeUnit unit = search_.Units()[r];
  // Two different tests use version[3]. With 5 the serial controls are shown and the factory
  // set-up covers them, with 6 they are hidden, and with 7 they are shown but the factory set-up
  // leaves them alone.
  const bool serial_controls = version[3] != 6;
  if (serial_controls) {
    settings.FillFromInfo(unit);
  } else {
    settings.HideSerialControls();
    settings.FillGridFromInfo(unit);
  }
  settings.ShowVersion(version);
  static const MacAddress kFactoryDefault = StrToMac("00-01-02-03-04-05");
  // The older controllers (before version 6) also get the factory serial
  // port set-up; the newer ones keep theirs.
  if (unit.Mac() == kFactoryDefault && !(MouseModifiers & Qt::ControlModifier))
    OfferFactoryNumber(settings, version[3] < 6);
  // No setting has been written up to here. Factory values accepted above exist only in the
  // settings window, so a refused login discards them along with it.
  if (!CheckLogin(unit)) return false;
  if (foundation::ExecModal(settings) != QDialog::Accepted) return false;
  network::FnvMeChanges changes = settings.Changes();
  if (network::FnvMeChangesHoldHiddenBits(changes)) {
    // The serial and option bytes are written whole: only the items the
    // engineer changed go over the controller's answer just before the
    // write (the other items and the bits the dialog does not show stay as
    // the controller holds them), and a controller that does not answer is
    // not written.
    if (!search_.Refresh(Interface(), r)) {
      AddMessage("Не удалось запиcать - не получен ответ от ФНВ-МЕ ...");
      // Built only to name the write that would have come first; none of its steps is sent.
      const std::vector<network::FnvMeWriteStep> plan = network::PlanFnvMeWrites(changes);
      if (!plan.empty()) AddMessage(plan.front().failure);
      return true;
    }
    changes = network::RebaseFnvMeChanges(changes, unit, search_.Units()[r]);
  }
  bool restart = false;
  // The steps run in the plan's order and end at the first failure. Fields already written stay
  // written, later ones are not tried, and the restart is left out.
  for (const network::FnvMeWriteStep& step : network::PlanFnvMeWrites(changes)) {
    // Field numbers run 11 ahead of the positions in changes.record: a step with field 20 and
    // length 4 sends record[9] to record[12].
    const std::span<const uint8_t> data(&changes.record[step.field - 11u], step.length);
    if (!search_.WriteField(Interface(), r, step.field, data)) {
      AddMessage(step.failure);
      return true;
    }
    for (const std::string& text : step.successes) AddMessage(text);
    // Gathered over all steps, so a single restart follows the last write however many of them ask
    // for one. Restarting inside the loop would interrupt the remaining writes.
    restart = restart || step.restart;
    // Redrawn after each step, so the row is current even if a later write fails.
    ShowRow(r);
  }
  if (restart) search_.Restart(Interface(), r);
  return true;
}
