/*
 * Plots one value against time and lets the operator control the ends of the value axis. A sample
 * goes through AddValue into series 0 of the chart, and Rescale then works out both axes from the
 * points held there. The flags auto_min_ and auto_max_ say separately for the two ends whether
 * Rescale may move them; the menu handlers set or clear the flags. The standard range comes from
 * two functions kept in kio_graph and shared by all frames.
 */
#include "foundation/ui/frame_kio_graph.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"

namespace kio_graph {
namespace {
// A static inside the function is built on the first call, so a source can be installed even while
// other static objects are still being initialised. It is empty until SetStandardRange fills it.
RangeEnd& MinSource() {
  static RangeEnd source;
  return source;
}
RangeEnd& MaxSource() {
  static RangeEnd source;
  return source;
}
}  // namespace

// Replaces both ends together; an empty function brings back the default of its end. Charts on
// screen keep their axes until pmStandartClick asks for the range again.
void SetStandardRange(RangeEnd minimum, RangeEnd maximum) {
  MinSource() = std::move(minimum);
  MaxSource() = std::move(maximum);
}
// The source is tested first because calling an empty std::function throws.
double StandardMin(int kind) { return MinSource() ? MinSource()(kind) : 0.0; }
double StandardMax(int kind) { return MaxSource() ? MaxSource()(kind) : 100.0; }

std::optional<double> ParseScaleText(const std::string& text, std::string* refusal) {
  const std::optional<double> v = foundation::ReadFieldDecimal(text, -kScaleLimit, kScaleLimit);
  // The message is written only on failure; after a good number the caller's string is left as it
  // was.
  if (!v && refusal) *refusal = foundation::FieldRangeMessage(text, -kScaleLimit, kScaleLimit);
  return v;
}
}  // namespace kio_graph

// Needs Chart, so the constructor calls it only after the chart view exists. The colour is also
// kept for GradientEnd.
void TFrameKioGraph::SetGradientEnd(const QColor& end) {
  gradient_end_ = end;
  Chart->SetBackground(true, QColor(Qt::white), end);
}

TFrameKioGraph::TFrameKioGraph(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameKioGraph");
  resize(451, 304);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Chart = foundation::MakeChartView(this, "Chart");
  QWidget* view = Chart->Widget();
  layout->addWidget(view);
  Chart->SetTitle("Концентрация, %", 16);
  SetGradientEnd(gradient_end_);
  Chart->SetTimeAxis("hh:mm:ss", QColor(Qt::black));
  Chart->SetValueAxis("Концентрация, %", false, "%.3f");
  // The first series added has index 0, the index that all the later calls use.
  Chart->AddSeries("SeriesMetan", foundation::ChartPen{QColor(0x20, 0x9f, 0xdf), 2});
  Chart->SetSeriesMarkers(0, 5);

  Info = chart_pictures::MakeInfoLabel(view, "Info");
  LabelInfo = chart_pictures::MakeInfoLabel(view, "LabelInfo");

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto item = [this](const char* name, const char* caption) {
    QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    return a;
  };
  pmBMP = item("pmBMP", "Копировать в буфер обмена картинку BMP");
  pmWMF = item("pmWMF", "Копировать в буфер обмена картинку WMF");
  pmEMF = item("pmEMF", "Копировать в буфер обмена картинку EMF");
  PopupMenu1->addSeparator();
  pmPrint = item("pmPrint", "Печать");
  PopupMenu1->addSeparator();
  pmMin = item("pmMin", "Задать минимальное значение");
  pmMax = item("pmMax", "Задать максимальное значение");
  pmAuto = item("pmAuto", "Автовыбор минимального и максимального значений");
  pmStandart = item("pmStandart", "Стандартные значения мин. и мах.");
  // Metafiles have no Linux counterpart: both vector copies give SVG.
  connect(pmBMP, &QAction::triggered, this, [this] { chart_pictures::CopyChartImage(Chart); });
  connect(pmWMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart); });
  connect(pmEMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart); });
  connect(pmPrint, &QAction::triggered, this, [this] { chart_pictures::PrintChart(Chart); });
  connect(pmMin, &QAction::triggered, this, [this] { pmMinClick(); });
  connect(pmMax, &QAction::triggered, this, [this] { pmMaxClick(); });
  connect(pmAuto, &QAction::triggered, this, [this] { pmAutoClick(); });
  connect(pmStandart, &QAction::triggered, this, [this] { pmStandartClick(); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(Chart->Widget()->mapToGlobal(pos)); });
  // The chart reports the click in axis units, while ChartClickSeries wants a sample index and a
  // pixel position, so both are worked out here.
  Chart->OnPointClicked([this](int, const QPointF& point) {
    const int index = foundation::NearestPoint(Chart->Points(0), point);
    const QPointF at = Chart->MapToPosition(0, point);
    ChartClickSeries(index, static_cast<int>(at.x()), static_cast<int>(at.y()));
  });
  Chart->OnMouseMove([this] { ChartMouseMove(); });
  Rescale();
}

void TFrameKioGraph::AddValue(double time, double value) {
  // A steady value adds no points: 5, 5, 6 stores the first and the third sample.
  if (value == LastValue) return;
  // A value that is not a number has no place on the axis: it is dropped
  // (and is not the previous value for the next one).
  if (!std::isfinite(value) || !std::isfinite(time)) return;
  Chart->Append(0, foundation::DateTimeToMsecs(time), value);
  LastValue = value;
  Rescale();
}

void TFrameKioGraph::Rescale() {
  // The limits start inverted, so the first finite point replaces both of them.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  double first = lo, last = -lo;
  for (const QPointF& p : Chart->Points(0)) {
    if (std::isfinite(p.y())) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
    first = std::min(first, p.x()), last = std::max(last, p.x());
  }
  // Without a finite value the axis becomes 0 .. 1. A single level is widened by one each way, so
  // that 5 gives 4 .. 6 and the axis has a height.
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  if (lo == hi) lo -= 1, hi += 1;
  // An end fixed by the operator or by the standard range is left alone here, however the data
  // moves.
  if (auto_min_) Chart->SetValueMin(lo);
  if (auto_max_) Chart->SetValueMax(hi);
  foundation::SetTimeRange(Chart, first, last);
}

// An index outside the series does nothing. x and y are the position in the chart widget at which
// the label is shown.
void TFrameKioGraph::ChartClickSeries(int point_index, int x, int y) {
  const QList<QPointF> points = Chart->Points(0);
  if (point_index < 0 || point_index >= points.size()) return;
  const QPointF p = points[point_index];
  // The x of a point is in milliseconds since the Unix epoch, as AddValue stored it; QDateTime
  // turns it into local time.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x()));
  const QString text = QString::fromStdString(foundation::FormatFloatPattern("0.00#", p.y())) + " " +
                       QString::number(when.date().day()).rightJustified(2, '0') + " " +
                       foundation::ShortMonthName(when.date().month()) + "  " + when.toString("hh:mm:ss");
  chart_pictures::ShowInfoLabel(LabelInfo, text, x, y, Chart->Widget()->width());
}

void TFrameKioGraph::ChartMouseMove() { LabelInfo->hide(); }

// Returns false both on cancel and on refused text, and leaves value untouched then. The preset is
// shown with two decimals, so accepting it unedited returns the rounded number.
bool TFrameKioGraph::AskScaleValue(const char* caption, double preset, double& value) {
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.value = foundation::FormatFloatPattern("0.00", preset);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  // "1,5" and "1.5" are the same bound; anything else changes nothing.
  std::string refusal;
  const std::optional<double> typed = kio_graph::ParseScaleText(answer.value, &refusal);
  if (!typed) {
    foundation::MessageBoxCaption(caption, refusal, MB_OK | MB_ICONWARNING);
    return false;
  }
  value = *typed;
  return true;
}

void TFrameKioGraph::pmMinClick() {
  double v = 0;
  if (!AskScaleValue("Укажите минимальное значение ", kio_graph::StandardMin(StdRangeKind), v)) return;
  // With the flag still set, the Rescale after the next sample would overwrite the typed bound.
  // The owner is told last, when the chart already shows it.
  auto_min_ = false;
  Chart->SetValueMin(v);
  if (OnMinChanged) OnMinChanged(this, v);
}

void TFrameKioGraph::pmMaxClick() {
  double v = 0;
  if (!AskScaleValue("Укажите максимальное значение ", kio_graph::StandardMax(StdRangeKind), v)) return;
  // Only the upper end is fixed; the lower one still follows the data while auto_min_ is set.
  auto_max_ = false;
  Chart->SetValueMax(v);
  if (OnMaxChanged) OnMaxChanged(this, v);
}

void TFrameKioGraph::pmAutoClick() {
  auto_min_ = auto_max_ = true;
  // Fits the axis at once instead of at the next sample.
  Rescale();
}

void TFrameKioGraph::pmStandartClick() {
  // Both flags are cleared so that new samples do not move the range. StdRangeKind is read at the
  // click; a later change of it shows only after another click.
  auto_min_ = auto_max_ = false;
  Chart->SetValueRange(kio_graph::StandardMin(StdRangeKind), kio_graph::StandardMax(StdRangeKind));
}
