/*
 * Runs the modal window that polls a water meter over the shared connection and shows its values
 * in a grid, reads its daily archive into a list and searches the line for a meter's address. A
 * poll opens the port if needed and sends four requests in turn; PollFunction passes each through
 * Exchange, checks the answer and writes its rows. The search timer probes one address a tick and
 * starts a poll at the first that answers correctly. The flags `polling_` and `probing_` keep
 * these from overlapping, since messages still run during the work. Failures meet in ReportError,
 * and settings are loaded in the constructor and saved in FormClose.
 */
#include "logger/ui/akron_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QEvent>

#include <algorithm>
#include <functional>
#include <climits>
#include <optional>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "logger/akron_meter.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace logger_ui {

// Does not own the window: MakeAkronWindow sets it, its caller holds the unique_ptr, and the
// destructor clears it.
TFormAkron* FormAkron = nullptr;

namespace {

constexpr const char* kAkronSection = "FormAkron";
constexpr const char* kAkronCaption = "Счётчик воды АКРОН-01";
// The order matters: the index here is also the index in SpeedItems, the number stored as "Baud"
// and the offset of the adapter's speed code.
const char* const kAkronSpeeds[4] = {"1200", "2400", "4800", "9600"};

// Panel 0 shows what is being done, panel 1 results and errors, panel 2 the slave address.
devkit::PollWindowSetup AkronWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar1";
  setup.timer_ms = 1000;
  setup.panel_widths = {300, 400, 50};
  setup.error_panel = 1;
  return setup;
}

// The answer time-out: from the 5 ms the box asks for up to the longest
// wait of a window (the exchanges stand the window still while they wait).
constexpr devkit::TimeoutRange kAkronTimeOutRange{5, devkit::kLongestAnswerTimeoutMs};

// A whole number the operator typed, or none after the box that names the
// range.
std::optional<int64_t> AkronTypedInteger(const std::string& text, int64_t min, int64_t max) {
  // The limits are inclusive bounds the callers rely on when they narrow the result, for example
  // to the 8 bits of an address.
  if (const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max)) return value;
  foundation::MessageBoxCaption("Неправильные данные",
                                foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max)),
                                MB_OK | MB_ICONWARNING);
  return std::nullopt;
}

// Asks a number under the caption "Адрес" with `prompt`.
std::optional<int64_t> AkronAsk(const std::string& caption, const char* prompt, const std::string& initial, int64_t min,
                                int64_t max) {
  std::string value = initial;
  // A cancelled box and a refused number both come back as none; the second has already shown its
  // own message, so callers just return.
  if (InputStringWithPrompt(caption, prompt, value, 0, 0, false, false) != IDOK) return std::nullopt;
  return AkronTypedInteger(value, min, max);
}

// The grid's own painter: the heads (row 0, bold) and the labels (column
// 0) on a light grey fading fill; a value row green when the last poll set
// it, else white; a selected cell blue with its text in the row's colour.
class AkronCellDelegate final : public QStyledItemDelegate {
 public:
  // `marked` is asked at each paint instead of storing a colour in the items, so a changed mark
  // shows only after a repaint.
  AkronCellDelegate(QObject* parent, std::function<bool(int row)> marked)
      : QStyledItemDelegate(parent), marked_(std::move(marked)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const int column = index.column();
    const QRect rect = option.rect;
    painter->save();
    QFont font = option.font;
    // Set at paint time from the row, so the head stays bold whatever font the operator picks for
    // the grid.
    font.setBold(row == 0);
    painter->setFont(font);
    // Colours are in the Windows order, blue in the high byte: FF0000h is blue and 00FF00h green.
    uint32_t back = 0xEFEFEF;
    uint32_t pen = 0x000000;
    int align = Qt::AlignCenter;
    if (row != 0 && column != 0) {
      const uint32_t row_colour = marked_(row) ? 0x00FF00 : 0xFFFFFF;
      const bool selected = (option.state & QStyle::State_Selected) != 0;
      back = selected ? 0xFF0000 : row_colour;
      // A selected row that the poll has set shows green text on blue, so the mark is not lost
      // under the selection.
      pen = selected ? row_colour : 0x000000;
      if (column == 1) align = Qt::AlignLeft | Qt::AlignVCenter;
    }
    FillRectFadingGradient(*painter, rect, back);
    painter->setPen(foundation::WinColor(pen));
    // Parameter names are aligned left and would touch the cell's edge without the 3 pixels.
    painter->drawText(column == 1 && row != 0 ? rect.adjusted(3, 0, 0, 0) : rect, align, index.data().toString());
    painter->restore();
  }

 private:
  std::function<bool(int row)> marked_;
};

}  // namespace

std::unique_ptr<TFormAkron> MakeAkronWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  // Validated before the window is built, so a bad address returns null with no port use begun and
  // nothing to undo.
  const std::optional<int64_t> slave = AkronTypedInteger(address_text, 0, 255);
  if (!slave) return nullptr;
  auto window = std::make_unique<TFormAkron>(owner, static_cast<uint8_t>(*slave), port);
  FormAkron = window.get();
  return window;
}

// Builds the widgets first, then fills the grid, then applies stored settings, because the
// settings act on the grid, menu items and journal made earlier. Nothing is sent to the meter
// here; the first poll waits for showEvent.
TFormAkron::TFormAkron(QWidget* owner, uint8_t slave, uint8_t port)
    : devkit::TPollWindow(owner, AkronWindowSetup(),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      slave_(slave),
      port_(port) {
  setObjectName(QStringLiteral("FormAkron"));
  setWindowTitle(foundation::U(kAkronCaption));
  setModal(true);
  resize(640, 560);
  connection_ = CurrentConnection;
  // Pairs with one EndUse, made by FormClose or, if that never ran, by the destructor.
  if (connection_) connection_->BeginUse();
  // Must exist before the journal menu is added below, which takes the raw pointer.
  log_ = std::make_unique<SERIAL_LOG>(DataFolder + "Akron.log");
  // No poll may start on a window that is still being built; Timer1Timer starts the timer again
  // when automatic renewal is on.
  PollTimer()->stop();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  mFile = MainMenu1->addMenu(foundation::U("&Файл"));
  mFile->setObjectName(QStringLiteral("mFile"));
  QAction* exit = mFile->addAction(foundation::U("Закрыть"));
  exit->setObjectName(QStringLiteral("mExit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  mSettings = MainMenu1->addMenu(foundation::U("Установки"));
  mSettings->setObjectName(QStringLiteral("mSettings"));
  mAddress = mSettings->addAction(foundation::U("Сетевой адрес ..."));
  mAddress->setObjectName(QStringLiteral("mAddress"));
  connect(mAddress, &QAction::triggered, this, [this] { mAddressClick(); });
  mTimeOut = mSettings->addAction(foundation::U("Таймаут"));
  mTimeOut->setObjectName(QStringLiteral("mTimeOut"));
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  mSpeed = mSettings->addMenu(foundation::U("Скорость"));
  mSpeed->setObjectName(QStringLiteral("mSpeed"));
  // The items are checkable but stand in no exclusive group, so SpeedItemClick itself keeps
  // exactly one checked.
  for (int i = 0; i < 4; ++i) {
    QAction* item = mSpeed->addAction(QString::fromLatin1(kAkronSpeeds[i]));
    item->setObjectName(QStringLiteral("m%1").arg(QString::fromLatin1(kAkronSpeeds[i])));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, i] { SpeedItemClick(i); });
    SpeedItems[static_cast<size_t>(i)] = item;
  }
  mStatusOnly = mSettings->addAction(foundation::U("Сообщения только в статусной строке"));
  mStatusOnly->setObjectName(QStringLiteral("mStatusOnly"));
  mStatusOnly->setCheckable(true);
  const devkit::JournalMenu journal = AddJournalMenu(MainMenu1, log_.get(), "Вести журнал обмена (\"Akron.log\")",
                                                     "Журнал обмена со счётчиком Акрон-01");
  column->setMenuBar(MainMenu1);

  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  Panel2 = new QWidget(body);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedWidth(121);
  auto* buttons = new QVBoxLayout(Panel2);
  SpeedButtonRenew = devkit::MakeSpeedButton(Panel2, "SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload, this);
  SpeedButtonSearch = devkit::MakeSpeedButton(Panel2, "SpeedButtonSearch", "Поиск", QStyle::SP_FileDialogContentsView, this);
  SpeedButtonClose = devkit::MakeSpeedButton(Panel2, "SpeedButtonClose", "Закрыть", QStyle::SP_DialogCloseButton, this);
  for (QToolButton* b : {SpeedButtonRenew, SpeedButtonSearch, SpeedButtonClose}) {
    b->setMinimumSize(108, 74);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  Panel2->setAutoFillBackground(true);
  QPalette panel = Panel2->palette();
  panel.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  Panel2->setPalette(panel);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  connect(SpeedButtonSearch, &QToolButton::clicked, this, [this] { SpeedButtonSearchClick(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  row->addWidget(Panel2);

  auto* right = new QVBoxLayout;
  PageControl1 = new QTabWidget(body);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* current = new QWidget(PageControl1);
  current->setObjectName(QStringLiteral("TabSheet1"));
  auto* current_column = new QVBoxLayout(current);
  StringGrid1 = new QTableWidget(logger::kAkronRows, 3, current);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setStyleSheet(QStringLiteral("QTableWidget { background: silver; }"));
  // The row height follows the font with 8 pixels to spare; the same sum is repeated wherever the
  // font may have changed.
  StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(StringGrid1->font()).height() + 8);
  // Lets eventFilter see the grid's Resize events and share the width out among the columns.
  StringGrid1->installEventFilter(this);
  foundation::KeepColumnsFitted(StringGrid1);
  // Reads `marks_` live, with the row checked against its size. Code that changes the marks must
  // call ShowMarks for the grid to follow.
  StringGrid1->setItemDelegate(new AkronCellDelegate(StringGrid1, [this](int row) {
    return row >= 0 && row < static_cast<int>(marks_.size()) && marks_[static_cast<size_t>(row)];
  }));
  current_column->addWidget(StringGrid1);
  PageControl1->addTab(current, foundation::U(" Текущие показания "));
  auto* days = new QWidget(PageControl1);
  days->setObjectName(QStringLiteral("TabSheet2"));
  auto* days_column = new QVBoxLayout(days);
  auto* days_row = new QHBoxLayout;
  EditAkronRecNum = new QLineEdit(QStringLiteral("1"), days);
  EditAkronRecNum->setObjectName(QStringLiteral("EditAkronRecNum"));
  EditAkronRecNum->setToolTip(foundation::U("Номер записи 1...2200"));
  EditAkronRecNum->setMaximumWidth(80);
  EditAkronRecCount = new QLineEdit(QStringLiteral("1"), days);
  EditAkronRecCount->setObjectName(QStringLiteral("EditAkronRecCount"));
  EditAkronRecCount->setToolTip(foundation::U("Количество записей 1...31"));
  EditAkronRecCount->setMaximumWidth(60);
  ButtonAkronDays = new QPushButton(foundation::U("Прочитать"), days);
  ButtonAkronDays->setObjectName(QStringLiteral("ButtonAkronDays"));
  connect(ButtonAkronDays, &QPushButton::clicked, this, [this] { ButtonAkronDaysClick(); });
  days_row->addWidget(new QLabel(foundation::U("Запись"), days));
  days_row->addWidget(EditAkronRecNum);
  days_row->addWidget(new QLabel(foundation::U("Кол."), days));
  days_row->addWidget(EditAkronRecCount);
  days_row->addWidget(ButtonAkronDays);
  days_row->addStretch();
  days_column->addLayout(days_row);
  ListBoxAkronDay = new QListWidget(days);
  ListBoxAkronDay->setObjectName(QStringLiteral("ListBoxAkronDay"));
  ListBoxAkronDay->setContextMenuPolicy(Qt::CustomContextMenu);
  days_column->addWidget(ListBoxAkronDay, 1);
  PopupMenuDay = new QMenu(this);
  pmClear = PopupMenuDay->addAction(foundation::U("Очистить"));
  pmClear->setObjectName(QStringLiteral("pmClear"));
  pmCopy = PopupMenuDay->addAction(foundation::U("Копировать"));
  pmCopy->setObjectName(QStringLiteral("pmCopy"));
  mDebug = PopupMenuDay->addAction(foundation::U("Отладка"));
  mDebug->setObjectName(QStringLiteral("mDebug"));
  mDebug->setCheckable(true);
  connect(pmClear, &QAction::triggered, this, [this] { ListBoxAkronDay->clear(); });
  connect(pmCopy, &QAction::triggered, this, [this] { pmCopyClick(); });
  // The point arrives in the list's own coordinates and the menu needs screen coordinates.
  connect(ListBoxAkronDay, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuDay->popup(ListBoxAkronDay->mapToGlobal(at)); });
  PageControl1->addTab(days, foundation::U(" Суточный архив "));
  right->addWidget(PageControl1, 1);
  auto* panel1 = new QWidget(body);
  panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel1_row = new QHBoxLayout(panel1);
  panel1_row->setContentsMargins(8, 2, 2, 2);
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление"), panel1);
  CheckBoxAuto->setObjectName(QStringLiteral("CheckBoxAuto"));
  panel1_row->addWidget(CheckBoxAuto);
  panel1_row->addStretch();
  right->addWidget(panel1);
  row->addLayout(right, 1);
  column->addWidget(body, 1);
  column->addWidget(StatusPanels());

  // The grid's pop-up: the exports, the font and the row copy.
  const devkit::GridExportMenu exports = devkit::AddGridExportMenu(
      this, StringGrid1, "Счётчик Акрон-01", "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  // The window adds its own two items to the export menu it is given, so the grid has a single
  // pop-up.
  PopupMenu1 = exports.menu;
  pmFont = PopupMenu1->addAction(foundation::U("Шрифт ..."));
  pmFont->setObjectName(QStringLiteral("pmFont"));
  connect(pmFont, &QAction::triggered, this, [this] {
    QFontDialog dialog(StringGrid1->font(), this);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
    StringGrid1->setFont(dialog.selectedFont());
    StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(StringGrid1->font()).height() + 8);
    // The font is stored at once, not in FormClose with the other settings; showEvent reads it
    // back under the same "Font" prefix.
    if (ParamsIni) foundation::WriteFont(*ParamsIni, kAkronSection, "Font", StringGrid1->font(), QColor(Qt::black));
  });
  pmCopyRow = PopupMenu1->addAction(foundation::U("Копировать строку в буфер обмена"));
  pmCopyRow->setObjectName(QStringLiteral("pmCopyRow"));
  connect(pmCopyRow, &QAction::triggered, this, [this] { pmCopyRowClick(); });

  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  // The pause between two search probes. The timer is started by the search button alone.
  Timer2->setInterval(500);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

  // FormCreate: the rows' names, the settings of the section.
  for (int r = 0; r < logger::kAkronRows; ++r) {
    const logger::AkronRowName& name = logger::AkronRow(r);
    StringGrid1->setItem(r, 0, new QTableWidgetItem(foundation::U(name.label)));
    StringGrid1->setItem(r, 1, new QTableWidgetItem(foundation::U(name.parameter)));
    StringGrid1->setItem(r, 2, new QTableWidgetItem(QString()));
    StringGrid1->item(r, 0)->setTextAlignment(Qt::AlignCenter);
    StringGrid1->item(r, 2)->setTextAlignment(Qt::AlignCenter);
  }
  StringGrid1->item(0, 2)->setText(foundation::U("Значение"));
  for (int c = 0; c < 3; ++c) {
    QFont bold = StringGrid1->item(0, c)->font();
    bold.setBold(true);
    StringGrid1->item(0, c)->setFont(bold);
  }
  // Without an ini file the window runs at index 3, 9600, with the journal off.
  int baud = 3;
  bool log_on = false;
  if (ParamsIni) {
    foundation::LoadGrid(*ParamsIni, kAkronSection, StringGrid1);
    baud = logger::LoadAkronSpeedItem(*ParamsIni, kAkronSection);
    log_on = ParamsIni->ReadBool(kAkronSection, "Log", false);
    if (journal.clear_on_renew)
      journal.clear_on_renew->setChecked(ParamsIni->ReadBool(kAkronSection, "ClearOnRenew", false));
    // A missing value gives 200 ms; the range is the same one the time-out box enforces.
    ExchangeTimeOut = devkit::ReadStoredTimeout(*ParamsIni, kAkronSection, "TimeOut", 200, kAkronTimeOutRange);
    mStatusOnly->setChecked(ParamsIni->ReadBool(kAkronSection, "StatusOnly", false));
  }
  // An index outside 0 to 2 selects the last speed, so one item is checked even after a damaged
  // setting.
  SpeedItems[static_cast<size_t>(baud >= 0 && baud <= 2 ? baud : 3)]->setChecked(true);
  journal.keep->setChecked(log_on);
  if (!IsServiceCopy()) HideJournalMenu();
  // Follows the menu item as it stands after the menu may have been hidden, not the stored setting
  // directly.
  if (journal.keep->isChecked()) log_->enable(true);
  ShowMarks();
}

TFormAkron::~TFormAkron() {
  // A later window may already have taken the global pointer, and that one must not be cleared.
  if (FormAkron == this) FormAkron = nullptr;
  // FormClose sets `connection_` to null after its own EndUse, so the use is not ended twice.
  if (connection_) connection_->EndUse();
}

void TFormAkron::LoadPlacement() {}

void TFormAkron::SavePlacement() const {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kAkronSection, this);
}

void TFormAkron::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  // A window can be shown again, for instance after being hidden; the font, the first page and the
  // opening poll belong to the first time alone.
  if (!first_show_) return;
  first_show_ = false;
  // With no stored font the grid keeps the one it was created with.
  if (ParamsIni && ParamsIni->ValueExists(kAkronSection, "Font_Name")) {
    QFont font = StringGrid1->font();
    QColor colour(Qt::black);
    foundation::ReadFont(*ParamsIni, kAkronSection, "Font", font, colour);
    StringGrid1->setFont(font);
    StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 8);
  }
  PageControl1->setCurrentIndex(0);
  // The poll blocks while it waits for the meter, so it is queued to run after this event has
  // returned.
  QTimer::singleShot(0, this, [this] { Timer1Timer(); });
}

void TFormAkron::FormClose() {
  // Stopped first, so no search tick begins an exchange on a connection that is about to be given
  // up.
  Timer2->stop();
  SavePlacement();
  if (ParamsIni) {
    foundation::StoreGrid(*ParamsIni, kAkronSection, StringGrid1);
    // Stores the index 0 to 3, not the speed itself.
    ParamsIni->WriteInteger(kAkronSection, "Baud", SpeedIndex());
    ParamsIni->WriteInteger(kAkronSection, "TimeOut", ExchangeTimeOut);
    if (Journal().keep) ParamsIni->WriteBool(kAkronSection, "Log", Journal().keep->isChecked());
    if (Journal().clear_on_renew)
      ParamsIni->WriteBool(kAkronSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
    ParamsIni->WriteBool(kAkronSection, "StatusOnly", mStatusOnly->isChecked());
  }
  if (connection_) connection_->EndUse();
  // Marks the use as ended for the destructor.
  connection_ = nullptr;
}

void TFormAkron::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

void TFormAkron::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  // The nested resize event arrives with a width of 200, fails this test and ends the recursion.
  if (width() < 200) resize(200, height());
}

bool TFormAkron::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::Resize) {
    // The client width: the grid less its frame and its scroll bar.
    const int w = StringGrid1->width() - 2 * StringGrid1->frameWidth() -
                  StringGrid1->verticalScrollBar()->sizeHint().width();
    // Shares of that width, but never narrower than a column's longest text:
    // the grid scrolls sideways instead of cutting it.
    static constexpr int kShares[3] = {20, 50, 25};
    // The shares add up to 95, leaving a little room: a width of 600 gives 120, 300 and 150. A
    // long text can still push a column beyond its share.
    for (int c = 0; c < 3; ++c)
      StringGrid1->setColumnWidth(c, std::max(w * kShares[c] / 100, foundation::ColumnNeed(StringGrid1, c)));
  }
  // Called for all watched objects, not the grid alone, and the event then goes on to the base
  // class unconsumed.
  devkit::TrackSpeedButtonHover(watched, event);
  return devkit::TPollWindow::eventFilter(watched, event);
}

int TFormAkron::SpeedIndex() const {
  // Only the first three are tested; index 3 is the answer for the last item and also if none is
  // checked.
  for (int i = 0; i < 3; ++i)
    if (SpeedItems[static_cast<size_t>(i)]->isChecked()) return i;
  return 3;
}

void TFormAkron::SpeedItemClick(int index) {
  // Clicking the checked item would otherwise uncheck it; setting all four restores the one
  // choice.
  for (int i = 0; i < 4; ++i) SpeedItems[static_cast<size_t>(i)]->setChecked(i == index);
  // Forces the next OpenPort to open the port anew, which is when the new speed takes effect.
  port_open_ = false;
}

// Besides showing the text it stops the poll timer, so one error ends automatic renewal until a
// later poll succeeds. The flag it sets tells the caller of Exchange that the operator has already
// been informed.
void TFormAkron::ReportError(const std::string& text) {
  exchange_reported_ = true;
  log_->write_text(text);
  PollTimer()->stop();
  SetPanel(1, text);
  // A search position below 256 means a search is running; a box for each address that fails would
  // halt it, so the text stays in the panel and the journal.
  if (mStatusOnly->isChecked() || search_position_ < 256) return;
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

// Returns at once when the port is still held, so it can be called before each poll or probe
// without reopening the line.
bool TFormAkron::OpenPort() {
  if (link_layer::AdapterPortHeld(port_open_, connection_)) return true;
  // The four speeds map to adapter codes 3 to 6, in menu order.
  const int speed_code = 3 + SpeedIndex();
  if (!connection_ || !connection_->AdapterOpen(port_, static_cast<uint8_t>(speed_code), 0, 0, 0)) {
    ReportError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
    return false;
  }
  port_open_ = true;
  setWindowTitle(foundation::U("Акрон-01  [" + connection_->AdapterDescribe(100) + "]"));
  return true;
}

// Sends a request and waits for `expected` bytes, returning true only when exactly that many were
// taken into `answer`. The content is not judged here; address, CRC and function are left to the
// caller. A false result may or may not have been reported, which `exchange_reported_` tells.
bool TFormAkron::Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected) {
  // Cleared at the start so that a report from an earlier exchange does not silence the caller's
  // own message.
  exchange_reported_ = false;
  if (ExchangeTimeOut < 5) ExchangeTimeOut = 5;
  log_->write_text(" Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " +
                   std::to_string(expected) + " байт");
  log_->write_out_bytes(request.data(), request.size());
  // Returns unreported, so the callers that test the flag show their "no answer" text.
  if (!connection_) return false;
  devkit::ByteExchange exchange(connection_, &logger::kAkronProtocol);
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.settle_ms = 0;
  options.timeout_ms = ExchangeTimeOut;
  if (!exchange.Send(request, options)) {
    ReportError(exchange.NamingPort("Не удалось послать запрос..."));
    return false;
  }
  const int32_t count = exchange.WaitFor(expected, options);
  if (count < 0) {
    // Plain silence is left to the caller: a poll reports it, while a search simply moves on to
    // the next address.
    if (exchange.fault() != devkit::ExchangeFault::NoAnswer)
      ReportError(exchange.NamingPort("Не удается определить количество принятых байт..."));
    return false;
  }
  const size_t got = static_cast<size_t>(count);
  // Both lengths are tested, because `expected` and the buffer are separate arguments and `first`
  // must not reach past the buffer.
  if (got == expected && got <= answer.size()) {
    if (!exchange.Take(answer.first(got))) {
      ReportError("Не удается выбрать байты из буфера...");
      return false;
    }
    log_->write_in_bytes(answer.data(), got);
    return true;
  }
  // Too many bytes go into a buffer of their own size, which empties the line and lets the journal
  // show all of them. `answer` is left untouched.
  if (got > expected || got > answer.size()) {
    std::vector<uint8_t> scratch(got);
    if (!exchange.Take(scratch)) {
      ReportError("Не удается выбрать байты из буфера...");
      return false;
    }
    log_->write_in_bytes(scratch.data(), got);
    ReportError("Получено байт: " + std::to_string(got) + " вместо " + std::to_string(expected));
    return false;
  }
  // A short answer may be the meter's error message, so it is taken and examined before being
  // given up.
  log_->write_text("Получено данных меньше, чем ожидали...");
  if (!exchange.Take(answer.first(got))) {
    ReportError("Не удается выбрать байты из буфера...");
    return false;
  }
  log_->write_in_bytes(answer.data(), got);
  const std::span<const uint8_t> received = answer.first(got);
  // The second byte of a request is its function number; 0 stands in when the request is too short
  // to have one.
  const uint8_t function = request.size() > 1 ? request[1] : 0;
  // A recognised error is reported with its code, yet the exchange still counts as failed because
  // no values came.
  if (const std::optional<uint8_t> code = logger::AkronErrorCode(received, slave_, function))
    ReportError("Счётчик выдал сообщение об ошибке: " + std::to_string(*code));
  return false;
}

void TFormAkron::SetValue(int row, const std::string& text) {
  // Row 0 holds the heads and must never be overwritten or marked.
  if (row <= 0 || row >= logger::kAkronRows) return;
  marks_[static_cast<size_t>(row)] = true;
  StringGrid1->item(row, 2)->setText(foundation::U(text));
}

// An absent item reads as an empty text.
std::string TFormAkron::Value(int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, 2);
  return item ? item->text().toStdString() : std::string();
}

void TFormAkron::ShowMarks() {
  // The grid's painter reads the marks.
  StringGrid1->viewport()->update();
}

// Carries one function through request, exchange, check and display. Values are written only after
// the whole answer has passed, so a bad answer changes no cell.
bool TFormAkron::PollFunction(uint8_t function) {
  const std::vector<uint8_t> request =
      function == logger::kAkronRegisters ? logger::AkronRegisterRequest(slave_) : logger::AkronRequest(slave_, function);
  const size_t expected = logger::AkronAnswerLength(function);
  // Sized to the exact answer length, so a successful exchange has filled it completely and the
  // row functions get a full answer.
  std::vector<uint8_t> answer(expected);
  if (!Exchange(request, answer, expected)) {
    // An exchange that reported its own failure is not reported twice.
    if (!exchange_reported_) ReportError("Нет ответа от счётчика ...");
    return false;
  }
  // An empty text means the answer is good; otherwise the text itself is the message to show.
  const std::string check = logger::AkronWindowCheck(answer, slave_, function);
  if (!check.empty()) {
    ReportError(check);
    return false;
  }
  const char point = foundation::SystemDecimalSeparator();
  logger::AkronRowTexts rows;
  switch (function) {
    case logger::kAkronIdentity: rows = logger::AkronIdentityRows(answer); break;
    case logger::kAkronCurrent: rows = logger::AkronCurrentRows(answer, point); break;
    case logger::kAkronLimits: rows = logger::AkronLimitsRows(answer, point); break;
    // Stands for the register request, the only other function the poll sends.
    default: rows = logger::AkronRegisterRows(answer, point); break;
  }
  for (const auto& [row, text] : rows) SetValue(row, text);
  return true;
}

// One full poll, started by the timer, the renew button, a new address, a successful search or the
// first show. It always runs to its end or first error before another may start.
void TFormAkron::Timer1Timer() {
  // Pending messages run inside the poll, so the timer can fire again here; without the flag a
  // second poll would mix its requests with the first.
  if (polling_) return;
  polling_ = true;
  TWaitCursor wait;
  // Held still during the poll and started again only after complete success.
  PollTimer()->stop();
  ++read_count_;
  SetPanel(0, "Чтение номер " + std::to_string(read_count_));
  SetPanel(1, "Запрос параметров счётчика...");
  SetPanel(2, "Slave: " + std::to_string(slave_));
  // Old values and marks go before anything is asked, so after a failure the grid shows only what
  // this poll has read.
  marks_.fill(false);
  for (int r = 1; r < logger::kAkronRows; ++r) StringGrid1->item(r, 2)->setText(QString());
  ShowMarks();
  // Gives the cleared grid and the panels a chance to repaint before the blocking exchanges; user
  // input is kept out so no click is handled in the middle.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (!OpenPort()) {
    // Each way out must clear the flag, or every later poll would return at once.
    polling_ = false;
    return;
  }
  // Drops bytes left from an earlier exchange, which would otherwise be counted as part of the
  // first answer.
  connection_->AdapterPurge();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  bool keep_interval = false;
  bool ok = true;
  // The first failure ends the round. Rows filled by the earlier functions stay visible and
  // marked.
  for (uint8_t function : {logger::kAkronIdentity, logger::kAkronCurrent, logger::kAkronLimits,
                           logger::kAkronRegisters}) {
    if (PollFunction(function)) continue;
    ok = false;
    // A wrong function number of 101 or 102 leaves the interval as it was.
    keep_interval = (function == logger::kAkronIdentity || function == logger::kAkronCurrent) &&
                    PanelText(1).rfind("Ошибка номера функции: ", 0) == 0;
    break;
  }
  if (ok) {
    SetPanel(1, "Данные получены...");
    log_->write_text("Данные получены...");
    // Automatic renewal is a chain: each good poll arms the next one, and a failed poll breaks it.
    if (CheckBoxAuto->isChecked()) PollTimer()->start();
  }
  ShowMarks();
  // A running timer gets 6 seconds between polls, a stopped one goes back to 1 second. Setting the
  // interval of a running timer restarts its count.
  if (!keep_interval) PollTimer()->setInterval(PollTimer()->isActive() ? 6000 : 1000);
  polling_ = false;
}

void TFormAkron::SpeedButtonRenewClick() {
  StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(StringGrid1->font()).height() + 8);
  // The journal is emptied before the poll, so afterwards it holds this exchange alone.
  if (Journal().clear_on_renew && Journal().clear_on_renew->isChecked()) log_->clear();
  PageControl1->setCurrentIndex(0);
  Timer1Timer();
}

void TFormAkron::ButtonAkronDaysClick() {
  TWaitCursor wait;
  if (connection_) connection_->AdapterPurge();
  SetPanel(0, "Чтение архива Акрон ...");
  // The record number is 16 bits on the line: a larger one is refused, a
  // number below 1 reads from 1; the count is held to 1..31.
  const std::optional<int64_t> typed_first = AkronTypedInteger(EditAkronRecNum->text().toStdString(), INT32_MIN, 65535);
  if (!typed_first) return;
  const std::optional<int64_t> typed_count =
      AkronTypedInteger(EditAkronRecCount->text().toStdString(), INT32_MIN, INT32_MAX);
  if (!typed_count) return;
  // The upper limit was checked on input, so after raising the number to 1 it fits the 16 bits
  // sent below.
  const uint32_t first = static_cast<uint32_t>(std::max<int64_t>(1, *typed_first));
  // Reading from record 1 begins a new list; any other start adds to it. With a count of 31 the
  // next press continues at record 32 below the first lines.
  if (first == 1) ListBoxAkronDay->clear();
  const int count = static_cast<int>(std::clamp<int64_t>(*typed_count, 1, logger::kAkronMaxArchiveCount));
  // Writes the held count back, so the operator sees how many records are really asked for: 50
  // becomes 31 if that is the maximum.
  EditAkronRecCount->setText(QString::number(count));
  if (mDebug->isChecked())
    ListBoxAkronDay->addItem(foundation::U(count == 1 ? "Запрос записи: " + std::to_string(first)
                                                      : "Запрос записей: " + std::to_string(first) + "..." +
                                                            std::to_string(first + static_cast<uint32_t>(count) - 1)));
  // The answer grows with the number of records, so the expected length must use the held count
  // and not the typed one.
  const size_t expected = logger::AkronAnswerLength(logger::kAkronArchive, static_cast<size_t>(count));
  std::vector<uint8_t> answer(expected);
  if (!Exchange(logger::AkronArchiveRequest(slave_, static_cast<uint16_t>(first), static_cast<uint8_t>(count)), answer,
                expected)) {
    if (!exchange_reported_) ReportError("Нет ответа от счётчика ...");
    return;
  }
  // The raw bytes are listed before the checks, so an answer refused below can still be seen.
  if (mDebug->isChecked()) {
    std::string line = "Ответ: ";
    for (uint8_t b : answer) line += foundation::CFormat("%02X ", b);
    ListBoxAkronDay->addItem(foundation::U(line));
  }
  // Indexing is sound here because Exchange returned true, which means the whole expected length
  // was received.
  if (answer[0] != slave_) {
    ReportError("Ошибка в ответе: Slave=" + std::to_string(answer[0]));
    return;
  }
  if (!logger::AkronCrcOk(answer)) {
    ReportError("Ошибка CRC: " + foundation::CFormat("%04X", logger::AkronCarriedCrc(answer)));
    return;
  }
  // Compared after the CRC, so a wrong number here was really sent and is not line noise. It goes
  // to the panel without a box.
  if (answer[1] != logger::kAkronArchive) {
    SetPanel(1, "Ошибка номера функции: " + std::to_string(answer[1]) + " вместо 105");
    return;
  }
  for (const std::string& line : logger::AkronArchiveLines(answer, first, static_cast<size_t>(count)))
    ListBoxAkronDay->addItem(foundation::U(line));
  SetPanel(1, "ОK");
  // Moves on to the first record not yet read, so repeated presses walk through the archive; a
  // failed read leaves the field alone for another try.
  EditAkronRecNum->setText(QString::number(first + static_cast<uint32_t>(count)));
}

void TFormAkron::SpeedButtonSearchClick() {
  const std::optional<int64_t> start = AkronAsk("Адрес", "Введите начальный сетевой адрес поиска", "1", 0, 255);
  if (!start) return;
  // The start is the lower limit of the end, so the range holds at least one address.
  const std::optional<int64_t> end = AkronAsk("Адрес", "Введите конечный сетевой адрес поиска", "247", *start, 255);
  if (!end) return;
  search_position_ = static_cast<int>(*start);
  search_end_ = static_cast<int>(*end);
  // Nothing is probed in this handler; the first address goes out on the first tick.
  Timer2->start();
}

void TFormAkron::Timer2Timer() {
  // A probe lets pending messages run: a tick that comes meanwhile waits
  // for the next one.
  if (probing_ || polling_) return;
  // A search and automatic renewal must not share the line.
  PollTimer()->stop();
  // 256 lies beyond the last address and means that no search is under way; ReportError reads it
  // the same way.
  if (search_position_ >= 256) {
    Timer2->stop();
    return;
  }
  // Advanced before the probe, so an address that fails is not tried again.
  const int address = search_position_++;
  // For a search from 1 to 3 three ticks probe, the fourth finds 4 past the end and sets 256, and
  // the fifth stops the timer.
  if (address > search_end_) {
    search_position_ = 256;
    return;
  }
  probing_ = true;
  const bool found = Probe(static_cast<uint8_t>(address));
  probing_ = false;
  if (!found) return;
  Timer2->stop();
  // Ends the search before the poll below, so errors of that poll show their box again.
  search_position_ = 256;
  // The found address replaces the window's own and is used by all later requests.
  slave_ = static_cast<uint8_t>(address);
  PageControl1->setCurrentIndex(0);
  Timer1Timer();
}

// Asks one address for its identity and reports whether a fully valid answer came. It changes
// neither `slave_` nor the grid, so a failed search leaves the window's address as it was.
bool TFormAkron::Probe(uint8_t address) {
  TWaitCursor wait;
  SetPanel(0, "Поиск ...");
  SetPanel(1, "Запрос параметров счётчика...");
  SetPanel(2, "Slave: " + std::to_string(address));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (!OpenPort()) return false;
  // A late answer from the address before could otherwise be taken for this one's.
  connection_->AdapterPurge();
  const std::vector<uint8_t> request = logger::AkronRequest(address, logger::kAkronIdentity);
  std::vector<uint8_t> answer(logger::AkronAnswerLength(logger::kAkronIdentity));
  if (!Exchange(request, answer, answer.size())) return false;
  // Any answer is not enough: the check is made against the probed address, not the window's
  // current one.
  return logger::AkronWindowCheck(answer, address, logger::kAkronIdentity).empty();
}

void TFormAkron::mAddressClick() {
  const std::optional<int64_t> address =
      AkronAsk("Адрес", "Введите сетевой адрес 1...247", std::to_string(slave_), 0, 255);
  if (!address) return;
  // Takes effect at once through the poll below; FormClose does not store the address.
  slave_ = static_cast<uint8_t>(*address);
  PageControl1->setCurrentIndex(0);
  Timer1Timer();
}

void TFormAkron::mTimeOutClick() {
  std::string value = std::to_string(ExchangeTimeOut);
  if (InputStringWithPrompt("Таймаут обмена", "Введите значение в мс 5...", value, 0, 0, false, false) != IDOK) return;
  const std::optional<int64_t> timeout = AkronTypedInteger(value, kAkronTimeOutRange.min_ms, kAkronTimeOutRange.max_ms);
  if (!timeout) return;
  // Used from the next exchange on and written to the settings when the window closes.
  ExchangeTimeOut = static_cast<int>(*timeout);
}

void TFormAkron::pmCopyRowClick() {
  const int row = StringGrid1->currentRow();
  // Refuses the head row, and -1, which Qt returns when no row is current.
  if (row <= 0) return;
  CopyTextToClipboard(StringGrid1->item(row, 1)->text().toStdString() + ":" + Value(row));
}

void TFormAkron::pmCopyClick() {
  std::string text;
  for (int i = 0; i < ListBoxAkronDay->count(); ++i) {
    // The break goes before each line but the first, so the copied text has no empty line at its
    // end; an empty list copies an empty text.
    if (i > 0) text += "\r\n";
    text += ListBoxAkronDay->item(i)->text().toStdString();
  }
  CopyTextToClipboard(text);
}

}  // namespace logger_ui
