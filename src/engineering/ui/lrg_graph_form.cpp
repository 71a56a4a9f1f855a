/*
 * Draws up to four pressure channels over time and lets the operator copy, print, clear or scale
 * the chart. AddPoint appends a value to the channel's series and calls Rescale, which fits the
 * time axis to all points and, while auto_scale_ is set, the value axis too. Setting a bound from
 * the menu clears auto_scale_, so that new points leave the chosen bounds alone until automatic
 * scaling is ticked again.
 */
#include "engineering/ui/lrg_graph_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"

namespace engineering_ui {

namespace {

// The series' colours: P1 light blue, P2 red, P3 green, P4 violet.
// The bounds an operator may give the value axis, in bar.
constexpr double kLrgBoundLimit = 1.0e6;

// Indexed by channel; labels and chart pens both take their colour from here, so a label matches
// its line.
const QColor kLrgGraphColours[4] = {QColor(0x80, 0x80, 0xFF), QColor(Qt::red), QColor(Qt::green),
                                    QColor(0xFF, 0x00, 0x80)};

}  // namespace

TLrgGraphForm::TLrgGraphForm(QWidget* owner) : ormix_dialog(owner, Qt::Window) {
  setObjectName("LrgGraphForm");
  setWindowTitle(foundation::U("Графики параметров LRG-DIN"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* labels = new QHBoxLayout;
  for (int c = 0; c < 4; ++c) {
    auto* label = new QLabel(foundation::U(" P " + std::to_string(c + 1) + " "), this);
    label->setStyleSheet(QString("background: %1; color: white;").arg(kLrgGraphColours[c].name()));
    // Labels P 3 and P 4 stay hidden until ShowSecondSet, though all four series are created
    // below.
    label->setVisible(c < 2);
    Labels[static_cast<size_t>(c)] = label;
    labels->addWidget(label);
  }
  labels->addStretch();
  layout->addLayout(labels);
  Chart1 = foundation::MakeTimeChart(this, "Chart1");
  layout->addWidget(Chart1->Widget(), 1);
  Chart1->SetTitle(foundation::U("Давление, [бар]"), 14);
  Chart1->SetBackground(true, QColor(Qt::white), QColor(0xAE, 0xD8, 0xFF));
  Chart1->SetTimeAxis("hh:mm:ss", QColor(Qt::black));
  Chart1->SetAnimated(true);
  for (int c = 0; c < 4; ++c) {
    foundation::ChartPen pen;
    pen.color = kLrgGraphColours[c];
    pen.width = 2;
    // AddPoint passes its channel number as the series index, so the series must be added in
    // channel order.
    const int series = Chart1->AddSeries(foundation::U("P" + std::to_string(c + 1)), pen);
    Chart1->SetSeriesMarkers(series, 5);
  }
  LabelInfo = new QLabel(Chart1->Widget());
  LabelInfo->setObjectName("LabelInfo");
  LabelInfo->setStyleSheet("background: #ffffe0; border: 1px solid gray;");
  LabelInfo->hide();
  Chart1->OnPointClicked([this](int, const QPointF& value) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(value.x()));
    LabelInfo->setText(foundation::U(foundation::FormatFloatPattern("0.00#", value.y()) + " ") +
                       at.toString("dd MMM  hh:mm:ss"));
    LabelInfo->adjustSize();
    const QPoint cursor = Chart1->Widget()->mapFromGlobal(QCursor::pos());
    const int width = Chart1->Widget()->width();
    // Keeps the label inside the chart near its sides. With a chart 800 wide and a label 100 wide,
    // a cursor at 400 puts the left edge at 350, one at 150 puts it at 150, and one at 650 puts it
    // at 550.
    int left = cursor.x() - LabelInfo->width() / 2;
    if (cursor.x() < width / 4)
      left = cursor.x();
    else if (cursor.x() >= width * 3 / 4)
      left = cursor.x() - LabelInfo->width();
    LabelInfo->move(left, std::max(0, cursor.y() - 24));
    LabelInfo->show();
  });
  Chart1->OnMouseMove([this] { LabelInfo->hide(); });
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmBMP = item("pmBMP", "Копировать в буфер обмена картинку BMP");
  pmWMF = item("pmWMF", "Копировать в буфер обмена картинку WMF");
  pmEMF = item("pmEMF", "Копировать в буфер обмена картинку EMF");
  pmPrint = item("pmPrint", "Печать");
  mClear = item("mClear", "Очистить");
  pmMin = item("pmMin", "Задать минимальное значение");
  pmMax = item("pmMax", "Задать максимальное значение");
  pmAuto = item("pmAuto", "Автомасштаб");
  pmAuto->setCheckable(true);
  // Metafiles have no Linux counterpart: both vector copies give SVG.
  connect(pmBMP, &QAction::triggered, this, [this] { chart_pictures::CopyChartImage(Chart1); });
  connect(pmWMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart1); });
  connect(pmEMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart1); });
  connect(pmPrint, &QAction::triggered, this, [this] { (void)chart_pictures::PrintChart(Chart1); });
  connect(mClear, &QAction::triggered, this, [this] { Clear(); });
  connect(pmMin, &QAction::triggered, this, [this] { pmMinClick(); });
  connect(pmMax, &QAction::triggered, this, [this] { pmMaxClick(); });
  connect(pmAuto, &QAction::triggered, this, [this] { pmAutoClick(); });
  QWidget* chart = Chart1->Widget();
  chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(chart, &QWidget::customContextMenuRequested, this,
          [this, chart](const QPoint& at) { PopupMenu1->popup(chart->mapToGlobal(at)); });
  resize(700, 420);
  LoadFormParams(this);
}

void TLrgGraphForm::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

// Gives false on cancel and on input that is unreadable or out of range, and leaves *value alone;
// the callers then change neither the axis nor the scaling mode.
bool TLrgGraphForm::AskBound(const char* prompt, double preset, double* value) {
  DialogRequest request;
  request.kind = "input";
  request.text = prompt;
  request.value = foundation::FormatFloatPattern("0.00", preset);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  const std::optional<double> typed = foundation::ReadFieldDecimal(answer.value, -kLrgBoundLimit, kLrgBoundLimit);
  if (!typed) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, -kLrgBoundLimit, kLrgBoundLimit),
                               MB_OK | MB_ICONWARNING);
    return false;
  }
  *value = *typed;
  return true;
}

void TLrgGraphForm::pmMinClick() {
  double v = 0;
  if (!AskBound("Укажите минимальное значение ", Chart1->ValueMin(), &v)) return;
  // Must be off before the next AddPoint, or Rescale would overwrite the bound. setChecked does
  // not emit triggered, so pmAutoClick does not run and the flag is cleared by hand.
  auto_scale_ = false;
  pmAuto->setChecked(false);
  Chart1->SetValueMin(v);
}

void TLrgGraphForm::pmMaxClick() {
  double v = 0;
  if (!AskBound("Укажите максимальное значение ", Chart1->ValueMax(), &v)) return;
  auto_scale_ = false;
  pmAuto->setChecked(false);
  Chart1->SetValueMax(v);
}

// Ticking the item fits the axis at once; unticking it leaves the present bounds in place.
void TLrgGraphForm::pmAutoClick() {
  auto_scale_ = pmAuto->isChecked();
  if (auto_scale_) Rescale();
}

void TLrgGraphForm::AddPoint(int channel, double msecs, double value) {
  if (channel < 0 || channel > 3) return;
  Chart1->Append(channel, msecs, value);
  Rescale();
}

// The time axis takes in every point; the value axis too unless the
// operator has set its bounds.
void TLrgGraphForm::Rescale() {
  double first = 0, last = 0, lo = 0, hi = 0;
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    for (const QPointF& p : Chart1->Points(c)) {
      // The first point found sets all four extremes, so the initial zeros never widen the ranges.
      first = any ? std::min(first, p.x()) : p.x();
      last = any ? std::max(last, p.x()) : p.x();
      lo = any ? std::min(lo, p.y()) : p.y();
      hi = any ? std::max(hi, p.y()) : p.y();
      any = true;
    }
  }
  if (!any) return;
  // A single moment would give an empty time range, so it is widened to 1000 ms.
  Chart1->SetTimeRange(first, last > first ? last : first + 1000);
  if (!auto_scale_) return;
  // Adds 5 % of the span on both sides: values from 2 to 4 give an axis from 1.9 to 4.1. Equal
  // values have no span and get 1 bar each way, so 3 gives 2 to 4.
  const double margin = hi > lo ? (hi - lo) * 0.05 : 1.0;
  Chart1->SetValueRange(lo - margin, hi + margin);
}

void TLrgGraphForm::ShowSecondSet() {
  Labels[2]->show();
  Labels[3]->show();
}

// Removes the points only; the axes keep their ranges until the next AddPoint.
void TLrgGraphForm::Clear() {
  for (int c = 0; c < 4; ++c) Chart1->Clear(c);
}

int TLrgGraphForm::Points(int channel) const { return static_cast<int>(Chart1->Points(channel).size()); }

// isHidden reports the label's own flag, so the answer holds even while the window itself is not
// shown.
bool TLrgGraphForm::LabelShown(int channel) const { return !Labels[static_cast<size_t>(channel)]->isHidden(); }

}  // namespace engineering_ui
