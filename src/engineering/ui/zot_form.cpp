/*
 * Drives one pump control block from a tabbed window through a session object that does the line
 * exchanges and keeps the chart points. The current page decides what a timer tick does: the graph
 * page polls every second, the statistics page every five, and the set-point and test pages stop
 * the timer. Showing a page sets its timer mode and, except on the test page, reads its data.
 * Results go to the lamps, labels, chart and the third status panel. The shared connection is
 * marked as in use on opening and released once, on closing or destruction.
 */
#include "engineering/ui/zot_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "ui_zot_form.h"

namespace engineering_ui {

namespace {

constexpr uint8_t kZotLineKind = 35;

devkit::PollWindowSetup ZotWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  // This is the graph page's period. The page handlers set the interval again when they are shown.
  s.timer_ms = 1000;
  s.panel_widths = {250, 100, 150};
  s.error_panel = 2;
  s.holds_connection = true;
  return s;
}

// The colour keeps red in its lowest byte and blue in its third, the reverse of the usual web
// order: 0xFF0000 becomes rgb(0,0,255), which is blue.
QString ZotColourStyle(uint32_t bgr) {
  return QString("background: rgb(%1,%2,%3); border: 1px solid gray;")
      .arg(bgr & 0xFF)
      .arg((bgr >> 8) & 0xFF)
      .arg((bgr >> 16) & 0xFF);
}

// Blue voltages, red currents, green active and fuchsia reactive power,
// black power factor.
QColor ZotSeriesColour(int s) {
  switch (s) {
    case engineering::kZotUMinLine:
    case engineering::kZotUA:
    case engineering::kZotUMaxLine:
    case engineering::kZotUB:
    case engineering::kZotUC: return QColor(Qt::blue);
    case engineering::kZotIMinLine:
    case engineering::kZotIA:
    case engineering::kZotIMaxLine:
    case engineering::kZotIB:
    case engineering::kZotIC: return QColor(Qt::red);
    case engineering::kZotPAMinLine:
    case engineering::kZotPA:
    case engineering::kZotPAMaxLine: return QColor(Qt::green);
    case engineering::kZotPQMinLine:
    case engineering::kZotPQ:
    case engineering::kZotPQMaxLine: return QColor(Qt::magenta);
    default: return QColor(Qt::black);
  }
}

// Tells limit lines from measured curves. BuildChart draws the limits thinner and without point
// markers.
bool ZotIsSetLine(int s) {
  switch (s) {
    case engineering::kZotUMinLine:
    case engineering::kZotUMaxLine:
    case engineering::kZotIMinLine:
    case engineering::kZotIMaxLine:
    case engineering::kZotPAMinLine:
    case engineering::kZotPAMaxLine:
    case engineering::kZotPQMinLine:
    case engineering::kZotPQMaxLine: return true;
    default: return false;
  }
}

// A number as the operator may type it: blanks around, an optional sign,
// digits with at most one ',' or '.'.
bool ZotNumberText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  bool digit = false, separator = false;
  // The blanks at both ends are already left out, so a blank inside the number is refused, as are
  // a second separator and a sign anywhere but in front.
  for (size_t k = first; k <= last; ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c == ',' || c == '.') && !separator) {
      separator = true;
    } else if (!((c == '-' || c == '+') && k == first)) {
      return false;
    }
  }
  // At least one digit is required: "5," and ",5" pass, while "-" or "-," do not.
  return digit;
}

// Decimals of a set point's fields: voltages "000.0", currents "0.00",
// powers "0.000".
std::string ZotSetPointText(engineering::ZotSetPoint p, double value) {
  switch (p) {
    case engineering::ZotSetPoint::kUMin:
    case engineering::ZotSetPoint::kUMax: return engineering::ZotFixed(value, 1, 3);
    case engineering::ZotSetPoint::kIMin:
    case engineering::ZotSetPoint::kIMax: return engineering::ZotFixed(value, 2);
    default: return engineering::ZotFixed(value, 3);
  }
}

}  // namespace

// The order counts here: the form's widgets must exist before they are styled and connected, and
// the chart must be built before the graph page is shown, because showing it clears the chart's
// series.
TFormZot::TFormZot(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, ZotWindowSetup(), Qt::Window), ui_(std::make_unique<Ui::TFormZot>()) {
  ui_->setupUi(this);
  setObjectName("FormZot");
  ui_->ZotLayout->addWidget(StatusPanels());
  PageControl1 = ui_->PageControl1;
  setWindowTitle(windowTitle() + foundation::U(" A=" + std::to_string(address)));
  session_.address = address;
  // A zero or negative setting still leaves one attempt per exchange.
  session_.attempts = TestOpros > 0 ? TestOpros : 1;
  // The result is remembered so that EndUse is called only when this window's own BeginUse
  // succeeded.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();

  QLabel* const low[8] = {ui_->ShapeSignal0, ui_->ShapeSignal1, ui_->ShapeSignal2, ui_->ShapeSignal3,
                          ui_->ShapeSignal4, ui_->ShapeSignal5, ui_->ShapeSignal6, ui_->ShapeSignal7};
  QLabel* const high[8] = {ui_->ShapeViolation0, ui_->ShapeViolation1, ui_->ShapeViolation2, ui_->ShapeViolation3,
                           ui_->ShapeViolation4, ui_->ShapeViolation5, ui_->ShapeViolation6, ui_->ShapeViolation7};
  for (int k = 0; k < 8; ++k) {
    lamps[static_cast<size_t>(k)] = low[k];
    lamps[static_cast<size_t>(8 + k)] = high[k];
  }
  // Grey stands until the first poll brings the block's real lamp colours.
  for (int k = 0; k < 16; ++k) SetLamp(k, engineering::kZotGrey);
  ui_->Gauge1->setRange(0, 100);
  ui_->ColourU->setStyleSheet(ZotColourStyle(0xFF0000));
  ui_->ColourI->setStyleSheet(ZotColourStyle(0x0000FF));
  ui_->ColourPA->setStyleSheet(ZotColourStyle(0x00FF00));
  ui_->ColourPQ->setStyleSheet(ZotColourStyle(0xFF00FF));
  ui_->ColourCos->setStyleSheet(ZotColourStyle(0x000000));
  BuildChart();

  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    switch (page) {
      case 0: TabSheetGraphShow(); break;
      case 1: TabSheetUstShow(); break;
      case 2: TabSheetStatShow(); break;
      default: TabSheetTestShow(); break;
    }
  });
  for (QCheckBox* box : {ui_->CheckBoxU, ui_->CheckBoxI, ui_->CheckBoxPA, ui_->CheckBoxPQ, ui_->CheckBoxCos})
    connect(box, &QCheckBox::toggled, this, [this] { ApplySeriesVisibility(); });
  connect(ui_->ButtonOn, &QPushButton::clicked, this, [this] { ButtonOnClick(); });
  connect(ui_->ButtonOff, &QPushButton::clicked, this, [this] { ButtonOffClick(); });
  // The tick handler goes by the current page, so with the set-point page open this reads all its
  // fields again and discards unsaved typing.
  connect(ui_->ButtonReadUst, &QPushButton::clicked, this, [this] { Timer1Timer(); });
  connect(ui_->ButtonWriteUst, &QPushButton::clicked, this, [this] { ButtonWriteUstClick(); });
  connect(ui_->ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
  for (QPushButton* b : {ui_->ButtonLampDryOn, ui_->ButtonLampWorkOn, ui_->ButtonLampAlarmOn, ui_->ButtonLampDryOff,
                         ui_->ButtonLampWorkOff, ui_->ButtonLampAlarmOff}) {
    // The code to send is kept in the button's "tag" property. It is read once here and captured
    // by value, so each button sends its own.
    const int tag = b->property("tag").toInt();
    connect(b, &QPushButton::clicked, this, [this, tag] { ButtonTestClick(tag); });
  }

  PageControl1->setCurrentIndex(0);
  std::string panel0, panel1;
  {
    TWaitCursor wait;
    session_.ReadIdentity(&panel0, &panel1);
  }
  SetPanel(0, panel0);
  SetPanel(1, panel1);
  UpdateGauge();
  // Called directly because QTabWidget emits currentChanged only when the index really changes,
  // and page 0 may already have been the current one.
  TabSheetGraphShow();
}

// Covers a window destroyed without passing through FormClose, which otherwise has already
// released the connection and cleared the flag.
TFormZot::~TFormZot() {
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
}

void TFormZot::Chart1ClickSeries(int series) {
  Chart1->SetPointLabelsVisible(series, !Chart1->PointLabelsVisible(series));
}

// Series are added in the order of their numbers because the rest of the class addresses a chart
// series and its kept points by the same index.
void TFormZot::BuildChart() {
  Chart1 = foundation::MakeTimeChart(ui_->ChartPlace, "Chart1");
  ui_->ChartPlaceLayout->addWidget(Chart1->Widget());
  Chart1->SetBackground(true, QColor(Qt::white), QColor(0xC0, 0xFF, 0xC0));
  Chart1->SetTimeAxis("m:ss", QColor(Qt::black));
  for (int s = 0; s < engineering::kZotSeriesCount; ++s) {
    foundation::ChartPen pen;
    pen.color = ZotSeriesColour(s);
    pen.width = ZotIsSetLine(s) ? 1 : 2;
    Chart1->AddSeries(foundation::U(engineering::ZotSeriesName(s)), pen);
    Chart1->SetSeriesMarkers(s, ZotIsSetLine(s) ? 0 : 5);
  }
  Chart1->OnPointClicked([this](int series, const QPointF&) { Chart1ClickSeries(series); });
  ChartMenu = new QMenu(this);
  QMenu* set_points = ChartMenu->addMenu(foundation::U("Уставка"));
  static constexpr const char* kCaptions[engineering::kZotSetPoints] = {"U min",  "U max",  "I min",  "I max",
                                                                        "PA min", "PA max", "PQ min", "PQ max"};
  static constexpr const char* kNames[engineering::kZotSetPoints] = {"pmUmin",  "pmUmax",  "pmImin",  "pmImax",
                                                                     "pmPAmin", "pmPAmax", "pmPQmin", "pmPQmax"};
  // The menu position is cast straight to the set point, so both caption tables must stay in the
  // order of that enumeration. The value is captured by copy for each action.
  for (int k = 0; k < engineering::kZotSetPoints; ++k) {
    QAction* a = set_points->addAction(kCaptions[k]);
    a->setObjectName(kNames[k]);
    const auto p = static_cast<engineering::ZotSetPoint>(k);
    connect(a, &QAction::triggered, this, [this, p] { EditSetPoint(p); });
    pmSetPoint[static_cast<size_t>(k)] = a;
  }
  pmAutoUst = ChartMenu->addAction(foundation::U("Автонастройка уставок"));
  pmAutoUst->setObjectName("pmAutoUst");
  connect(pmAutoUst, &QAction::triggered, this, [this] { pmAutoUstClick(); });
  QWidget* chart = Chart1->Widget();
  chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(chart, &QWidget::customContextMenuRequested, this,
          [this, chart](const QPoint& at) { ChartMenu->popup(chart->mapToGlobal(at)); });
}

// A window can be shown more than once, for instance after being hidden, so polling is started on
// the first show only. The interval chosen by the current page is saved and put back after
// StartPolling, and the timer is stopped again if that page does not poll.
void TFormZot::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (started_) return;
  started_ = true;
  const int interval = PollTimer()->interval();
  const bool runs = PageControl1->currentIndex() == 0 || PageControl1->currentIndex() == 2;
  StartPolling();
  PollTimer()->setInterval(interval);
  if (!runs) PollTimer()->stop();
}

// The number is kept beside the style sheet so that LampColour can answer without parsing the
// style text.
void TFormZot::SetLamp(int lamp, uint32_t bgr) {
  lamp_colours_[static_cast<size_t>(lamp)] = bgr;
  lamps[static_cast<size_t>(lamp)]->setStyleSheet(ZotColourStyle(bgr));
}

uint32_t TFormZot::LampColour(int lamp) const { return lamp_colours_[static_cast<size_t>(lamp)]; }

void TFormZot::UpdateGauge() { ui_->Gauge1->setValue(static_cast<int>(session_.quality)); }

void TFormZot::Tick() { Timer1Timer(); }

// Serves both the timer and the read button. The page handlers called here are the ones used on a
// page change, so a tick on the statistics page repeats its whole show routine.
void TFormZot::Timer1Timer() {
  switch (PageControl1->currentIndex()) {
    case 0: PollState(); break;
    case 1: TabSheetUstShow(); break;
    case 2: TabSheetStatShow(); break;
    default: TabSheetTestShow(); break;
  }
}

void TFormZot::ApplySeriesVisibility() {
  // Blocks a nested call while the series are being switched, so the loop below runs to its end
  // once.
  if (in_check_handler_) return;
  in_check_handler_ = true;
  const struct {
    QCheckBox* box;
    std::initializer_list<int> series;
  } groups[] = {
      {ui_->CheckBoxU, {engineering::kZotUMinLine, engineering::kZotUA, engineering::kZotUB, engineering::kZotUC,
                        engineering::kZotUMaxLine}},
      {ui_->CheckBoxI, {engineering::kZotIMinLine, engineering::kZotIA, engineering::kZotIB, engineering::kZotIC,
                        engineering::kZotIMaxLine}},
      {ui_->CheckBoxPA, {engineering::kZotPAMinLine, engineering::kZotPA, engineering::kZotPAMaxLine}},
      {ui_->CheckBoxPQ, {engineering::kZotPQMinLine, engineering::kZotPQ, engineering::kZotPQMaxLine}},
      {ui_->CheckBoxCos, {engineering::kZotCos}},
  };
  for (const auto& g : groups)
    for (int s : g.series) Chart1->SetSeriesVisible(s, g.box->isChecked());
  in_check_handler_ = false;
  // The axes are fitted to visible series only, so hiding or showing a group has to fit them
  // again.
  ShowSeries();
}

void TFormZot::TabSheetGraphShow() {
  PollTimer()->setInterval(1000);
  PollTimer()->start();
  {
    TWaitCursor wait;
    // The limits are read when the page is shown, not on every tick. A limit changed from the
    // chart menu is refreshed by EditSetPoint itself.
    session_.ReadSetLines();
  }
  UpdateGauge();
  // The kept points and the drawn ones are cleared together, so coming back to this page starts a
  // new chart instead of joining points across the gap.
  session_.ClearSeries();
  for (int s = 0; s < engineering::kZotSeriesCount; ++s) Chart1->Clear(s);
  ApplySeriesVisibility();
}

// The check box state goes along with the request, and the answer says whether values were polled.
// Without them the chart is left alone, since it has no new points.
void TFormZot::PollState() {
  engineering::ZotState state;
  {
    TWaitCursor wait;
    state = session_.PollState(ui_->CheckBoxUpdate->isChecked());
  }
  UpdateGauge();
  ShowState(state);
  if (state.polled_values) ShowSeries();
}

// There are three outcomes. If the signals were not read, the numbers are blanked and the panel
// tells why. If only the signals came, the lamps change while the old numbers and panel stay. If
// the values came too, everything is refreshed.
void TFormZot::ShowState(const engineering::ZotState& state) {
  for (int k = 0; k < 16; ++k) SetLamp(k, state.lamps[static_cast<size_t>(k)]);
  QLabel* const labels[6] = {ui_->LabelGUA, ui_->LabelGUB, ui_->LabelGUC, ui_->LabelGIA, ui_->LabelGIB, ui_->LabelGIC};
  // The lamps are set before this test, so they take the colours in the state even after a failed
  // read.
  if (!state.signals_read) {
    for (QLabel* l : labels) l->clear();
    for (QLabel* l : {ui_->LabelGPA, ui_->LabelGPQ, ui_->LabelGE, ui_->LabelUulz}) l->clear();
    SetPanel(2, state.panel2);
    return;
  }
  if (!state.polled_values) return;
  for (int k = 0; k < 6; ++k) labels[k]->setText(foundation::U(state.uic[static_cast<size_t>(k)]));
  ui_->LabelGPA->setText(foundation::U(state.pa));
  ui_->LabelGPQ->setText(foundation::U(state.pq));
  ui_->LabelGE->setText(foundation::U(state.energy));
  ui_->LabelUulz->setText(foundation::U(state.line_voltage));
  SetPanel(2, state.panel2);
}

void TFormZot::ShowSeries() {
  for (int s = 0; s < engineering::kZotSeriesCount; ++s) {
    QList<QPointF> points;
    const auto& kept = session_.series[static_cast<size_t>(s)];
    points.reserve(static_cast<qsizetype>(kept.size()));
    for (const engineering::ZotPoint& p : kept) points.append(QPointF(p.x, p.y));
    Chart1->Replace(s, points);
  }
  // While the operator is zoomed in, the points are still replaced but the chosen view is kept.
  if (Chart1->Zoomed()) return;
  // The axes over the visible series' points.
  double first = 0, last = 0, lo = 0, hi = 0;
  bool any = false;
  for (int s = 0; s < engineering::kZotSeriesCount; ++s) {
    if (!Chart1->SeriesVisible(s)) continue;
    for (const engineering::ZotPoint& p : session_.series[static_cast<size_t>(s)]) {
      // The first visible point seeds all four limits. Starting from the zeros above would stretch
      // the axes to 0 even when every value lies near 220.
      if (!any) {
        first = last = p.x;
        lo = hi = p.y;
        any = true;
      }
      first = std::min(first, p.x);
      last = std::max(last, p.x);
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
  }
  // With no visible points the axes stay as they were.
  if (!any) return;
  foundation::SetTimeRange(Chart1, first, last);
  // Leaves 5% of the span free above and below: values from 200 to 240 get an axis from 198 to
  // 242. A flat line has no span, so 5% of its level is used, but at least 1: a steady 220 gives
  // 209 to 231, and a steady 0 gives -1 to 1.
  const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
  Chart1->SetValueRange(lo - margin, hi + margin);
}

void TFormZot::TabSheetUstShow() {
  // A tick would read the page again and wipe what the operator is typing, so this page is read
  // only when shown or on request.
  PollTimer()->stop();
  QLineEdit* const fields[engineering::kZotSetPoints] = {ui_->EditUMin,  ui_->EditUMax,  ui_->EditIMin,
                                                          ui_->EditIMax,  ui_->EditPAMin, ui_->EditPAMax,
                                                          ui_->EditPQMin, ui_->EditPQMax};
  // Cleared first, so a set point whose read fails shows as empty and not with its earlier value.
  for (QLineEdit* f : fields) f->clear();
  ui_->EditDelay->clear();
  TWaitCursor wait;
  for (int k = 0; k < engineering::kZotSetPoints; ++k) {
    const auto p = static_cast<engineering::ZotSetPoint>(k);
    if (const std::optional<double> v = session_.ReadSetPoint(p))
      fields[k]->setText(foundation::U(ZotSetPointText(p, *v)));
  }
  const std::optional<uint32_t> delay = session_.ReadDelay();
  if (delay) ui_->EditDelay->setText(QString::number(*delay));
  // The snapshot is taken from the fields after formatting, so the later comparison is text
  // against text and an untouched field always matches.
  for (int k = 0; k < engineering::kZotSetPoints; ++k) read_set_points_[static_cast<size_t>(k)] = fields[k]->text();
  read_set_points_[engineering::kZotSetPoints] = ui_->EditDelay->text();
  UpdateGauge();
  SetPanel(2, delay ? "Уставки получены" : "Ошибка чтения уставок");
}

// Works in two passes: every edited field is checked before the first one is written, so a typing
// error in one field leaves the block unchanged.
void TFormZot::ButtonWriteUstClick() {
  // The position in this array is also the set point's number and the index of its snapshot, with
  // the delay last. All three orders must stay the same.
  QLineEdit* const fields[engineering::kZotSetPoints + 1] = {ui_->EditUMin,  ui_->EditUMax,  ui_->EditIMin,
                                                              ui_->EditIMax,  ui_->EditPAMin, ui_->EditPAMax,
                                                              ui_->EditPQMin, ui_->EditPQMax, ui_->EditDelay};
  // Each set point has a word of its own: only the fields the operator
  // changed since the page's read are written. A field left as read may be
  // old (another operator or the block's own set-up may have changed it
  // since), and one whose read failed holds nothing the block keeps.
  std::vector<size_t> edited;
  // The text is compared, not the value: 220.0 retyped as 220 counts as changed and is written. A
  // field the operator emptied also counts, and is then refused as not a number.
  for (size_t k = 0; k < std::size(fields); ++k)
    if (fields[k]->text() != read_set_points_[k]) edited.push_back(k);
  if (edited.empty()) return;
  // Set in advance so that each early return below leaves the error on the panel. Only the end of
  // the method replaces it.
  SetPanel(2, "Ошибка записи");
  // A field that holds no number would write 0 as a set point, and one its
  // word cannot hold would be cut: nothing is written then.
  for (size_t k : edited) {
    QLineEdit* f = fields[k];
    const std::string text = f->text().toStdString();
    if (!ZotNumberText(text)) {
      f->setFocus();
      ShowErrorMessage("Неверное значение уставки: \"%s\"", text.c_str());
      return;
    }
    const bool delay = k == static_cast<size_t>(engineering::kZotSetPoints);
    // The delay's index lies past the last set point, so 0 fills in for it here. The value is not
    // used in that case.
    const auto p = static_cast<engineering::ZotSetPoint>(delay ? 0 : k);
    if (delay ? engineering::ZotDelayWord(text).has_value() : engineering::ZotSetPointWord(p, text).has_value())
      continue;
    f->setFocus();
    ShowErrorMessage("%s", (delay ? engineering::ZotDelayRefusal(text) : engineering::ZotSetPointRefusal(p, text)).c_str());
    return;
  }
  TWaitCursor wait;
  for (size_t k : edited) {
    const std::string text = fields[k]->text().toStdString();
    const bool ok = k == static_cast<size_t>(engineering::kZotSetPoints)
                        ? session_.WriteDelayText(text)
                        : session_.WriteSetPointText(static_cast<engineering::ZotSetPoint>(k), text);
    if (!ok) return;
    read_set_points_[k] = fields[k]->text();
  }
  SetPanel(2, "Успешно записано");
}

// The dialog opens with a value just read from the block. If that read fails nothing is offered,
// so the operator never edits a stale number.
void TFormZot::EditSetPoint(engineering::ZotSetPoint p) {
  std::optional<double> current;
  {
    TWaitCursor wait;
    current = session_.ReadSetPoint(p);
  }
  UpdateGauge();
  if (!current) return;
  std::string value = ZotSetPointText(p, *current);
  if (InputString(engineering::ZotSetPointOf(p).prompt, value, 10, false, false) != IDOK) return;
  // As on the set-point page, the error is shown first and replaced only after a successful write.
  // Cancelling returns earlier and leaves the panel as it was.
  SetPanel(2, "Ошибка записи");
  if (!ZotNumberText(value)) {
    ShowErrorMessage("Неверное значение уставки: \"%s\"", value.c_str());
    return;
  }
  if (!engineering::ZotSetPointWord(p, value)) {
    ShowErrorMessage("%s", engineering::ZotSetPointRefusal(p, value).c_str());
    return;
  }
  TWaitCursor wait;
  if (!session_.WriteSetPointText(p, value)) return;
  SetPanel(2, "Уставка записана");
  // The chart's limit takes the value read back from the block, not the typed text. If the read
  // fails, the earlier limit stays.
  if (const std::optional<double> v = session_.ReadSetPoint(p)) session_.set_lines[static_cast<size_t>(p)] = *v;
  UpdateGauge();
}

void TFormZot::pmAutoUstClick() {
  std::string panel2, message;
  bool ok;
  {
    // The inner block ends the wait cursor's life before the message box opens and waits for the
    // operator.
    TWaitCursor wait;
    ok = session_.AutoSetPoints(&panel2, &message);
  }
  // A message from the session takes precedence: it is shown in a box and the panel is left
  // untouched.
  if (!message.empty()) {
    ShowInfoMessage("%s", message.c_str());
    return;
  }
  SetPanel(2, panel2);
  (void)ok;
}

// Runs both when the page is shown and on each of its ticks. Starting a running QTimer restarts
// it, so the five seconds count from the start of the latest reading.
void TFormZot::TabSheetStatShow() {
  PollTimer()->setInterval(5000);
  PollTimer()->start();
  ui_->LabelN->clear();
  ui_->LabelT->clear();
  SetPanel(2, "Ошибка чтения статистики");
  engineering::ZotSession::Statistics s;
  {
    TWaitCursor wait;
    s = session_.ReadStatistics();
  }
  UpdateGauge();
  ui_->LabelN->setText(foundation::U(s.starts));
  ui_->LabelT->setText(foundation::U(s.run_time));
  SetPanel(2, s.panel2);
}

void TFormZot::ButtonResetClick() {
  if (!AskYesNo("Действительно обнулить статистику ?")) return;
  session_.Command(11, 11);
  // Leaves the block 50 ms between the command and the next reading. The page is then read again,
  // so it shows what the block reports and not assumed zeros.
  sys::Sleep(50);
  TabSheetStatShow();
}

void TFormZot::ButtonOnClick() {
  // Switching on and off differ only in the first argument, 1 here and 0 in ButtonOffClick. The
  // panel tells how the command went, while the lamps change only with the next poll.
  const bool ok = session_.Command(1, 4);
  UpdateGauge();
  SetPanel(2, ok ? "Насос включен" : "Ошибка управления");
}

void TFormZot::ButtonOffClick() {
  const bool ok = session_.Command(0, 4);
  UpdateGauge();
  SetPanel(2, ok ? "Насос выключен" : "Ошибка управления");
}

void TFormZot::ButtonTestClick(int tag) {
  // The tag is cut to one byte, so the form's tags have to lie between 0 and 255.
  const bool ok = session_.Command(static_cast<uint8_t>(tag), 8);
  UpdateGauge();
  SetPanel(2, ok ? "Успешно" : "Ошибка");
}

void TFormZot::TabSheetTestShow() {
  // No ticks on this page, so the result of the last lamp button stays on the panel until another
  // action replaces it.
  PollTimer()->stop();
  SetPanel(2, "");
}

void TFormZot::FormClose() {
  devkit::TPollWindow::FormClose();
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
  // Cleared so that the destructor, which runs after closing, does not release the connection a
  // second time.
  used_ = false;
}

void RegisterZotWindows() {
  devkit::AddLineBlockWindow(kZotLineKind, devkit::LineBlockCommand::kTest, [](QWidget* owner, int32_t, uint8_t address) {
    // The window lives on the stack for one modal run: it is built for the given address, and its
    // destructor runs before control returns to the caller with the dialog's result.
    TFormZot window(owner, address);
    return foundation::ExecModal(window);
  });
}

}  // namespace engineering_ui
