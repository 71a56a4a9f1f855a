#include "foundation/ui/frame_kio_graph.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"

namespace kio_graph {
namespace {
RangeEnd& MinSource() {
  static RangeEnd source;
  return source;
}
RangeEnd& MaxSource() {
  static RangeEnd source;
  return source;
}
}  // namespace

void SetStandardRange(RangeEnd minimum, RangeEnd maximum) {
  MinSource() = std::move(minimum);
  MaxSource() = std::move(maximum);
}
double StandardMin(int kind) { return MinSource() ? MinSource()(kind) : 0.0; }
double StandardMax(int kind) { return MaxSource() ? MaxSource()(kind) : 100.0; }

double ParseScaleText(const std::string& text) {
  const double v = foundation::CStrtod(text.c_str(), nullptr);
  return std::isfinite(v) ? v : 0.0;
}
}  // namespace kio_graph

TFrameKioGraph::TFrameKioGraph(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameKioGraph");
  resize(451, 304);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Chart = foundation::MakeChartView(this, "Chart");
  layout->addWidget(Chart);
  QChart* chart = Chart->chart();
  chart->setTitle("Концентрация, %");
  QFont title_font = chart->titleFont();
  title_font.setPixelSize(16);
  chart->setTitleFont(title_font);
  chart->setTitleBrush(Qt::black);

  Series1 = new QLineSeries(chart);
  Series1->setName("SeriesMetan");
  Series1->setPointsVisible(true);
  Series1->setMarkerSize(5);
  chart->addSeries(Series1);
  BottomAxis = foundation::AddTimeAxis(chart, "hh:mm:ss", QColor(Qt::black));
  LeftAxis = new QValueAxis(chart);
  LeftAxis->setLabelFormat("%.3f");
  LeftAxis->setTitleText("Концентрация, %");
  LeftAxis->setTitleVisible(false);
  chart->addAxis(LeftAxis, Qt::AlignLeft);
  Series1->attachAxis(BottomAxis);
  Series1->attachAxis(LeftAxis);

  Info = chart_pictures::MakeInfoLabel(Chart, "Info");
  LabelInfo = chart_pictures::MakeInfoLabel(Chart, "LabelInfo");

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
  Chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Chart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(Chart->mapToGlobal(pos)); });
  connect(Series1, &QLineSeries::clicked, this, [this](const QPointF& point) {
    const int index = foundation::NearestPoint(Series1, point);
    const QPointF at = Chart->chart()->mapToPosition(point, Series1);
    ChartClickSeries(index, static_cast<int>(at.x()), static_cast<int>(at.y()));
  });
  foundation::OnChartMouseMove(Chart, [this] { ChartMouseMove(); });
  Rescale();
}

void TFrameKioGraph::AddValue(double time, double value) {
  if (value == LastValue) return;
  // A value that is not a number has no place on the axis: it is dropped
  // (and is not the previous value for the next one).
  if (!std::isfinite(value) || !std::isfinite(time)) return;
  Series1->append(foundation::DateTimeToMsecs(time), value);
  LastValue = value;
  Rescale();
}

void TFrameKioGraph::Rescale() {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  double first = lo, last = -lo;
  for (const QPointF& p : Series1->points()) {
    if (std::isfinite(p.y())) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
    first = std::min(first, p.x()), last = std::max(last, p.x());
  }
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  if (lo == hi) lo -= 1, hi += 1;
  if (auto_min_) LeftAxis->setMin(lo);
  if (auto_max_) LeftAxis->setMax(hi);
  foundation::SetTimeRange(BottomAxis, first, last);
}

void TFrameKioGraph::ChartClickSeries(int point_index, int x, int y) {
  if (point_index < 0 || point_index >= Series1->count()) return;
  const QPointF p = Series1->at(point_index);
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x()));
  const QString text = QString::fromStdString(foundation::FormatFloatPattern("0.00#", p.y())) + " " +
                       QString::number(when.date().day()).rightJustified(2, '0') + " " +
                       foundation::ShortMonthName(when.date().month()) + "  " + when.toString("hh:mm:ss");
  chart_pictures::ShowInfoLabel(LabelInfo, text, x, y, Chart->width());
}

void TFrameKioGraph::ChartMouseMove() { LabelInfo->hide(); }

bool TFrameKioGraph::AskScaleValue(const char* caption, double preset, double& value) {
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.value = foundation::FormatFloatPattern("0.00", preset);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  value = kio_graph::ParseScaleText(answer.value);
  return true;
}

void TFrameKioGraph::pmMinClick() {
  double v = 0;
  if (!AskScaleValue("Укажите минимальное значение ", kio_graph::StandardMin(StdRangeKind), v)) return;
  auto_min_ = false;
  LeftAxis->setMin(v);
  if (OnMinChanged) OnMinChanged(this, v);
}

void TFrameKioGraph::pmMaxClick() {
  double v = 0;
  if (!AskScaleValue("Укажите максимальное значение ", kio_graph::StandardMax(StdRangeKind), v)) return;
  auto_max_ = false;
  LeftAxis->setMax(v);
  if (OnMaxChanged) OnMaxChanged(this, v);
}

void TFrameKioGraph::pmAutoClick() {
  auto_min_ = auto_max_ = true;
  Rescale();
}

void TFrameKioGraph::pmStandartClick() {
  auto_min_ = auto_max_ = false;
  LeftAxis->setRange(kio_graph::StandardMin(StdRangeKind), kio_graph::StandardMax(StdRangeKind));
}
