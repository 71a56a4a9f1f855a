/*
 * Draws several values against time, with one coloured line and one caption for each pair of block
 * and parameter. AddSeries creates the record, caption and line together, so that a position in
 * Infos and in the chart's series list means the same graph; the other methods rely on this match.
 * AddValue passes a packet to the graphs of its sender and then refits the shared axes. A click on
 * a caption stores SelectedIndex, on which the clear and delete items of the caption menu then
 * act.
 */
#include "foundation/ui/frame_par_graph.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/gradients.h"

namespace par_graph {

// Colours repeat after sixteen graphs, so 17 gives entry 1. The second remainder handles negative
// indexes, since % keeps the sign in C++: -1 gives -1, then 15.
uint32_t SeriesColor(int index) {
  static const uint32_t kPalette[16] = {0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
                                        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                        0x808000, 0x808080, 0xC0DCC0, 0xF0CAA6};
  return kPalette[((index % 16) + 16) % 16];
}

// White text goes on colours with little red and little green, black on the rest. Blue is not
// counted: pure blue gets white text, while a green of 128 gets black.
uint32_t CaptionTextColor(uint32_t series_color) {
  return foundation::RedOf(series_color) <= 32 && foundation::GreenOf(series_color) <= 32 ? 0xFFFFFFu : 0u;
}

}  // namespace par_graph

namespace {
// A caption passes its clicks to the frame.
class CaptionLabel final : public QLabel {
 public:
  CaptionLabel(QWidget* parent, std::function<void(QLabel*)> on_click)
      : QLabel(parent), on_click_(std::move(on_click)) {}

 protected:
  // The base handler is not called and the event stays accepted, so a press of any button ends at
  // the caption and does not reach the chart below it.
  void mousePressEvent(QMouseEvent*) override {
    if (on_click_) on_click_(this);
  }

 private:
  std::function<void(QLabel*)> on_click_;
};
}  // namespace

TFrameParGraph::TFrameParGraph(QWidget* owner, TParGraphServices services)
    : QWidget(owner), services_(std::move(services)) {
  // The two text services get plain substitutes, so AddSeries can call them without a test; year
  // 21 and number 5 read "21-5". GetPacketParam has no substitute, and AddValue checks for it.
  if (!services_.CounterParamTitle) services_.CounterParamTitle = [](int32_t p) { return std::to_string(p); };
  if (!services_.BlockIdToText)
    services_.BlockIdToText = [](BLOCK_ID id) { return std::to_string(id.Year) + "-" + std::to_string(id.Number); };
  setObjectName("FrameParGraph");
  resize(387, 332);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Chart = foundation::MakeChartView(this, "Chart");
  layout->addWidget(Chart);
  QChart* chart = Chart->chart();
  // Both axes must be in the chart before the first AddSeries, which attaches its line to them.
  BottomAxis = foundation::AddTimeAxis(chart, "dd/MM/yy hh:mm", QColor(Qt::blue));
  LeftAxis = new QValueAxis(chart);
  LeftAxis->setTitleText("Параметр");
  LeftAxis->setTitleVisible(false);
  chart->addAxis(LeftAxis, Qt::AlignLeft);
  Info = chart_pictures::MakeInfoLabel(Chart, "Info");
  LabelInfo = chart_pictures::MakeInfoLabel(Chart, "LabelInfo");

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    return a;
  };
  pmGradient = item(PopupMenu1, "pmGradient", "Градиентная заливка");
  pmGradient->setCheckable(true);
  pmGradient->setChecked(true);
  pmColorUp = item(PopupMenu1, "pmColorUp", "Цвет фона верхний");
  pmColorDown = item(PopupMenu1, "pmColorDown", "Цвет фона нижний");
  PopupMenu1->addSeparator();
  pmExport = item(PopupMenu1, "pmExport", "Экспорт в файл");
  QMenu* clipboard = PopupMenu1->addMenu("Копировать в буфер обмена");
  clipboard->setObjectName("pmClipboard");
  // These items carry no action, as in the frame this one replaces.
  pmBMP = item(clipboard, "pmBMP", "Картинку в формате BMP");
  pmWMF = item(clipboard, "pmWMF", "Векторную картинку WMF");
  EMF1 = item(clipboard, "EMF1", "Векторную картинку EMF");
  // A checkable action changes its state before it emits triggered, so the handler reads the new
  // state.
  connect(pmGradient, &QAction::triggered, this, [this] { pmGradientClick(); });
  connect(pmColorUp, &QAction::triggered, this, [this] { pmColorUpClick(); });
  connect(pmColorDown, &QAction::triggered, this, [this] { pmColorDownClick(); });
  Chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Chart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(Chart->mapToGlobal(pos)); });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  pmClear = item(PopupMenu2, "pmClear", "Очистить");
  PopupMenu2->addSeparator();
  pmDel = item(PopupMenu2, "pmDel", "Удалить");
  connect(pmClear, &QAction::triggered, this, [this] { pmClearClick(); });
  connect(pmDel, &QAction::triggered, this, [this] { pmDelClick(); });
  foundation::OnChartMouseMove(Chart, [this] { ChartMouseMove(); });
  // With no graphs yet this gives the value axis its empty range, 0 .. 1.
  Rescale();
}

// The captions are Qt children of Chart and are deleted with it.
TFrameParGraph::~TFrameParGraph() = default;

// Gives null for an index outside the list, including the -1 that SelectedIndex holds after a
// deletion. The cast holds because AddSeries puts nothing but line series into the chart.
QLineSeries* TFrameParGraph::SeriesAt(int index) const {
  const auto series = Chart->chart()->series();
  if (index < 0 || index >= series.size()) return nullptr;
  return static_cast<QLineSeries*>(series[index]);
}

void TFrameParGraph::AddSeries(uint32_t id, int32_t parameter) {
  const BLOCK_ID block = BLOCK_ID::FromValue(id);
  // A pair already shown is ignored, so one packet adds at most one point to a graph.
  for (const auto& info : Infos)
    if (info->Id.Value() == block.Value() && info->Parameter == parameter) return;
  auto info = std::make_unique<GRAPH_INFO>();
  info->Id = block;
  info->Parameter = parameter;
  auto* caption = new CaptionLabel(Chart, [this](QLabel* label) { LabelClick(label); });
  const QString text =
      QString::fromStdString(services_.CounterParamTitle(parameter) + " " + services_.BlockIdToText(block));
  caption->setText(text);
  caption->setAlignment(Qt::AlignCenter);
  caption->setAutoFillBackground(true);
  const QFontMetrics fm = caption->fontMetrics();
  // The width is measured with two extra spaces, which the centred text turns into a margin of one
  // space on either side.
  caption->resize(fm.horizontalAdvance(text + "  "), fm.height() + 2);
  // Only the row set here lasts; LayoutCaptions chooses the column and keeps y.
  caption->move(0, 4);
  info->Caption = caption;
  // Taken before push_back, so it is the position the new record gets.
  const int index = static_cast<int>(Infos.size());
  Infos.push_back(std::move(info));

  auto* series = new QLineSeries(Chart->chart());
  QPen pen = series->pen();
  pen.setWidth(2);
  pen.setColor(foundation::WinColor(par_graph::SeriesColor(index)));
  series->setPen(pen);
  series->setPointsVisible(true);
  series->setMarkerSize(5);
  Chart->chart()->addSeries(series);
  // Qt attaches an axis only to a series already in the same chart, so this must follow addSeries.
  series->attachAxis(BottomAxis);
  series->attachAxis(LeftAxis);
  // The index is looked up at the click and not captured, because pmDelClick shifts the graphs
  // behind a deleted one.
  connect(series, &QLineSeries::clicked, this, [this, series](const QPointF& point) {
    const int s = static_cast<int>(Chart->chart()->series().indexOf(series));
    const QPointF at = Chart->chart()->mapToPosition(point, series);
    ChartClickSeries(s, foundation::NearestPoint(series, point), static_cast<int>(at.x()), static_cast<int>(at.y()));
  });
  LayoutCaptions();
}

// Places and colours everything by current position, so after a deletion the later graphs move
// left and take the colours of their new places. Captions 50 and 60 pixels wide start at 4 and 58,
// and a third at 122.
void TFrameParGraph::LayoutCaptions() {
  int x = 4;
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
    QLabel* caption = Infos[i]->Caption;
    const uint32_t colour = par_graph::SeriesColor(i);
    caption->move(x, caption->y());
    if (QLineSeries* series = SeriesAt(i)) {
      QPen pen = series->pen();
      pen.setColor(foundation::WinColor(colour));
      series->setPen(pen);
      series->setBrush(Qt::white);
    }
    QPalette palette = caption->palette();
    palette.setColor(QPalette::Window, foundation::WinColor(colour));
    palette.setColor(QPalette::WindowText, foundation::WinColor(par_graph::CaptionTextColor(colour)));
    caption->setPalette(palette);
    // A child added to a parent that is already visible stays hidden until it is shown.
    caption->show();
    caption->raise();
    x += caption->width() + 4;
  }
}

// Returns the number of graphs, not of points added. A packet without a sender, or a frame without
// GetPacketParam, changes nothing.
int TFrameParGraph::AddValue(const BUFFER_PACKET& packet, double time) {
  const std::optional<BLOCK_ID> sender = radio::PacketBlockId(packet.Bytes());
  if (sender && services_.GetPacketParam) {
    for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
      // The loop goes on after a match, since several graphs may show different parameters of one
      // block.
      if (Infos[i]->Id.Value() != sender->Value()) continue;
      const std::optional<double> value = services_.GetPacketParam(packet, Infos[i]->Parameter);
      // A missing or non-finite value is skipped, which keeps the limits found by Rescale finite.
      if (value && std::isfinite(*value)) SeriesAt(i)->append(foundation::DateTimeToMsecs(time), *value);
    }
    Rescale();
  }
  return static_cast<int>(Infos.size());
}

// All graphs share one value axis, so it spans the lowest to the highest value of them all. The
// limits start inverted; no points give 0 .. 1, and a single level of 3 gives 2 .. 4.
void TFrameParGraph::Rescale() {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, first = lo, last = -lo;
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i)
    for (const QPointF& p : SeriesAt(i)->points())
      lo = std::min(lo, p.y()), hi = std::max(hi, p.y()), first = std::min(first, p.x()), last = std::max(last, p.x());
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  if (lo == hi) lo -= 1, hi += 1;
  LeftAxis->setRange(lo, hi);
  foundation::SetTimeRange(BottomAxis, first, last);
}

// The parameter that all graphs share, or -1 when there are none or they differ: parameters 7 and
// 7 give 7, but 7 and 8 give -1.
int32_t TFrameParGraph::CommonKind() const {
  if (Infos.empty()) return -1;
  for (const auto& info : Infos)
    if (info->Parameter != Infos[0]->Parameter) return -1;
  return Infos[0]->Parameter;
}

void TFrameParGraph::ChartClickSeries(int series_index, int point_index, int x, int y) {
  QLineSeries* series = SeriesAt(series_index);
  // Both indexes are checked before the point is read, so a position that does not exist shows no
  // label.
  if (!series || point_index < 0 || point_index >= series->count()) return;
  const QPointF p = series->at(point_index);
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x()));
  const QString text = QString::fromStdString(foundation::FormatFloatPattern("0.0###", p.y())) + "  " +
                       QString::number(when.date().day()) + " " + foundation::ShortMonthName(when.date().month()) +
                       " " + when.time().toString("hh:mm:ss");
  chart_pictures::ShowInfoLabel(LabelInfo, text, x, y, Chart->width());
}

// A label shown by a click lasts until the mouse next moves over the chart.
void TFrameParGraph::ChartMouseMove() { LabelInfo->hide(); }

// Applies the stored colours together with the menu's check mark; EditGradientColor uses it too,
// to show a changed colour.
void TFrameParGraph::pmGradientClick() {
  foundation::ApplyChartGradient(Chart->chart(), {pmGradient->isChecked(), gradient_start_, gradient_end_});
}

void TFrameParGraph::EditGradientColor(uint32_t& field) {
  if (foundation::ChooseColor(field)) pmGradientClick();
}

// The upper colour is the end of the gradient and the lower colour its start.
void TFrameParGraph::pmColorUpClick() { EditGradientColor(gradient_end_); }
void TFrameParGraph::pmColorDownClick() { EditGradientColor(gradient_start_); }

// The caption is searched for because its position changes when an earlier graph is deleted. popup
// returns at once, so the choice is stored in SelectedIndex for the menu handlers; a hidden frame
// stores it without opening the menu.
void TFrameParGraph::LabelClick(QLabel* caption) {
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
    if (Infos[i]->Caption != caption) continue;
    SelectedIndex = i;
    if (isVisible()) PopupMenu2->popup(QCursor::pos());
    return;
  }
}

// Removes the points only; the line, the caption and their position stay for further samples.
void TFrameParGraph::pmClearClick() {
  if (QLineSeries* series = SeriesAt(SelectedIndex)) series->clear();
}

void TFrameParGraph::pmDelClick() {
  QLineSeries* series = SeriesAt(SelectedIndex);
  if (!series) return;
  // removeSeries hands the series back to the caller, so it has to be deleted here.
  Chart->chart()->removeSeries(series);
  delete series;
  // The caption goes before its record, which holds the pointer to it. Erasing the record at the
  // same index keeps Infos in step with the series list.
  delete Infos[SelectedIndex]->Caption;
  Infos.erase(Infos.begin() + SelectedIndex);
  // No graph is selected now; without this the old index could name the graph that moved into the
  // gap.
  SelectedIndex = -1;
  LayoutCaptions();
  // The axes may shrink to the points of the remaining graphs.
  Rescale();
}
