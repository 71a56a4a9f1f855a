/*
 * Polls a ZIB controller through a ZibSession and shows the result in a table, in lamps and in the
 * status panels. The window's controls hold what the user chose, and TakeSettings copies them into
 * the session before an exchange, while the speed and timeout commands write to the session
 * directly. A poll fills the session's rows, records and lamp bits; ShowRows and ShowLamps then
 * draw them, and the table keeps each channel's record index so that a double click can find the
 * channel to write. Settings are read from ParamsIni at the end of construction and written back
 * on closing. RegisterZibInstrumentWindows ties the window to the registry's device types and runs
 * it modally.
 */
#include "engineering/ui/zib500_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "devkit/stored_timeout.h"
#include "engineering/stored_speeds.h"
#include "engineering/ui/fbd_form.h"
#include "engineering/zib_devices.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/program_globals.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "ui_zib500_form.h"

namespace engineering_ui {

// Points at the window constructed last; the constructor sets it and the destructor clears it only
// if it still names that window.
TFormZib500* FormZib500 = nullptr;

namespace {

constexpr const char* kZibSection = "FormZib500";
using engineering::kZibBauds;
constexpr uint32_t kZibLampOn = 0x00FF00;
constexpr uint32_t kZibLampOff = 0xC0C0C0;
// The record number the hidden "Прочитать запись о канале GK" asked last,
// shared by every window of the kind.
int zib_last_record_number = 0;

// Panel 0 takes the clicked row, panel 1 the poll result or the error text, panel 2 the port text
// from the session. The indexes in the SetPanel calls must follow the order of panel_widths, and
// error_panel is the same panel 1 that ShowError uses.
devkit::PollWindowSetup ZibWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 100;  // the first poll right after the window shows
  s.panel_widths = {100, 300, 50};
  s.error_panel = 1;
  return s;
}

// Colours here are 0x00BBGGRR, so red is the low byte and blue the high one, the reverse of the
// usual web order. 0x00FF00 gives rgb(0,255,0) and 0xC0C0C0 gives rgb(192,192,192).
QString ZibColourStyle(uint32_t bgr) {
  const int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return QString("background: rgb(%1,%2,%3); border: 1px solid gray;").arg(r).arg(g).arg(b);
}

// The table's cells: "Значение" light green when it holds text, bright
// green on a row whose channel can be written; the rest white.
class ZibCellDelegate final : public QStyledItemDelegate {
 public:
  ZibCellDelegate(QTableWidget* grid, const engineering::ZibSession* session)
      : QStyledItemDelegate(grid), grid_(grid), session_(session) {}
  // The record index lies under Qt::UserRole in column 1, where ShowRows puts it, not in the value
  // cell being painted. A row without an index, or whose index finds no record, stays light green.
  // The records are looked up at paint time, so the colour follows the session's current list.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    uint32_t colour = 0xFFFFFF;
    if (index.column() == 2 && index.row() > 0 && !index.data().toString().isEmpty()) {
      colour = 0xBBFFBB;
      const QTableWidgetItem* item = grid_->item(index.row(), 1);
      const QVariant record = item ? item->data(Qt::UserRole) : QVariant();
      const engineering::ZIB_GK_Record* r = record.isValid() ? session_->records.Get(record.toInt()) : nullptr;
      if (r && r->writable()) colour = 0x00FF00;
    }
    DrawGridCell(*painter, grid_, index.column(), index.row(), option.rect,
                 (option.state & QStyle::State_Selected) != 0, colour, index.column() == 2, true);
  }

 private:
  QTableWidget* grid_;
  const engineering::ZibSession* session_;
};

// Strips spaces and tabs from both ends: " 17 " becomes "17". Blank text returns early because
// substr with npos as its start would throw.
std::string ZibTrim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number typed into a box: one whole number of min..max, or nothing after
// a message naming the text and the range.
std::optional<int64_t> ZibTyped(const std::string& text, int64_t min, int64_t max) {
  // The limits are passed as int64_t but the message takes doubles, hence the casts; the values
  // used in this window are small enough for a double to hold exactly.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value)
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max)).c_str());
  return value;
}

}  // namespace

// The order matters: setupUi creates the widgets that the member pointers copy, BuildMenus and
// BuildLamps create the actions and labels, and only then can LoadSettings tick, size and restore
// them. Polling does not start here but in the first showEvent.
TFormZib500::TFormZib500(QWidget* owner, const std::string& slave_text, uint8_t port)
    : devkit::TPollWindow(owner, ZibWindowSetup(), Qt::Window),
      ui_(std::make_unique<Ui::TFormZib500>()),
      journal_(DataFolder + "Zib500.log") {
  ui_->setupUi(this);
  setObjectName("FormZib500");
  StringGrid1 = ui_->StringGrid1;
  SpeedButtonRenew = ui_->SpeedButtonRenew;
  CheckBoxAuto = ui_->CheckBoxAuto;
  ButtonFbd = ui_->ButtonFbd;
  RadioGroupMode = ui_->RadioGroupMode;
  LabelModBus = ui_->LabelModBus;
  UpDownSlave = ui_->UpDownSlave;
  // The spin box's inner editor is created by Qt and not by the form, so it is found by type and
  // named by hand.
  EditSlave = UpDownSlave->findChild<QLineEdit*>();
  if (EditSlave) EditSlave->setObjectName("EditSlave");
  PanelDIO = ui_->PanelDIO;
  ui_->Zib500Layout->addWidget(StatusPanels());
  ui_->PanelLeft->setStyleSheet("QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");

  // Text that does not start with a number gives 0 from atoi, and the spin box then pulls the
  // value into its own range.
  UpDownSlave->setValue(std::atoi(ZibTrim(slave_text).c_str()));
  session_.port = port;
  session_.on_port_text = [this](const std::string& text) { SetPanel(2, text); };
  journal_.show_characters = 1;

  StringGrid1->setColumnCount(5);
  // Row 0 holds the titles, because both built-in headers are hidden; this leaves 32 data rows at
  // first. Code that reads or clears data therefore starts from row 1.
  StringGrid1->setRowCount(33);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate keeps a plain pointer to session_, a member of this window, and the grid becomes
  // its parent and deletes it.
  StringGrid1->setItemDelegate(new ZibCellDelegate(StringGrid1, &session_));
  const int widths[5] = {98, 225, 200, 200, 141};
  const char* const titles[5] = {"Регистр", "Параметр", "Значение", "Описание", "Назначение"};
  for (int c = 0; c < 5; ++c) {
    StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->setItem(0, c, new QTableWidgetItem(foundation::U(titles[c])));
  }
  // Every column whole in view: a description as long as "Тз–термостат
  // защиты от замерзания..." widens its column and the window with it.
  foundation::KeepColumnsInView(StringGrid1);
  connect(StringGrid1, &QTableWidget::cellClicked, this,
          [this](int row, int) { SetPanel(0, "Строка " + std::to_string(row)); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGrid1DblClick(); });

  BuildMenus();
  BuildLamps();
  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  // Ticking the box only starts the timer, at the interval the last successful poll left: after a
  // poll with the box clear that is 1000 ms, so the first automatic poll comes a second later and
  // the next ones every 10000 ms. Clearing the box does nothing here; the next poll simply does
  // not restart the timer.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
  });
  // Both radio buttons emit toggled on a change, so only the one switched on acts. The guard skips
  // changes made by ChooseProtocol itself.
  connect(ui_->RadioModeRtu, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !selection_guard_) ChooseProtocol(false);
  });
  connect(ui_->RadioModeTcp, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !selection_guard_) ChooseProtocol(true);
  });
  LoadSettings();
  FormZib500 = this;
  foundation::KeepGridColumnsFitted(this);
}

TFormZib500::~TFormZib500() {
  // A later window may have taken the pointer over, and it must not be cleared under that one.
  if (FormZib500 == this) FormZib500 = nullptr;
}

// Creates the actions that LoadSettings and TakeSettings read, including the journal menu behind
// Journal(), so it has to run before either of them.
void TFormZib500::BuildMenus() {
  auto* bar = new QMenuBar(this);
  ui_->Zib500Layout->setMenuBar(bar);
  QMenu* file = bar->addMenu(foundation::U("Файл"));
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  connect(close_item, &QAction::triggered, this, [this] { close(); });

  QMenu* run = bar->addMenu(foundation::U("Выполнить"));
  QAction* renew = run->addAction(foundation::U("Обновить"));
  renew->setObjectName("mRenew");
  connect(renew, &QAction::triggered, this, [this] { SpeedButtonRenewClick(); });
  // Adds a command to the "Выполнить" menu but leaves it invisible. The handler is captured by
  // value in the inner lambda because the connection outlives this local helper.
  const auto hidden = [this, run](const char* name, const char* caption, void (TFormZib500::*handler)()) {
    QAction* a = run->addAction(foundation::U(caption));
    a->setObjectName(name);
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  mReadText = hidden("mReadText", "Прочитать текстовое описание...", &TFormZib500::mReadTextClick);
  mReadGK = hidden("mReadGK", "Прочитать запись о канале GK", &TFormZib500::mReadGKClick);
  mReadChans = hidden("mReadChans", "Прочитать все каналы", &TFormZib500::mReadChansClick);
  mFunc0x68 = hidden("mFunc0x68", "Функция 0x68", &TFormZib500::mFunc0x68Click);

  QMenu* settings = bar->addMenu(foundation::U("Настройка"));
  QMenu* type = settings->addMenu(foundation::U("Тип"));
  // A QActionGroup is exclusive by default, so ticking one type clears the other. No handler is
  // connected to the types: the choice reaches the session at the next TakeSettings.
  auto* types = new QActionGroup(this);
  mTypeRegulatorZib500 = type->addAction(foundation::U("Регулятор ЗИБ-500"));
  mTypeRegulatorZib500->setObjectName("mTypeRegulatorZib500");
  mTypeZib = type->addAction(foundation::U("Контроллер ЗИБ-xxx"));
  mTypeZib->setObjectName("mTypeZib");
  for (QAction* a : {mTypeRegulatorZib500, mTypeZib}) {
    a->setCheckable(true);
    types->addAction(a);
  }
  mTypeRegulatorZib500->setChecked(true);
  QMenu* mode = settings->addMenu(foundation::U("Режим"));
  auto* modes = new QActionGroup(this);
  mMODBUS = mode->addAction("MODBUS RTU");
  mMODBUS->setObjectName("mMODBUS");
  mMODBUSTCP = mode->addAction("MODBUS/TCP");
  mMODBUSTCP->setObjectName("mMODBUSTCP");
  for (QAction* a : {mMODBUS, mMODBUSTCP}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  // triggered comes from the user's click and not from setChecked, so ChooseProtocol can tick
  // these actions without calling itself again.
  connect(mMODBUS, &QAction::triggered, this, [this] { ChooseProtocol(false); });
  connect(mMODBUSTCP, &QAction::triggered, this, [this] { ChooseProtocol(true); });
  QMenu* speed = settings->addMenu(foundation::U("Скорость MODBUS RTU"));
  auto* speeds = new QActionGroup(this);
  // The menu takes one entry from kZibBauds for each slot of mSpeed, so the table needs at least
  // as many speeds as the array has slots.
  for (size_t k = 0; k < mSpeed.size(); ++k) {
    mSpeed[k] = speed->addAction(QString::number(kZibBauds[k]));
    mSpeed[k]->setObjectName(QString("m%1").arg(kZibBauds[k]));
    mSpeed[k]->setCheckable(true);
    speeds->addAction(mSpeed[k]);
    const int baud = kZibBauds[k];
    // The speed goes straight into the session; TakeSettings does not copy it, and it takes part
    // in later exchanges only.
    connect(mSpeed[k], &QAction::triggered, this, [this, baud] { session_.baud = baud; });
  }
  mDoRead = settings->addAction(foundation::U("Читать назначение"));
  mDoRead->setObjectName("mDoRead");
  mDoRead->setCheckable(true);
  mTimeOut = settings->addAction(foundation::U("Таймаут"));
  mTimeOut->setObjectName("mTimeOut");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  mStatusOnly = settings->addAction(foundation::U("Сообщения только в статусной строке"));
  mStatusOnly->setObjectName("mStatusOnly");
  mStatusOnly->setCheckable(true);

  QMenu* window = bar->addMenu(foundation::U("Окно"));
  mFBD = window->addAction(foundation::U("Состояние FBD"));
  mFBD->setObjectName("mFBD");
  // The settings are taken first, so that the session behind this window matches the controls
  // before the FBD window opens over it.
  const auto open_fbd = [this] {
    TakeSettings();
    TFormFbd fbd(this);
    foundation::ExecModal(fbd);
  };
  connect(mFBD, &QAction::triggered, this, open_fbd);
  connect(ButtonFbd, &QPushButton::clicked, this, open_fbd);

  AddJournalMenu(bar, &journal_, "Вести журнал обмена (\"Zib500.log\")", "Журнал обмена с \"ЗИБ-500\"");

  const devkit::GridExportMenu exports =
      devkit::AddGridExportMenu(this, StringGrid1, "ЗИБ-500", "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  GridPopup = exports.menu;
  pmToText = exports.to_text;
  pmToExcel = exports.to_csv;
  pmMicrosoftEcxel = exports.to_excel;
  pmToText->setObjectName("pmToText");
  pmToExcel->setObjectName("pmToExcel");
  pmMicrosoftEcxel->setObjectName("pmMicrosoftEcxel");
  GridPopup->addSeparator();
  pmFont = GridPopup->addAction(foundation::U("Шрифт"));
  pmFont->setObjectName("pmFont");
  connect(pmFont, &QAction::triggered, this, [this] { ChooseFont(); });
  GridPopup->addSeparator();
  pmCopyRow = GridPopup->addAction(foundation::U("Копировать строку в буфер обмена"));
  pmCopyRow->setObjectName("pmCopyRow");
  connect(pmCopyRow, &QAction::triggered, this, [this] { pmCopyRowClick(); });
  pmCopyDescr = GridPopup->addAction(foundation::U("Копировать \"Описание\" в буфер обмена"));
  pmCopyDescr->setObjectName("pmCopyDescr");
  connect(pmCopyDescr, &QAction::triggered, this, [this] { pmCopyDescrClick(); });
  mCopyText = GridPopup->addAction(foundation::U("Копировать \"Назначение\" в буфер обмена"));
  mCopyText->setObjectName("mCopyText");
  connect(mCopyText, &QAction::triggered, this, [this] { mCopyTextClick(); });
}

// Lamps are numbered from 1 as on their captions, while the arrays start at 0: DO1 is ShapeDO[0]
// in layout row 1, column 0, and DI1 is ShapeDI[0] in the same row, column 1.
void TFormZib500::BuildLamps() {
  auto* grid = ui_->PanelDIOLayout;
  for (int n = 1; n <= 11; ++n) {
    auto* lamp = new QLabel(QString("DO%1").arg(n), PanelDIO);
    lamp->setObjectName(QString("ShapeDO%1").arg(n));
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFixedSize(48, 16);
    grid->addWidget(lamp, n, 0);
    ShapeDO[static_cast<size_t>(n - 1)] = lamp;
  }
  for (int n = 1; n <= 10; ++n) {
    auto* lamp = new QLabel(QString("DI%1").arg(n), PanelDIO);
    lamp->setObjectName(QString("ShapeDI%1").arg(n));
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFixedSize(48, 16);
    grid->addWidget(lamp, n, 1);
    ShapeDI[static_cast<size_t>(n - 1)] = lamp;
  }
}

// Restores the stored choices, or falls back to defaults when there is no ParamsIni. The protocol
// is applied last, and an opener that calls SetProtocol after construction overrides it.
void TFormZib500::LoadSettings() {
  bool tcp_setting = false;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    // The key is stored with the opposite sense: true means RTU. With the file present but the key
    // absent, the result is TCP; without any file it stays RTU.
    tcp_setting = !ini.ReadBool(kZibSection, "ComModbus", false);
    session_.baud = engineering::LoadZibBaud(ini, kZibSection);
    mDoRead->setChecked(ini.ReadBool(kZibSection, "DoRead", true));
    const bool log = ini.ReadBool(kZibSection, "Log", false);
    Journal().clear_on_renew->setChecked(ini.ReadBool(kZibSection, "ClearOnRenew", false));
    session_.timeout = devkit::ReadStoredTimeout(
        ini, kZibSection, "TimeOut", 300, devkit::TimeoutRange{engineering::kZibMinTimeoutMs, engineering::kZibMaxTimeoutMs});
    mStatusOnly->setChecked(ini.ReadBool(kZibSection, "StatusOnly", false));
    // Only a service copy resumes a journal that was on at the last closing; elsewhere the stored
    // flag is ignored and the menu is hidden.
    if (IsServiceCopy()) {
      if (log) {
        journal_.enable(true);
        // The tick follows what the journal reports after enabling, not what was asked for.
        Journal().keep->setChecked(journal_.on());
      }
    } else {
      HideJournalMenu();
    }
    QFont font = StringGrid1->font();
    // Without a stored font name the grid keeps the font it already has. The colour that ReadFont
    // returns is not used.
    if (!ini.ReadString(kZibSection, "Font_Name", "").empty()) {
      QColor colour;
      foundation::ReadFont(ini, kZibSection, "Font", font, colour);
    }
    // The rows take the text's height whether a font was stored or not.
    SetGridFont(font);
    foundation::LoadForm(ini, kZibSection, this);
    foundation::LoadGrid(ini, kZibSection, StringGrid1);
  } else {
    mDoRead->setChecked(true);
    SetGridFont(StringGrid1->font());
    if (!IsServiceCopy()) HideJournalMenu();
  }
  // A speed that is not in the table leaves every entry unticked, though the session still uses
  // it.
  for (size_t k = 0; k < mSpeed.size(); ++k) mSpeed[k]->setChecked(kZibBauds[k] == session_.baud);
  ChooseProtocol(tcp_setting);
}

// The one place where the menu, the radio buttons and the label are brought into step. Setting a
// radio button emits toggled, which would call back in here, so the guard is raised around that
// line; the menu action needs none. The session learns of the choice only through TakeSettings,
// which reads the menu action.
void TFormZib500::ChooseProtocol(bool tcp) {
  (tcp ? mMODBUSTCP : mMODBUS)->setChecked(true);
  selection_guard_ = true;
  (tcp ? ui_->RadioModeTcp : ui_->RadioModeRtu)->setChecked(true);
  selection_guard_ = false;
  LabelModBus->setText(tcp ? "MODBUS TCP" : "MODBUS RTU");
}

void TFormZib500::SetProtocol(bool tcp) {
  // The cast gives null when there is no current connection or it is of another kind, and then the
  // caller's choice stands. On a raw TCP port a request for RTU is turned into TCP, never the
  // other way round.
  auto* raw = dynamic_cast<TRawRS232Connection*>(CurrentConnection);
  if (raw && raw->port_kind() == kPortRawTcp) tcp = true;
  ChooseProtocol(tcp);
}

void TFormZib500::SetControllerType(bool zib_xxx) { (zib_xxx ? mTypeZib : mTypeRegulatorZib500)->setChecked(true); }

void TFormZib500::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  // Qt sends a show event each time the window is shown again, so the flag keeps polling from
  // being started twice.
  if (started_) return;
  started_ = true;
  StartPolling();
}

// Must run before an exchange, as the session does not watch the controls. Speed and timeout are
// missing here because their commands already write into the session.
void TFormZib500::TakeSettings() {
  session_.slave = static_cast<uint8_t>(UpDownSlave->value());
  session_.tcp = mMODBUSTCP->isChecked();
  session_.zib_xxx = mTypeZib->isChecked();
  session_.read_purpose = mDoRead->isChecked();
  session_.journal = &journal_;
}

void TFormZib500::Tick() { Timer1Timer(); }

void TFormZib500::SpeedButtonRenewClick() {
  // Clearing comes before the poll, so the journal then holds the new exchange only. Polls by the
  // timer do not clear it.
  if (Journal().clear_on_renew->isChecked()) journal_.clear();
  Timer1Timer();
}

// One full poll cycle, used by both the timer and the "Обновить" command. The timer is stopped
// first and started again only at the end of a successful poll with automatic mode on, so polls
// cannot pile up, and after a failure automatic polling rests until the user renews or ticks the
// box again.
void TFormZib500::Timer1Timer() {
  PollTimer()->stop();
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    for (int c = 0; c < 5; ++c) delete StringGrid1->takeItem(r, c);
  PanelDIO->hide();
  TakeSettings();
  engineering::ZibSession::PollResult result;
  {
    TWaitCursor wait;
    result = session_.Poll();
  }
  // No rows are drawn and no message is given at this point; the table stays empty and the lamps
  // hidden.
  if (result == engineering::ZibSession::PollResult::kPortFailed) return;
  // Drawn before the failure check, so whatever the session holds in rows after a broken exchange
  // is still shown.
  ShowRows();
  if (session_.lamps) ShowLamps();
  // A negative value leaves the menu item and the button as they were; 1 offers the FBD window and
  // other values withdraw it.
  if (session_.fbd >= 0) {
    mFBD->setEnabled(session_.fbd == 1);
    ButtonFbd->setVisible(session_.fbd == 1);
  }
  if (result == engineering::ZibSession::PollResult::kFailed) {
    ShowError(session_.last_error);
    return;
  }
  SetPanel(1, "Данные получены... " + std::to_string(session_.polls));
  // The shorter interval is only prepared, not started, so that ticking the automatic box later
  // brings a poll after one second instead of ten.
  PollTimer()->setInterval(CheckBoxAuto->isChecked() ? 10000 : 1000);
  if (CheckBoxAuto->isChecked()) PollTimer()->start();
  StringGrid1->viewport()->update();
}

// Puts session row k into table row k + 1, below the titles. With 12 rows, a channel table is set
// to 13 rows, while a regulator table that already has 33 keeps all 33. An empty channel list
// still leaves 2 rows: the titles and one blank line.
void TFormZib500::ShowRows() {
  const int used = static_cast<int>(session_.rows.size()) + 1;
  // A regulator table leaves the rows of an earlier poll, empty; a channel
  // table is cut to its rows.
  StringGrid1->setRowCount(session_.zib_xxx ? std::max(used, 2) : std::max(used, StringGrid1->rowCount()));
  for (size_t k = 0; k < session_.rows.size(); ++k) {
    const engineering::ZibRow& row = session_.rows[k];
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(foundation::U(row.cells[static_cast<size_t>(c)]));
      // Links the row to its record for the delegate and StringGrid1DblClick. A negative record
      // means that no channel stands behind the row, so it gets no link and cannot be written.
      if (c == 1 && row.record >= 0) item->setData(Qt::UserRole, row.record);
      StringGrid1->setItem(static_cast<int>(k) + 1, c, item);
    }
  }
}

// Bit n - 1 of the state is lamp n: outputs equal to 5 has bits 0 and 2 set, so DO1 and DO3 light
// up. Each lamp is set on every call, lit or not, so no state from an earlier poll survives.
void TFormZib500::ShowLamps() {
  const auto set = [](QLabel* lamp, bool on, const std::string& name, const std::string& description) {
    const uint32_t colour = on ? kZibLampOn : kZibLampOff;
    // LampColour reads this property back, which spares it from parsing the style sheet.
    lamp->setProperty("colour", colour);
    lamp->setStyleSheet(ZibColourStyle(colour));
    lamp->setToolTip(foundation::U(description.empty() ? name : name + " - " + description));
  };
  for (int n = 1; n <= 11; ++n)
    set(ShapeDO[static_cast<size_t>(n - 1)], (session_.outputs >> (n - 1)) & 1, "DO" + std::to_string(n),
        session_.output_descriptions[static_cast<size_t>(n - 1)]);
  for (int n = 1; n <= 10; ++n)
    set(ShapeDI[static_cast<size_t>(n - 1)], (session_.inputs >> (n - 1)) & 1, "DI" + std::to_string(n),
        session_.input_descriptions[static_cast<size_t>(n - 1)]);
  PanelDIO->show();
}

// n counts from 1 and must stay within 1..11 for outputs or 1..10 for inputs; it is not checked
// here. The text is whatever the last ShowLamps set.
std::string TFormZib500::LampHint(bool output, int n) const {
  const QLabel* lamp = output ? ShapeDO[static_cast<size_t>(n - 1)] : ShapeDI[static_cast<size_t>(n - 1)];
  return lamp->toolTip().toStdString();
}

uint32_t TFormZib500::LampColour(bool output, int n) const {
  const QLabel* lamp = output ? ShapeDO[static_cast<size_t>(n - 1)] : ShapeDI[static_cast<size_t>(n - 1)];
  return lamp->property("colour").toUInt();
}

bool TFormZib500::JournalMenuShown() const { return Journal().menu && Journal().menu->menuAction()->isVisible(); }

// The column comes first here but second in QTableWidget::item. A cell without an item, as after
// the clearing in Timer1Timer, reads as empty text.
std::string TFormZib500::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// The journal gets the text in either mode. With the status-only option the message replaces the
// poll text in panel 1 and the user is not interrupted by a box.
void TFormZib500::ShowError(const std::string& text) {
  journal_.write_text(text);
  if (mStatusOnly->isChecked()) {
    PollTimer()->stop();
    SetPanel(1, text);
    return;
  }
  ShowErrorBox(text);
}

// Finds the channel through the index stored in the row, asks for a value, has PlanZibWrite check
// it and turn it into a plan, then sends the plan as a coil or as registers. Leaving any prompt or
// failing a check returns before anything is sent. Success is silent, and the table is not read
// again here, so the new value appears with a later poll.
void TFormZib500::StringGrid1DblClick() {
  if (session_.records.Count() == 0) return;
  const int row = StringGrid1->currentRow();
  if (row < 1) return;
  const QTableWidgetItem* item = StringGrid1->item(row, 1);
  const QVariant index = item ? item->data(Qt::UserRole) : QVariant();
  if (!index.isValid()) return;
  const engineering::ZIB_GK_Record* record = session_.records.Get(index.toInt());
  if (!record || !record->writable()) return;
  TakeSettings();
  engineering::ZibWritePlan plan;
  // This type is written as the current time, without asking for a value: 8 bytes fill 4 registers
  // of 16 bits each.
  if (record->dataType() == 12) {
    if (!AskYesNo("Записать текущее время?")) return;
    const std::array<uint8_t, 8> now = engineering::CurrentTimeRecord();
    std::copy(now.begin(), now.end(), plan.bytes.begin());
    plan.registers = 4;
  } else {
    // The prompt opens with the value now in the table. Blank input counts as a cancel, not as an
    // empty value.
    std::string value = Cell(2, row);
    if (InputString("Введите значение", value, 40, false, false) != IDOK) return;
    value = ZibTrim(value);
    if (value.empty()) return;
    // A bad value is reported as information and every other refusal as an error, both with the
    // text the check prepared.
    switch (engineering::PlanZibWrite(*record, value, &plan)) {
      case engineering::ZibWriteCheck::kOk: break;
      case engineering::ZibWriteCheck::kBadValue: ShowInfoMessage("%s", plan.message.c_str()); return;
      default: ShowErrorMessage("%s", plan.message.c_str()); return;
    }
    if (!plan.confirm.empty() && !AskYesNo("%s", plan.confirm.c_str())) return;
  }
  TWaitCursor wait;
  // plan.coil picks the command: a single coil by Modbus function 5, otherwise registers by
  // function 16, as the messages say. Both go to the record's write address, which is held apart
  // from its read address.
  if (plan.coil) {
    if (session_.WriteCoil(record->addressWrite(), plan.on) == engineering::ZibSession::WriteResult::kFailed)
      ShowErrorMessage("Не удалось записать значение командой 5...\n%s", session_.last_error.c_str());
    return;
  }
  switch (session_.WriteRegisters(record->addressWrite(), plan)) {
    case engineering::ZibSession::WriteResult::kFailed:
      ShowErrorMessage("Не удалось записать значение командой 16...\n%s", session_.last_error.c_str());
      break;
    case engineering::ZibSession::WriteResult::kBadAnswer: ShowErrorMessage("Ошибка в ответе..."); break;
    default: break;
  }
}

// Numbers from 0 up to the maximum are accepted, and small ones are then raised to the minimum, so
// typing 0 gives kZibMinTimeoutMs instead of an error. Cancelling or a refused number keeps the
// old timeout.
void TFormZib500::mTimeOutClick() {
  std::string value = std::to_string(session_.timeout);
  if (InputString("Введите таймаут в мс", value, 10, false, false) != IDOK) return;
  if (const std::optional<int64_t> ms = ZibTyped(value, 0, engineering::kZibMaxTimeoutMs))
    session_.timeout = std::max<int>(engineering::kZibMinTimeoutMs, static_cast<int>(*ms));
}

void TFormZib500::mReadTextClick() {
  std::string reg = std::to_string(prompt_register_);
  if (InputString("Введите адрес регистра хранения", reg, 10, false, false) != IDOK) return;
  std::string signal = std::to_string(prompt_signal_);
  if (InputString("Введите номер сигнала или 0", signal, 10, false, false) != IDOK) return;
  // Register and record are 16 bits each: a larger number is refused, not
  // read at its low 16 bits.
  const std::optional<int64_t> reg_number = ZibTyped(reg, 0, 65535);
  if (!reg_number) return;
  const std::optional<int64_t> signal_number = ZibTyped(signal, 0, 65535);
  if (!signal_number) return;
  // Both numbers are remembered only after both have passed, so a refused entry leaves the earlier
  // pair as the next suggestion.
  prompt_register_ = static_cast<uint16_t>(*reg_number);
  prompt_signal_ = static_cast<uint16_t>(*signal_number);
  TakeSettings();
  if (!session_.OpenPort()) return;
  std::string text;
  const bool ok = session_.ReadDescriptionText(prompt_register_, prompt_signal_, &text);
  // Copied before the port is closed, so the text shown belongs to the read whatever closing does
  // to last_error. The port is closed on both outcomes, before any message waits for the user.
  const std::string error = session_.last_error;
  session_.ClosePort();
  if (!ok) {
    ShowError(error);
    return;
  }
  ShowInfoMessage("Номер регистра: %u\nНомер записи:   %u\nЗначение: %s", prompt_register_, prompt_signal_, text.c_str());
}

void TFormZib500::mReadGKClick() {
  std::string number = std::to_string(zib_last_record_number);
  if (InputString("Введите номер записи", number, 10, false, false) != IDOK) return;
  // The upper limit is the largest 32-bit int, so the cast below cannot lose digits. The number is
  // kept even when the read then fails.
  const std::optional<int64_t> record = ZibTyped(number, 0, INT32_MAX);
  if (!record) return;
  zib_last_record_number = static_cast<int>(*record);
  TakeSettings();
  if (!session_.OpenPort()) return;
  const bool ok = session_.ReadGkRecord(zib_last_record_number);
  const std::string error = session_.last_error;
  session_.ClosePort();
  if (!ok) {
    ShowError(error);
    return;
  }
  // ReadGkRecord leaves the raw record in the session's buffer; this object gives access to its
  // fields.
  const engineering::ZIB_GK_Record r(session_.record_buffer);
  ShowInfoMessage(
      "Номер записи: %d\naddressRead:  %u\naddressWrite: %u\nname:         %s\nparamType:    %u\ndataType:     "
      "%u\nmask:         %u\naccess:       %u",
      zib_last_record_number, r.addressRead(), r.addressWrite(), r.name().c_str(), r.paramType(), r.dataType(),
      r.mask(), r.access());
}

void TFormZib500::mReadChansClick() {
  TakeSettings();
  // The list is emptied before the port is opened. If opening fails it stays empty, and
  // StringGrid1DblClick then refuses to write until records are read again.
  session_.records.Clear();
  if (!session_.OpenPort()) return;
  const bool ok = session_.ReadChannelList();
  const std::string error = session_.last_error;
  session_.ClosePort();
  if (!ok) {
    ShowError(error);
    return;
  }
  ShowInfoMessage("%d", session_.records.Count());
}

void TFormZib500::mFunc0x68Click() {
  TakeSettings();
  uint8_t data[4] = {};
  if (!session_.ReadUserData(3, data, 4)) return;
  ShowInfoMessage("Получено: %u,%u,%u,%u", data[0], data[1], data[2], data[3]);
}

// Joins the row with semicolons, its number first: row 3 with cells 10, T, 21, a, b gives
// "3;Регистр 10;T;21;a;b". Nothing is copied for the title row or when no row is current, where
// currentRow is -1.
void TFormZib500::pmCopyRowClick() {
  const int r = StringGrid1->currentRow();
  if (r < 1) return;
  std::string text = std::to_string(r) + ";Регистр " + Cell(0, r);
  for (int c = 1; c <= 4; ++c) text += ";" + Cell(c, r);
  CopyTextToClipboard(text);
}

void TFormZib500::pmCopyDescrClick() {
  const int r = StringGrid1->currentRow();
  if (r >= 1) CopyTextToClipboard(Cell(3, r));
}

void TFormZib500::mCopyTextClick() {
  const int r = StringGrid1->currentRow();
  if (r >= 1) CopyTextToClipboard(Cell(4, r));
}

// Row height follows the font: a font 16 pixels high gives rows of 24. Used both for the stored
// font and for a newly chosen one, so the two always look alike.
void TFormZib500::SetGridFont(const QFont& font) {
  StringGrid1->setFont(font);
  StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 8);
  StringGrid1->viewport()->update();
}

void TFormZib500::ChooseFont() {
  QFontDialog dialog(StringGrid1->font(), this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  SetGridFont(dialog.selectedFont());
  // Stored under the same "Font" prefix that LoadSettings reads. The dialog result carries no
  // colour, so black is written to complete the entry.
  if (ParamsIni) foundation::WriteFont(*ParamsIni, kZibSection, "Font", dialog.selectedFont(), QColor(Qt::black));
}

// Stores the window's state after the base class has done its own closing. The values come from
// the controls and the session as they stand now, even if no poll has used them, and Save comes
// last so that it covers all the writes above it.
void TFormZib500::FormClose() {
  devkit::TPollWindow::FormClose();
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kZibSection, this);
  foundation::StoreGrid(ini, kZibSection, StringGrid1);
  ini.WriteInteger(kZibSection, "Baud", session_.baud);
  ini.WriteBool(kZibSection, "DoRead", mDoRead->isChecked());
  ini.WriteBool(kZibSection, "Log", journal_.on());
  ini.WriteBool(kZibSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ini.WriteInteger(kZibSection, "TimeOut", session_.timeout);
  ini.WriteBool(kZibSection, "StatusOnly", mStatusOnly->isChecked());
  ini.WriteInteger(kZibSection, "Slave", UpDownSlave->value());
  ini.Save();
}

void RegisterZibInstrumentWindows() {
  engineering::RegisterZibDevices();
  // The window on the instrument's own connection, which the registry makes
  // the current one while it is open.
  for (uint32_t type : {engineering::ZibDevice::kZib500Tcp, engineering::ZibDevice::kZib500,
                        engineering::ZibDevice::kZibXxxTcp, engineering::ZibDevice::kZibXxx}) {
    // The same opener serves all the types: it captures nothing and asks the device itself for
    // protocol and controller kind. The window lives on the stack, so ExecModal must return before
    // it is destroyed and FormZib500 is cleared.
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t port) {
      auto* zib = dynamic_cast<engineering::ZibDevice*>(&device);
      if (!zib) return;
      TFormZib500 window(main_window, device.get_addr().value, static_cast<uint8_t>(port));
      // Called after construction so that the device's own protocol replaces the one LoadSettings
      // took from the stored settings.
      window.SetProtocol(zib->tcp());
      if (zib->zib_xxx()) window.SetControllerType(true);
      foundation::ExecModal(window);
    });
  }
}

}  // namespace engineering_ui
