/*
 * Plots decoded packet parameters against time, one series for each pair of block and parameter.
 * Infos and the chart's series are parallel, with position i meaning the same series in both, so
 * adding and deleting must touch them together. AddValue finds the series of the sending block,
 * appends the decoded values and lets Rescale fit both axes, while LayoutCaptions places and
 * colours the legend after the set of series changes. A click on a caption stores its position in
 * SelectedIndex, which the clear and delete commands then use.
 */
#include "radiocounters/ui/frame_par_graph.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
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

// The second addition and remainder keep the result in 0..15 for a negative index too, as % keeps
// the sign in C++: 17 gives 1, and -1 gives (-1 + 16) % 16 = 15.
uint32_t SeriesColor(int index) {
  static const uint32_t kPalette[16] = {0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
                                        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                        0x808000, 0x808080, 0xC0DCC0, 0xF0CAA6};
  return kPalette[((index % 16) + 16) % 16];
}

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
  // The base handler is not called: it would ignore the press, and Qt would then hand it on to the
  // chart widget underneath.
  void mousePressEvent(QMouseEvent*) override {
    if (on_click_) on_click_(this);
  }

 private:
  std::function<void(QLabel*)> on_click_;
};
}  // namespace

TFrameParGraph::TFrameParGraph(QWidget* owner, TParGraphServices services)
    : QWidget(owner), services_(std::move(services)) {
  // Titles and block texts get a numeric fallback, so AddSeries can call them unchecked.
  // GetPacketParam gets none; AddValue tests it and adds no points without it.
  if (!services_.CounterParamTitle) services_.CounterParamTitle = [](int32_t p) { return std::to_string(p); };
  if (!services_.BlockIdToText)
    services_.BlockIdToText = [](BLOCK_ID id) { return std::to_string(id.Year) + "-" + std::to_string(id.Number); };
  setObjectName("FrameParGraph");
  resize(387, 332);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Chart = foundation::MakeChartView(this, "Chart");
  QWidget* view = Chart->Widget();
  layout->addWidget(view);
  Chart->SetTimeAxis("dd/MM/yy hh:mm", QColor(Qt::blue));
  Chart->SetValueAxis("Параметр", false, QString());
  Info = chart_pictures::MakeInfoLabel(view, "Info");
  LabelInfo = chart_pictures::MakeInfoLabel(view, "LabelInfo");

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
  // setChecked does not emit triggered, so code that changes the check mark must call
  // pmGradientClick itself, as SetGradient does.
  connect(pmGradient, &QAction::triggered, this, [this] { pmGradientClick(); });
  connect(pmColorUp, &QAction::triggered, this, [this] { pmColorUpClick(); });
  connect(pmColorDown, &QAction::triggered, this, [this] { pmColorDownClick(); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(Chart->Widget()->mapToGlobal(pos)); });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  pmClear = item(PopupMenu2, "pmClear", "Очистить");
  PopupMenu2->addSeparator();
  pmDel = item(PopupMenu2, "pmDel", "Удалить");
  connect(pmClear, &QAction::triggered, this, [this] { pmClearClick(); });
  connect(pmDel, &QAction::triggered, this, [this] { pmDelClick(); });
  Chart->OnMouseMove([this] { ChartMouseMove(); });
  Chart->OnPointClicked([this](int series, const QPointF& point) {
    const QPointF at = Chart->MapToPosition(series, point);
    ChartClickSeries(series, foundation::NearestPoint(Chart->Points(series), point), static_cast<int>(at.x()),
                     static_cast<int>(at.y()));
  });
  Rescale();
}

TFrameParGraph::~TFrameParGraph() = default;

// A pair of block and parameter that is already shown is ignored. The new entry takes the next
// position in Infos, and the chart series added after it must get the same number.
void TFrameParGraph::AddSeries(uint32_t id, int32_t parameter) {
  const BLOCK_ID block = BLOCK_ID::FromValue(id);
  for (const auto& info : Infos)
    if (info->Id.Value() == block.Value() && info->Parameter == parameter) return;
  auto info = std::make_unique<GRAPH_INFO>();
  info->Id = block;
  info->Parameter = parameter;
  auto* caption = new CaptionLabel(Chart->Widget(), [this](QLabel* label) { LabelClick(label); });
  const QString text =
      QString::fromStdString(services_.CounterParamTitle(parameter) + " " + services_.BlockIdToText(block));
  caption->setText(text);
  caption->setAlignment(Qt::AlignCenter);
  caption->setAutoFillBackground(true);
  const QFontMetrics fm = caption->fontMetrics();
  caption->resize(fm.horizontalAdvance(text + "  "), fm.height() + 2);
  // Only the y of 4 lasts: LayoutCaptions sets x and keeps y.
  caption->move(0, 4);
  info->Caption = caption;
  const int index = static_cast<int>(Infos.size());
  Infos.push_back(std::move(info));

  const int series =
      Chart->AddSeries(QString(), foundation::ChartPen{foundation::WinColor(par_graph::SeriesColor(index)), 2});
  Chart->SetSeriesMarkers(series, 5);
  Chart->SetSeriesMarkerFill(series, QColor(Qt::white));
  LayoutCaptions();
}

// Captions stand in a row from x = 4 with gaps of 4: widths 80 and 60 give x = 4 and 88. Colours
// go by position, so after a deletion the later series move up one colour, and pens and captions
// are recoloured together to stay matched.
void TFrameParGraph::LayoutCaptions() {
  int x = 4;
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
    QLabel* caption = Infos[i]->Caption;
    const uint32_t colour = par_graph::SeriesColor(i);
    caption->move(x, caption->y());
    if (i < Chart->SeriesCount()) {
      foundation::ChartPen pen = Chart->SeriesPen(i);
      pen.color = foundation::WinColor(colour);
      Chart->SetSeriesPen(i, pen);
    }
    QPalette palette = caption->palette();
    palette.setColor(QPalette::Window, foundation::WinColor(colour));
    palette.setColor(QPalette::WindowText, foundation::WinColor(par_graph::CaptionTextColor(colour)));
    caption->setPalette(palette);
    caption->show();
    caption->raise();
    x += caption->width() + 4;
  }
}

// One packet can feed several series, since a block may be shown with different parameters. The
// result is the number of series, even when no point was added.
int TFrameParGraph::AddValue(const BUFFER_PACKET& packet, double time) {
  const std::optional<BLOCK_ID> sender = radio::PacketBlockId(packet.Bytes());
  if (sender && services_.GetPacketParam) {
    for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
      if (Infos[i]->Id.Value() != sender->Value()) continue;
      const std::optional<double> value = services_.GetPacketParam(packet, Infos[i]->Parameter);
      // A +infinity would go through the maximum in Rescale into the axis range, so only finite
      // values are stored.
      if (value && std::isfinite(*value)) Chart->Append(i, foundation::DateTimeToMsecs(time), *value);
    }
    Rescale();
  }
  return static_cast<int>(Infos.size());
}

// Fits both axes to the points of all series. The infinities are start values that the first point
// replaces; with no points lo stays infinite and the value range becomes 0..1. Equal values are
// spread by 1 each way, so a lone 5 gives 4..6 and not an empty range.
void TFrameParGraph::Rescale() {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, first = lo, last = -lo;
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i)
    for (const QPointF& p : Chart->Points(i))
      lo = std::min(lo, p.y()), hi = std::max(hi, p.y()), first = std::min(first, p.x()), last = std::max(last, p.x());
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  if (lo == hi) lo -= 1, hi += 1;
  Chart->SetValueRange(lo, hi);
  foundation::SetTimeRange(Chart, first, last);
}

// Gives the parameter shared by all series, or -1 when there are none or they differ.
int32_t TFrameParGraph::CommonKind() const {
  if (Infos.empty()) return -1;
  for (const auto& info : Infos)
    if (info->Parameter != Infos[0]->Parameter) return -1;
  return Infos[0]->Parameter;
}

void TFrameParGraph::ChartClickSeries(int series_index, int point_index, int x, int y) {
  if (series_index < 0 || series_index >= Chart->SeriesCount()) return;
  const QList<QPointF> points = Chart->Points(series_index);
  if (point_index < 0 || point_index >= points.size()) return;
  const QPointF p = points[point_index];
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x()));
  const QString text = QString::fromStdString(foundation::FormatFloatPattern("0.0###", p.y())) + "  " +
                       QString::number(when.date().day()) + " " + foundation::ShortMonthName(when.date().month()) +
                       " " + when.time().toString("hh:mm:ss");
  chart_pictures::ShowInfoLabel(LabelInfo, text, x, y, Chart->Widget()->width());
}

void TFrameParGraph::ChartMouseMove() { LabelInfo->hide(); }

void TFrameParGraph::pmGradientClick() {
  foundation::ApplyChartGradient(Chart, {pmGradient->isChecked(), gradient_start_, gradient_end_});
}

void TFrameParGraph::SetGradient(bool on, uint32_t start, uint32_t end) {
  gradient_start_ = start & 0xFFFFFF;
  gradient_end_ = end & 0xFFFFFF;
  pmGradient->setChecked(on);
  pmGradientClick();
}

void TFrameParGraph::EditGradientColor(uint32_t& field) {
  if (foundation::ChooseColor(field)) pmGradientClick();
}

// The second gradient colour is the upper one, hence the "up" command edits gradient_end_ and the
// "down" command gradient_start_.
void TFrameParGraph::pmColorUpClick() { EditGradientColor(gradient_end_); }
void TFrameParGraph::pmColorDownClick() { EditGradientColor(gradient_start_); }

// The position is looked up at each click, as deletions shift it. popup returns at once, so
// pmDelClick deletes the caption later and not inside the caption's own press handler.
void TFrameParGraph::LabelClick(QLabel* caption) {
  for (int i = 0; i < static_cast<int>(Infos.size()); ++i) {
    if (Infos[i]->Caption != caption) continue;
    SelectedIndex = i;
    if (isVisible()) PopupMenu2->popup(QCursor::pos());
    return;
  }
}

void TFrameParGraph::pmClearClick() {
  if (SelectedIndex >= 0 && SelectedIndex < Chart->SeriesCount()) Chart->Clear(SelectedIndex);
}

// The series, the caption and the Infos entry go together, or the positions would no longer match.
// The label belongs to the chart widget and GRAPH_INFO holds a plain pointer, so erasing the entry
// alone would leave it on screen.
void TFrameParGraph::pmDelClick() {
  if (SelectedIndex < 0 || SelectedIndex >= Chart->SeriesCount()) return;
  Chart->RemoveSeries(SelectedIndex);
  delete Infos[SelectedIndex]->Caption;
  Infos.erase(Infos.begin() + SelectedIndex);
  // The old position now means the next series or none, so a repeated command must not use it.
  SelectedIndex = -1;
  LayoutCaptions();
  Rescale();
}
