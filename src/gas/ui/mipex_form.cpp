/*
 * Builds a dialog that polls a sensing element over a serial connection, shows the decoded record
 * in labels and on a chart, and sends single commands. A single-shot timer drives Poll, which arms
 * it again at its end while the CheckAuto box is ticked. Poll and SendPlain both go through
 * OpenPort before they use link_, and their failures meet in ReportError, which feeds the log, the
 * status line and the message list. Settings are read from ParamsIni near the end of the
 * constructor, once the widgets they fill exist, and written back on closing. The last function
 * puts the window into the devices menu.
 */
#include "gas/ui/mipex_form.h"
#include "devkit/port_texts.h"
#include "foundation/ui/widget_functions.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "foundation/program_globals.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/program_helpers.h"
#include "services/current_connection.h"

namespace gas_ui {

namespace {

// Also the delay after "Обновлять" is ticked. The short wait lets the constructor return to the
// event loop before a blocking exchange starts.
constexpr int kFirstPollMs = 100;
// Counted from the end of a poll, not from its start: an exchange of 300 ms gives a poll about
// every 2.3 s.
constexpr int kAutoPollMs = 2000;
constexpr const char* kMipexSection = "FormMipex";
// The longest answer time-out the window takes.
constexpr int kMaxTimeoutMs = 600000;

// The dash stands for "no reading"; ShowFailed puts the same dash back after a failed poll.
QLabel* AddField(QFormLayout* form, const char* caption) {
  auto* value = new QLabel("-");
  form->addRow(foundation::U(caption), value);
  return value;
}

}  // namespace

// A null connection falls back to CurrentConnection, which may be null as well; OpenPort checks
// for that. link_ is built from connection_, so connection_ has to stay declared before link_ in
// the class.
TFormMipex::TFormMipex(QWidget* owner, int port, TZVDConnection* connection)
    : ormix_dialog(owner), port_(port), connection_(connection ? connection : CurrentConnection), link_(connection_) {
  setObjectName("FormMipex");
  setWindowTitle(foundation::U("Датчик MIPEX"));
  foundation::ShowOnTaskbar(this);
  auto* top = new QVBoxLayout(this);
  auto* menus = new QMenuBar(this);
  top->setMenuBar(menus);
  QMenu* file = menus->addMenu(foundation::U("Файл"));
  file->addAction(foundation::U("Закрыть"), this, [this] { close(); });
  QMenu* setup = menus->addMenu(foundation::U("Установки"));
  setup->addAction(foundation::U("Таймаут..."), this, [this] { SetTimeout(); });
  MenuErrors = setup->addAction(foundation::U("Сообщения об ошибке"));
  MenuErrors->setCheckable(true);
  // The log object must exist before the menu handlers and journal callbacks below can run, as
  // they use log_ without a check. Restoring the "Log" setting further down already fires the
  // first of them.
  log_ = std::make_unique<SERIAL_LOG>(DataFolder + "Mipex.log");
  MenuLog = menus->addMenu(foundation::U("Журнал обмена"));
  MenuLogOn = MenuLog->addAction(foundation::U("Вести журнал обмена (\"SerTerm.log\")"));
  MenuLogOn->setCheckable(true);
  connect(MenuLogOn, &QAction::toggled, this, [this](bool on) { log_->enable(on); });
  MenuLog->addAction(foundation::U("Просмотр журнала обмена"), this,
                     [this] { log_->show(this, "Журнал обмена с датчиком MIPEX..."); });
  MenuLog->addAction(foundation::U("Очистить журнал обмена"), this, [this] { log_->clear(); });
  // The log menu belongs to a service copy; elsewhere the log stays off.
  const bool service = IsServiceCopy();
  // Hides the menu entry alone; its actions stay alive, and keyPressEvent can bring the entry
  // back.
  MenuLog->menuAction()->setVisible(service);
  link_.set_journal([this](const std::string& line) { log_->write_text(line); });
  link_.set_byte_journal([this](bool out, std::span<const uint8_t> bytes) {
    if (out)
      log_->write_out_bytes(bytes.data(), bytes.size());
    else
      log_->write_in_bytes(bytes.data(), bytes.size());
  });

  // The tool bar on the grey gradient: the poll buttons and the poll lamp.
  auto* tools = new foundation::TGrayGradientPanel(this);
  tools->setObjectName("ToolBar1");
  auto* bar = new QHBoxLayout(tools);
  auto* refresh = new QPushButton(foundation::U("Обновить"));
  CheckAuto = new QCheckBox(foundation::U("Обновлять"));
  ShapeState = new QLabel;
  ShapeState->setObjectName("ShapeState");
  ShapeState->setFixedSize(16, 16);
  bar->addWidget(refresh);
  bar->addWidget(CheckAuto);
  bar->addWidget(ShapeState);
  bar->addStretch();
  top->addWidget(tools);

  // The readings at the left, the command panel at the right; the operator
  // sets the panel's width with the splitter and the window keeps it.
  auto* middle = new QSplitter(Qt::Horizontal, this);
  middle->setObjectName("SplitterCommands");
  // Neither side can be dragged down to nothing, so the readings and the command buttons both stay
  // reachable.
  middle->setChildrenCollapsible(false);
  auto* fields = new QWidget(middle);
  auto* form = new QFormLayout(fields);
  LabelTemperature = AddField(form, "Температура датчика");
  LabelRatio = AddField(form, "Отношение Us/Uref с учетом ТК");
  LabelWork = AddField(form, "Сигнал рабочего канала");
  LabelReference = AddField(form, "Сигнал опорного канала");
  LabelSt = AddField(form, "Отношение St (ZERO и ZERO2)");
  LabelStz0 = AddField(form, "Отношение Stz0");
  LabelStz = AddField(form, "Отношение Stz");
  LabelFactory = AddField(form, "Концентрация заводская");
  LabelUser = AddField(form, "Концентрация пользовательская");
  LabelStatus = AddField(form, "Статус");
  LabelSerial = AddField(form, "Серийный номер датчика");
  middle->addWidget(fields);

  PanelCommands = new QWidget(middle);
  PanelCommands->setObjectName("PanelCommands");
  auto* commands = new QVBoxLayout(PanelCommands);
  ButtonZero = new QPushButton(">0<");
  ButtonZero->setToolTip(foundation::U("Послать команду калибровки нуля "));
  auto* span_row = new QHBoxLayout;
  ButtonPgs = new QPushButton(foundation::U("ПГС"));
  ButtonPgs->setToolTip(foundation::U("Послать команду калибровки по ПГС "));
  EditPgs = new QLineEdit;
  span_row->addWidget(ButtonPgs);
  span_row->addWidget(EditPgs);
  commands->addWidget(ButtonZero);
  commands->addLayout(span_row);
  struct Query {
    const char* caption;
    const char* heading;
    std::string_view command;
  };
  // The table is static and its captions are literals, so the pointers copied into the button
  // handlers stay valid as long as the window lives. Two rows share one command: "?" is the short
  // form of the auto-zero status button.
  static const Query kQueries[] = {
      {"ПО", "Версия ПО:", gas::kMipexVersionCommand},
      {"Ном.", "Серийный номер:", gas::kMipexSerialCommand},
      {"Тип", "Тип датчика:", gas::kMipexTypeCommand},
      {"ID", "Запрос ID датчика:", gas::kMipexIdCommand},
      {"?", "Состояние алгоритма автообнуления:", gas::kMipexAutoZeroQuery},
      {"Проверка статуса алгоритма автообнуления", "Состояние алгоритма автообнуления:", gas::kMipexAutoZeroQuery},
      {"Включить автообнуление", "Включение автообнуления:", gas::kMipexAutoZeroOn},
      {"ВЫКЛЮЧИТЬ автообнуление", "ВЫКЛЮЧЕНЕ автообнуления:", gas::kMipexAutoZeroOff},
      {"Команда F", "Запрос F:", gas::kMipexStatusCommand},
  };
  for (const auto& q : kQueries) {
    auto* button = new QPushButton(foundation::U(q.caption));
    // q is captured by value: the loop reference is gone by the time the button is clicked.
    connect(button, &QPushButton::clicked, this, [this, q] { SendPlain(q.heading, q.command); });
    commands->addWidget(button);
  }
  commands->addStretch();
  middle->addWidget(PanelCommands);
  // Extra width goes to the readings when the window grows, while the command panel keeps the
  // width the operator gave it.
  middle->setStretchFactor(0, 1);
  middle->setStretchFactor(1, 0);
  top->addWidget(middle);

  // The order of the AddSeries calls fixes the indices 0, 1 and 2 that Poll, FitChart, ClearChart
  // and the visibility switch use. A new series belongs at the end, and the loops up to 3 must
  // then grow with it.
  Chart = foundation::MakeTimeChart(this, "Chart");
  Chart->AddSeries(foundation::U("Польз."), {Qt::red, 2, Qt::SolidLine});
  Chart->AddSeries(foundation::U("Завод."), {Qt::blue, 2, Qt::SolidLine});
  Chart->AddSeries(foundation::U("Смесь"), {Qt::green, 2, Qt::SolidLine});
  for (int series = 0; series < 3; ++series) Chart->SetSeriesMarkers(series, 5);
  Chart->Widget()->setMinimumHeight(180);
  // With this policy the widget's own actions form the context menu, in the order of the addAction
  // calls below.
  Chart->Widget()->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear_chart = new QAction(foundation::U("Очистить"), Chart->Widget());
  connect(clear_chart, &QAction::triggered, this, [this] { ClearChart(); });
  MenuShowPgs = new QAction(foundation::U("Поверочная смесь"), Chart->Widget());
  MenuShowPgs->setCheckable(true);
  connect(MenuShowPgs, &QAction::toggled, this, [this](bool on) { Chart->SetSeriesVisible(2, on); });
  MenuLegend = new QAction(foundation::U("Легенда"), Chart->Widget());
  MenuLegend->setCheckable(true);
  connect(MenuLegend, &QAction::toggled, this, [this](bool on) { Chart->SetLegendVisible(on); });
  // The metafile of the bench PCs is an SVG document here, with the picture
  // alongside for programs that take no SVG.
  auto* copy_bitmap = new QAction(foundation::U("Копировать изображение BMP"), Chart->Widget());
  connect(copy_bitmap, &QAction::triggered, this, [this] { chart_pictures::CopyChartImage(Chart); });
  auto* copy_metafile = new QAction(foundation::U("Копировать WMF"), Chart->Widget());
  connect(copy_metafile, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart); });
  Chart->Widget()->addAction(clear_chart);
  Chart->Widget()->addAction(MenuShowPgs);
  Chart->Widget()->addAction(MenuLegend);
  Chart->Widget()->addAction(copy_bitmap);
  Chart->Widget()->addAction(copy_metafile);
  top->addWidget(Chart->Widget());

  ListBoxMsg = new QListWidget;
  ListBoxMsg->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* list_clear = new QAction(foundation::U("Очистить"), ListBoxMsg);
  connect(list_clear, &QAction::triggered, ListBoxMsg, &QListWidget::clear);
  auto* list_copy = new QAction(foundation::U("Копировать"), ListBoxMsg);
  connect(list_copy, &QAction::triggered, this, [this] {
    // currentItem is null while no line is selected, for example in an empty list; the clipboard
    // then keeps its content.
    if (QListWidgetItem* item = ListBoxMsg->currentItem()) QGuiApplication::clipboard()->setText(item->text());
  });
  auto* list_copy_all = new QAction(foundation::U("Копировать всё"), ListBoxMsg);
  connect(list_copy_all, &QAction::triggered, this, [this] {
    QStringList lines;
    for (int k = 0; k < ListBoxMsg->count(); ++k) lines << ListBoxMsg->item(k)->text();
    QGuiApplication::clipboard()->setText(lines.join('\n'));
  });
  ListBoxMsg->addAction(list_clear);
  ListBoxMsg->addAction(list_copy);
  ListBoxMsg->addAction(list_copy_all);
  top->addWidget(ListBoxMsg);
  auto* status = new QHBoxLayout;
  StatusPort = new QLabel;
  StatusResult = new QLabel;
  StatusPort->setMinimumWidth(300);
  StatusResult->setMinimumWidth(300);
  // The third panel (50 pixels) is the status bar's last, empty one.
  StatusPanel2 = new QLabel;
  StatusPanel2->setObjectName("StatusPanel2");
  StatusPanel2->setMinimumWidth(50);
  StatusPanel2->setFrameShape(QFrame::StyledPanel);
  status->addWidget(StatusPort);
  status->addWidget(StatusResult);
  status->addWidget(StatusPanel2, 1);
  top->addLayout(status);

  // ParamsIni may be null; the window then works with the built-in defaults and closeEvent writes
  // nothing.
  if (ParamsIni) {
    link_.set_timeout_ms(devkit::ReadStoredTimeout(*ParamsIni, kMipexSection, "TimeOut", gas::kMipexDefaultTimeoutMs,
                                                    devkit::TimeoutRange{gas::kMipexMinTimeoutMs, kMaxTimeoutMs}));
    // Set before the toggled handler is connected further down, so restoring the tick does not
    // start the timer by itself.
    CheckAuto->setChecked(ParamsIni->ReadBool(kMipexSection, "Auto", false));
    // The stored text is taken as it is. Poll and SendSpan check it against the range when they
    // use it.
    EditPgs->setText(foundation::U(ParamsIni->ReadString(kMipexSection, "PGS", std::string(gas::kMipexDefaultSpan))));
    MenuShowPgs->setChecked(ParamsIni->ReadBool(kMipexSection, "ShowPgs", false));
    MenuLegend->setChecked(ParamsIni->ReadBool(kMipexSection, "Leg", true));
    // A stored tick counts in a service copy alone; elsewhere logging starts off even if the
    // setting says otherwise.
    MenuLogOn->setChecked(service && ParamsIni->ReadBool(kMipexSection, "Log", false));
    // Kept for showEvent, because the splitter has no real widths before the window is laid out.
    stored_panel_width_ = ParamsIni->ReadInteger(kMipexSection, "Panel", 0);
  } else {
    EditPgs->setText(foundation::U(std::string(gas::kMipexDefaultSpan)));
    MenuLegend->setChecked(true);
  }

  // toggled fires on a change only, so a stored "off" would never reach the chart through the
  // handler. This call sets the visibility in both cases.
  Chart->SetSeriesVisible(2, MenuShowPgs->isChecked());
  connect(refresh, &QPushButton::clicked, this, [this] { Poll(); });
  connect(ButtonZero, &QPushButton::clicked, this, [this] { SendPlain("", gas::kMipexZeroCommand); });
  connect(ButtonPgs, &QPushButton::clicked, this, [this] { SendSpan(); });
  timer_ = new QTimer(this);
  // Single-shot, so no new poll is due while one is still running or is held up by a message box;
  // Poll arms the timer again itself.
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
  // Unticking does not cancel a shot already pending: that poll still runs, finds the box clear
  // and does not arm the timer again.
  connect(CheckAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) timer_->start(kFirstPollMs);
  });
  // Shows the port's description or its error at once. MenuErrors is not restored from the
  // settings and is still clear here, so a failure opens no message box from inside the
  // constructor.
  OpenPort();
  // One poll follows in any case, even with automatic polling off or after a failed opening.
  timer_->start(kFirstPollMs);
}

// Defined here rather than in the header because unique_ptr needs the complete SERIAL_LOG type to
// delete it, and the header only declares the class.
TFormMipex::~TFormMipex() = default;

void TFormMipex::Message(const std::string& text) { ListBoxMsg->addItem(foundation::U(text)); }

// The log, the status line and the list get the text without stopping the operator; the modal box
// appears only if it was switched on in the menu. Called from Poll, that box holds back the next
// poll until it is closed.
void TFormMipex::ReportError(const std::string& text) {
  log_->write_text(text);
  StatusResult->setText(foundation::U(text));
  Message(text);
  if (MenuErrors->isChecked()) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
  }
}

void TFormMipex::SetTimeout() {
  DialogRequest input;
  input.kind = "input";
  input.caption = "Таймаут";
  input.text = "Введите таймаут в мс";
  input.value = std::to_string(link_.timeout_ms());
  input.max_length = 10;
  const DialogAnswer answer = foundation::RunDialog(input);
  // Cancel leaves the present time-out untouched.
  if (answer.button != IDOK) return;
  // Below 10 ms the element could not answer at all: such a time-out is
  // refused with the range like any other out of it, not raised to 10.
  const auto ms = foundation::ReadFieldInteger(answer.value, gas::kMipexMinTimeoutMs, kMaxTimeoutMs);
  if (!ms) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, gas::kMipexMinTimeoutMs, kMaxTimeoutMs),
                               MB_OK | MB_ICONERROR);
    return;
  }
  // Takes effect for the link from now on and reaches the settings in closeEvent. The cast loses
  // nothing, as the accepted range ends at 600000.
  link_.set_timeout_ms(static_cast<int>(*ms));
}

// Called before each poll and each command as well as by the constructor, so a port lost in
// between is noticed before anything is sent. On failure it has already reported the error, and
// callers just return.
bool TFormMipex::OpenPort() {
  log_->write_text("Установка посл.интерфейса: скорость=9600 Четность: НЕТ");
  // The null test comes first and short-circuits. Without a connection the message below carries
  // an empty error text and the code 0.
  if (!connection_ || !connection_->AdapterOpen(port_, 6, 0, 0, 0)) {
    ReportError(devkit::NamingPort("Ошибка подключения: " +
                                       (connection_ ? connection_->GetLastErrorText() : std::string()) + " [" +
                                       std::to_string(connection_ ? connection_->GetLastError() : 0) + "]",
                                   connection_));
    return false;
  }
  StatusPort->setText(foundation::U(connection_->AdapterDescribe(100)));
  return true;
}

// Clears the old numbers so that they cannot be taken for the current state. The chart and the
// serial number in the window title stay.
void TFormMipex::ShowFailed() {
  for (QLabel* l : {LabelTemperature, LabelRatio, LabelWork, LabelReference, LabelSt, LabelStz0, LabelStz,
                    LabelFactory, LabelUser, LabelStatus, LabelSerial})
    l->setText("-");
}

void TFormMipex::Poll() {
  // Drops a shot still pending when "Обновить" was pressed by hand, so that the next automatic
  // poll is counted from this one.
  timer_->stop();
  if (!OpenPort()) {
    // A port that will not open ends automatic polling until the operator ticks the box again. A
    // missing answer on an open port, handled below, does not.
    CheckAuto->setChecked(false);
    return;
  }
  // Attempts that failed to open the port are not counted; polls_ minus good_polls_ is thus the
  // number of exchanges without a valid record.
  ++polls_;
  const auto rec = link_.Poll();
  // The lamp changes its shade with every poll, green after a good one
  // and red after a failed one, so a running poll is seen at a glance.
  lamp_phase_ = !lamp_phase_;
  // The phase starts false and is flipped first, so the first poll shows the dark shade. It is
  // shared by both outcomes: a good poll followed by a failed one gives dark green, then light
  // red.
  lamp_ = rec ? (lamp_phase_ ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0xFF, 0x00))
              : (lamp_phase_ ? QColor(0xFF, 0x00, 0x00) : QColor(0xFF, 0x80, 0x80));
  ShapeState->setStyleSheet(
      QStringLiteral("background: %1; border: 1px solid black; border-radius: 8px;").arg(lamp_.name()));
  if (!rec) {
    // The link may fail without a text; then the dashes and the red lamp are the only signs.
    if (!link_.error().empty()) ReportError(link_.error());
    ShowFailed();
  } else {
    ++good_polls_;
    LabelTemperature->setText(
        foundation::U(std::to_string(rec->temperature_code) + "  " + gas::MipexTemperatureText(rec->temperature_code)));
    LabelRatio->setText(QString::number(rec->ratio));
    LabelWork->setText(QString::number(rec->work_signal));
    LabelReference->setText(QString::number(rec->reference_signal));
    LabelSt->setText(QString::number(rec->st));
    LabelStz0->setText(QString::number(rec->stz0));
    LabelStz->setText(QString::number(rec->stz));
    LabelFactory->setText(foundation::U(gas::MipexPercentText(rec->factory_concentration)));
    LabelUser->setText(foundation::U(gas::MipexPercentText(rec->user_concentration)));
    LabelStatus->setText(foundation::U(gas::MipexStatusLine(rec->status)));
    LabelSerial->setText(QString::number(rec->serial));
    setWindowTitle(foundation::U(gas::MipexCaption(rec->serial)));
    // Milliseconds since the epoch fit a double exactly, so no precision is lost on the time axis.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    // The record holds hundredths: 250 is drawn as 2.5, the same scale as the span gas value typed
    // in the field.
    Chart->Append(0, now, rec->user_concentration / 100.0);
    Chart->Append(1, now, rec->factory_concentration / 100.0);
    // The span gas point only while the field holds a value it accepts.
    if (const auto span = foundation::ReadFieldDecimal(EditPgs->text().toStdString(), gas::kMipexSpanMin,
                                                       gas::kMipexSpanMax))
      Chart->Append(2, now, *span);
    FitChart(now);
    StatusResult->setText(foundation::U("ОК: " + std::to_string(good_polls_)));
  }
  // The box is read here, at the end, so a tick changed while an error message was open already
  // counts.
  if (CheckAuto->isChecked()) timer_->start(kAutoPollMs);
}

void TFormMipex::FitChart(double now) {
  double first = now, lo = 0, hi = 1;
  for (int series = 0; series < 3; ++series)
    for (const QPointF& p : Chart->Points(series)) {
      first = std::min(first, p.x());
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y() * 1.1);
    }
  // At least one minute is shown. After 20 s of samples the axis still runs to first + 60 s; after
  // 90 s it ends at now.
  Chart->SetTimeRange(first, std::max(now, first + 60000.0));
  Chart->SetValueRange(lo, hi);
}

// The remaining span gas points still count in FitChart, so the time axis goes on starting at the
// oldest of them. The axes change with the next good poll.
void TFormMipex::ClearChart() {
  Chart->Clear(0);
  Chart->Clear(1);
}

void TFormMipex::SendSpan() {
  const auto entry = gas::ReadMipexSpan(EditPgs->text().toStdString());
  if (!entry.command) {
    // Refused with its range; the typed text stays for the operator to mend.
    foundation::MessageBoxText(entry.message, MB_OK | MB_ICONERROR);
    return;
  }
  // The field now shows the text that ReadMipexSpan returned with the command, so what is seen
  // matches what is sent.
  EditPgs->setText(foundation::U(entry.field));
  // The command goes on without its last character. The temporary string lives until SendPlain
  // returns, which keeps the view it receives valid.
  SendPlain("", entry.command->substr(0, entry.command->size() - 1));
}

// Shows the exchange in the list: heading, ">" with the bytes sent, "<" with the reply. A command
// that MipexCommandBytes does not accept ends here silently, before the port is touched.
void TFormMipex::SendPlain(const std::string& heading, std::string_view command) {
  const auto bytes = gas::MipexCommandBytes(command);
  if (!bytes) return;
  if (!OpenPort()) return;
  if (!heading.empty()) Message(heading);
  Message(">" + *bytes);
  if (!link_.SendCommand(command)) {
    ReportError(link_.error());
    return;
  }
  // An empty reply after a successful send is reported as an error as well.
  if (!link_.reply().empty())
    Message("<" + std::string(link_.reply().begin(), link_.reply().end()));
  else
    ReportError(link_.error());
}

void TFormMipex::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Zero means that no width was stored or that it has been applied already.
  if (stored_panel_width_ <= 0) return;
  auto* splitter = findChild<QSplitter*>("SplitterCommands");
  const QList<int> sizes = splitter->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // Leaves at least one pixel to the readings: with 600 in total, a stored 200 gives 400 and 200,
  // and a stored 900 gives 1 and 599, which the splitter then corrects to the minimum widths.
  const int panel = std::min(stored_panel_width_, std::max(total - 1, 1));
  splitter->setSizes({total - panel, panel});
  // Cleared so that a later show does not override the width the operator has set since.
  stored_panel_width_ = 0;
}

// Ctrl+Shift+L shows the log menu of an ordinary copy.
void TFormMipex::keyPressEvent(QKeyEvent* event) {
  // Masks out the other modifiers, so the combination also works with Alt or the keypad flag set.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (event->key() == Qt::Key_L && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    MenuLog->menuAction()->setVisible(true);
    return;
  }
  // Other keys must reach QDialog, which handles Enter and Escape.
  QDialog::keyPressEvent(event);
}

void TFormMipex::closeEvent(QCloseEvent* event) {
  // Without this a pending shot would poll from a closed window.
  timer_->stop();
  // The flag limits the writing to the first close of this window object.
  if (ParamsIni && !settings_written_) {
    ParamsIni->WriteInteger(kMipexSection, "TimeOut", link_.timeout_ms());
    ParamsIni->WriteBool(kMipexSection, "Auto", CheckAuto->isChecked());
    ParamsIni->WriteString(kMipexSection, "PGS", EditPgs->text().toStdString());
    ParamsIni->WriteBool(kMipexSection, "ShowPgs", MenuShowPgs->isChecked());
    ParamsIni->WriteBool(kMipexSection, "Leg", MenuLegend->isChecked());
    ParamsIni->WriteBool(kMipexSection, "Log", MenuLogOn->isChecked());
    ParamsIni->WriteInteger(kMipexSection, "Panel", PanelCommands->width());
    settings_written_ = true;
  }
  QDialog::closeEvent(event);
}

// The window is built when the entry is chosen. It is given no connection, so it takes the current
// one at that moment.
void RegisterMipexWindow() {
  devkit::DirectToolEntry tool;
  tool.status = "Работа с MIPEX...";
  tool.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    return std::make_unique<TFormMipex>(owner, port);
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aMIPEX", foundation::U("Датчик MIPEX ..."),
                             tool);
}

}  // namespace gas_ui
