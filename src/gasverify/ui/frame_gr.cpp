/*
 * Draws a bench's errors against flow as ten line series on a foundation chart, with lamps and
 * labels laid over it that show or hide the eight result series. The chart object holds the points
 * and the visibility; the frame keeps the lamp states, the gradient colours and the value marks
 * beside it. AddPoint feeds a series, clicks arrive through eventFilter, and the handlers go
 * through SetSeriesVisible and then rebuild the marks with ShowMarks. The depth view stores no
 * data: each paint asks the frame for DepthLines. Copying and saving take either a grabbed picture
 * or the chart's SVG.
 */
#include "gasverify/ui/frame_gr.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/depth_series.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/qt_text.h"

namespace gasverify_ui {

using foundation::U;

namespace {

// The bottom axis is the chart's time axis: a flow of f m3/h lies at f
// seconds, shown as seconds with their fraction ("s.z").
constexpr double kMsPerFlowUnit = 1000.0;

// Indexed by series number: 0..7 are results, 8 and 9 the limits. The first eight also name the
// labels of the indicator column, so the order must match the numbers that callers pass to
// AddPoint.
const char* const kTitles[TFrameGr::kSeries] = {"Счетчик 1", "Счетчик 2", "Счетчик 3", "Счетчик 4", "Счетчик 5",
                                                "Счетчик 6", "Счетчик 7", "Среднее",   "Порог верх", "Порог низ"};
// Indexed like kTitles, and read by both the flat chart and DepthLines, so a series keeps its
// colour in either view.
const QColor kColours[TFrameGr::kSeries] = {QColor(0x00, 0x80, 0x00), QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x80, 0x00),
                                            QColor(0x00, 0x00, 0x80), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0xFF, 0x00),
                                            QColor(0xFF, 0xFF, 0x00), QColor(0, 0, 0),          QColor(0xFF, 0, 0),
                                            QColor(0xFF, 0, 0)};

// The plot of the depth view: the flat chart's ranges (0 .. 6.1 m3/h,
// -3.5 .. 3.5 %) in the widget less its margins and the room the depth takes.
constexpr double kDepthFlowMax = 6.1;
// The same limits as SetValueRange in the constructor. Changing one without the other makes the
// two views disagree.
constexpr double kDepthErrorLimit = 3.5;
// Pixels of set-back per series, both sideways and upwards. DepthPlot reserves the room and
// DrawDepthSeries gets the same step, so the two have to agree.
constexpr int kDepthStep = 8;

// Leaves 56 pixels on the left, 16 on the right, 30 above and 40 below, then gives up 8 pixels per
// place on the right and at the top. A 600 by 400 widget with 10 places has a depth of 80 and a
// plot at (56, 110) of 448 by 250. The minimum of 10 keeps the size positive in a tiny widget.
QRectF DepthPlot(int width, int height, int places) {
  const int depth = kDepthStep * places;
  return QRectF(56, 30 + depth, std::max(10, width - 72 - depth), std::max(10, height - 70 - depth));
}

// "Объемный вид": the shown series as ribbons set back by their places, on
// the chart's gradient, with its title and axes.
class FrameGrDepthView final : public QWidget {
 public:
  // The frame is the Qt parent as well as the data source, so it deletes this view along with
  // itself.
  explicit FrameGrDepthView(TFrameGr* frame) : QWidget(frame), frame_(frame) {
    setObjectName("DepthView");
    setMinimumSize(200, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, frame_->GradientTop());
    fill.setColorAt(1, frame_->GradientBottom());
    painter.fillRect(rect(), fill);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 4, width(), 20), Qt::AlignHCenter, U("Результаты поверки"));
    // The lines come first because their number fixes the plot. DepthLines calls DepthPlot with
    // the same count, so the rectangle drawn here is the one its points were scaled to.
    const std::vector<TFrameGr::DepthLine> lines = frame_->DepthLines(width(), height());
    const QRectF plot = DepthPlot(width(), height(), static_cast<int>(lines.size()));
    painter.drawRect(plot);
    for (int k = 0; k <= 4; ++k) {
      // Five labels at even steps: -3.5, -1.75, 0, 1.75 and 3.5. Widget y grows downwards, so a
      // larger error is subtracted from the bottom edge.
      const double error = -kDepthErrorLimit + 2 * kDepthErrorLimit * k / 4;
      const double y = plot.bottom() - plot.height() * k / 4;
      painter.drawText(QRectF(0, y - 8, plot.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       U(FormatFloat1(static_cast<float>(error))));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width(), 16), Qt::AlignHCenter,
                     U("Расход, м.куб/ч"));
    std::vector<foundation::DepthSeries> series;
    for (const TFrameGr::DepthLine& l : lines) {
      foundation::DepthSeries s;
      s.colour = l.colour;
      s.width = l.width;
      for (const QPointF& p : l.points) s.line << p;
      series.push_back(s);
    }
    // Switched on after the frame and the axis texts, so it affects the ribbons alone.
    painter.setRenderHint(QPainter::Antialiasing);
    foundation::DrawDepthSeries(painter, series, kDepthStep);
  }

 private:
  TFrameGr* frame_;
};

// The pixmap has the same 16 by 16 size that the constructor fixes for the indicator labels.
QPixmap Lamp(const QColor& colour) {
  QPixmap p(16, 16);
  p.fill(colour);
  return p;
}

}  // namespace

// Builds the widgets in the order their users need: the chart and its series first, then the
// indicator column, the menu and the depth view. The limits are added last. The lamps and labels
// stay outside the layout, because resizeEvent places them over the chart.
TFrameGr::TFrameGr(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameGr");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  chart_ = foundation::MakeTimeChart(this, "Chart");
  layout->addWidget(chart_->Widget());
  chart_->SetTitle(U("Результаты поверки"), 14);
  // The arguments are the bottom colour and then the top one, equal to the initial bottom_ and
  // top_. The depth view paints from those members, so the defaults must stay in step.
  chart_->SetBackground(true, Qt::gray, Qt::white);
  // Series animations would draw the lines only after a while; the chart
  // shows its results at once.
  chart_->SetAnimated(false);
  chart_->SetTimeAxis("s.z", Qt::black);
  chart_->SetTimeTitle(U("Расход, м.куб/ч"));
  // The range is 0 to 6100 ms, so a flow of 1.2 m3/h lies at 1200 ms and reads as 1.2 on the axis.
  chart_->SetTimeRange(0, 6.1 * kMsPerFlowUnit);
  // As many decimals as a tick needs (-1.75 stays -1.75, not -1.8).
  chart_->SetValueAxis(U("Погрешность в процентах"), true, "%g");
  chart_->SetValueRange(-3.5, 3.5);
  // Series are added in index order, because the later calls address them by that index.
  for (int i = 0; i < kSeries; ++i) {
    foundation::ChartPen pen;
    pen.color = kColours[i];
    pen.width = i < kResultSeries ? 3 : 2;
    chart_->AddSeries(U(kTitles[i]), pen);
    chart_->SetSeriesMarkers(i, i < kResultSeries ? 8 : 3);
  }
  // The callback brings the series and the value but no mouse position, so the cursor is read here
  // and converted to the frame's coordinates, in which the value label is placed.
  chart_->OnPointClicked([this](int series, const QPointF& value) {
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    ChartClickSeries(series, value.y(), mouse.x(), mouse.y());
  });
  // The clicked value stays up just until the mouse next moves over the chart.
  chart_->OnMouseMove([this] { value_label_->hide(); });
  for (int i = 0; i < kResultSeries; ++i) {
    Images[i] = new QLabel(this);
    Images[i]->setObjectName(QString("Image%1").arg(i));
    Images[i]->setFixedSize(16, 16);
    // A QLabel has no clicked signal, so presses on the column are caught by this frame's event
    // filter.
    Images[i]->installEventFilter(this);
    Labels[i] = new QLabel(U(kTitles[i]), this);
    // Label names count from 1 while image names count from 0: series 0 has Image0 and Label1.
    Labels[i]->setObjectName(QString("Label%1").arg(i + 1));
    Labels[i]->installEventFilter(this);
    indicator_[i] = -1;
  }
  ImageGreen = new QLabel(this);
  ImageGreen->setObjectName("ImageGreen");
  ImageGreen->setPixmap(Lamp(Qt::green));
  ImageGreen->installEventFilter(this);
  LabelAll = new QLabel(U("Все"), this);
  LabelAll->setObjectName("LabelAll");
  LabelAll->installEventFilter(this);
  value_label_ = new QLabel(this);
  value_label_->setObjectName("LabelValue");
  value_label_->setStyleSheet("QLabel { background: white; }");
  value_label_->hide();
  // The chart menu.
  auto* copy = new QAction(U("Копировать в буфер обмена"), this);
  auto* copy_menu = new QMenu(this);
  auto* save = new QAction(U("Сохранить в графический файл"), this);
  auto* save_menu = new QMenu(this);
  const struct {
    const char* name;
    const char* text;
    PictureKind kind;
  } pictures[] = {{"BMP", "в формате BMP", PictureKind::Bmp},
                  {"WMF", "в формате WMF", PictureKind::Wmf},
                  {"EMF", "в формате EMF", PictureKind::Emf}};
  for (const auto& picture : pictures) {
    QAction* copy_item = copy_menu->addAction(U(picture.text));
    copy_item->setObjectName(QString("pm") + picture.name);
    // Copied by value, since the lambdas run long after the local array is gone.
    const PictureKind kind = picture.kind;
    connect(copy_item, &QAction::triggered, this, [this, kind] {
      if (kind == PictureKind::Bmp) pmBMPClick();
      else pmMetafileClick();
    });
    QAction* save_item = save_menu->addAction(U(picture.text));
    save_item->setObjectName(QString("pmSave") + picture.name);
    connect(save_item, &QAction::triggered, this, [this, kind] { SavePicture(kind); });
  }
  copy->setMenu(copy_menu);
  save->setMenu(save_menu);
  auto* up = new QAction(U("Цвет заливки сверху"), this);
  up->setObjectName("pmUpColor");
  connect(up, &QAction::triggered, this, [this] { pmUpColorClick(); });
  auto* down = new QAction(U("Цвет заливки снизу"), this);
  down->setObjectName("pmDownColor");
  connect(down, &QAction::triggered, this, [this] { pmDownColorClick(); });
  pm3D = new QAction(U("Объемный вид"), this);
  pm3D->setObjectName("pm3D");
  pm3D->setCheckable(true);
  // Qt has already flipped a checkable action when triggered arrives. Undoing that lets pm3DClick
  // start from the old mark: unchecked becomes checked by Qt, is unchecked here, and the handler
  // then turns the depth view on. A direct call of pm3DClick works the same way.
  connect(pm3D, &QAction::triggered, this, [this] {
    // The handler sets the mark itself.
    pm3D->setChecked(!pm3D->isChecked());
    pm3DClick();
  });
  // Shares the layout with the chart. A hidden widget takes no room there, so whichever view is
  // visible fills the frame.
  auto* depth = new FrameGrDepthView(this);
  depth->hide();
  layout->addWidget(depth);
  depth_view_ = depth;
  // The same actions go on all three widgets, so the menu opens over either view as well as over
  // the frame itself.
  for (QWidget* w : {static_cast<QWidget*>(this), chart_->Widget(), depth_view_}) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->addActions({copy, save, up, down, pm3D});
  }
  // The marks are separate labels at pixel positions and have to follow when the axes or the size
  // move the plot.
  chart_->OnPlotAreaChanged([this] { PlaceMarks(); });
  ResetAll();
  // The limits of the meter type, a step at 1.2 m3/h.
  for (const auto& [flow, limit] : {std::pair{0.04, 3.0}, {1.199, 3.0}, {1.2, 1.5}, {6.0, 1.5}}) {
    // The points at 1.199 and 1.2 lie 1 ms apart on the axis, so the line drops from 3.0 to 1.5
    // almost upright. Series 9 mirrors series 8 below zero.
    AddPoint(8, flow, limit);
    AddPoint(9, flow, -limit);
  }
}

// Takes the new state from the opposite of the present mark, so the mark must still hold the old
// state on entry.
void TFrameGr::pm3DClick() {
  const bool on = !pm3D->isChecked();
  pm3D->setChecked(on);
  chart_->Widget()->setVisible(!on);
  depth_view_->setVisible(on);
  value_label_->hide();
  // The value marks belong to the flat chart.
  for (QLabel* mark : marks_) mark->setVisible(!on);
  depth_view_->update();
}

// Scales the visible series to pixels. A series with fewer than two points is left out, as it
// makes no line, and takes no place in the depth. With just the two limits shown in a 600 by 400
// widget the plot is (56, 46), 512 by 314, and flow 1.2 with error 1.5 lands near (156.7, 135.7).
std::vector<TFrameGr::DepthLine> TFrameGr::DepthLines(int width, int height) const {
  std::vector<int> shown;
  for (int i = 0; i < kSeries; ++i)
    if (chart_->SeriesVisible(i) && chart_->Points(i).size() >= 2) shown.push_back(i);
  const QRectF plot = DepthPlot(width, height, static_cast<int>(shown.size()));
  std::vector<DepthLine> lines;
  for (const int i : shown) {
    DepthLine line;
    line.colour = kColours[i];
    line.width = i < kResultSeries ? 3 : 2;
    for (const QPointF& p : chart_->Points(i)) {
      // Points beyond the axes are moved to the edge of the plot instead of being dropped, so the
      // line keeps its number of points.
      const double flow = std::clamp(p.x() / kMsPerFlowUnit, 0.0, kDepthFlowMax);
      const double error = std::clamp(p.y(), -kDepthErrorLimit, kDepthErrorLimit);
      line.points.emplace_back(plot.left() + flow / kDepthFlowMax * plot.width(),
                               plot.bottom() - (error + kDepthErrorLimit) / (2 * kDepthErrorLimit) * plot.height());
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Stops before series 8 and 9, so the limits drawn by the constructor survive a reset.
void TFrameGr::ResetAll() {
  for (int i = 0; i < kResultSeries; ++i) ResetSeries(i);
}

// Works on a copy of the points and hands the whole list back with Replace. upper_bound puts an
// equal flow after those already there: adding 1.2 to flows 0.2, 1.2, 3.0 makes it the third
// point, so repeated measurements keep their order of arrival.
void TFrameGr::AddPoint(int series, double flow, double error) {
  if (series < 0 || series >= kSeries) return;
  QList<QPointF> points = chart_->Points(series);
  const QPointF point(flow * kMsPerFlowUnit, error);
  const auto at = std::upper_bound(points.begin(), points.end(), point,
                                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
  points.insert(at, point);
  chart_->Replace(series, points);
}

void TFrameGr::ShowSeries(int series) { SetSeriesVisible(series, true); }

// Changes the chart and the lamp together. The bound is kResultSeries, so a call for a limit
// series does nothing.
void TFrameGr::SetSeriesVisible(int series, bool on) {
  if (series < 0 || series >= kResultSeries) return;
  chart_->SetSeriesVisible(series, on);
  indicator_[series] = on ? 1 : 0;
  PaintIndicator(series);
}

bool TFrameGr::SeriesShown(int series) const { return chart_->SeriesVisible(series); }

// Accepts the limit series too, and clearing one removes its line until points are added and it is
// shown again. AddPoint does not make a hidden series visible.
void TFrameGr::ResetSeries(int series) {
  if (series < 0 || series >= kSeries) return;
  chart_->SetSeriesVisible(series, false);
  chart_->Clear(series);
}

void TFrameGr::PaintIndicator(int series) {
  Images[series]->setPixmap(Lamp(indicator_[series] == 1 ? QColor(Qt::green) : QColor(192, 192, 192)));
}

// The new state is the opposite of the chart's own visibility, not of indicator_. Marks are
// removed because they belong to a series picked by its label.
void TFrameGr::ImageClick(int series) {
  if (series < 0 || series >= kResultSeries) return;
  SetSeriesVisible(series, !SeriesShown(series));
  ShowMarks(-1);
}

void TFrameGr::LabelClick(int series) {
  if (series < 0 || series >= kResultSeries) return;
  for (int i = 0; i < kResultSeries; ++i) SetSeriesVisible(i, i == series);
  ShowMarks(series);
}

void TFrameGr::ImageGreenClick() {
  for (int i = 0; i < kResultSeries; ++i) SetSeriesVisible(i, true);
  ShowMarks(-1);
}

// Deletes the old labels before making new ones; a negative series just clears them. marks_series_
// is set before PlaceMarks, which reads it.
void TFrameGr::ShowMarks(int series) {
  for (QLabel* mark : marks_) delete mark;
  marks_.clear();
  marks_series_ = series;
  if (series < 0) return;
  for (const QPointF& point : chart_->Points(series)) {
    auto* mark = new QLabel(U(FormatFloat2(static_cast<float>(point.y()))), this);
    mark->setStyleSheet("QLabel { background: rgb(255,255,225); border: 1px solid gray; }");
    mark->adjustSize();
    marks_.push_back(mark);
  }
  PlaceMarks();
}

// Pairs marks and points by index and stops at the shorter list. A mark is centred 6 pixels above
// its point: a 40 by 18 mark for a point at (200, 150) goes to (180, 126).
void TFrameGr::PlaceMarks() {
  if (marks_series_ < 0) return;
  const QList<QPointF> points = chart_->Points(marks_series_);
  for (size_t i = 0; i < marks_.size() && i < static_cast<size_t>(points.size()); ++i) {
    // The chart answers in its own widget's coordinates, while the marks are children of the
    // frame, hence the mapping.
    const QPoint at = chart_->Widget()->mapTo(this, chart_->MapToPosition(marks_series_, points[i]).toPoint());
    marks_[i]->move(at.x() - marks_[i]->width() / 2, at.y() - marks_[i]->height() - 6);
    marks_[i]->show();
    marks_[i]->raise();
  }
}

// Grabs the view in use. The lamps, labels and value marks are children of the frame, not of that
// view, so they are not in the picture.
QImage TFrameGr::ChartImage() { return (Is3D() ? depth_view_ : chart_->Widget())->grab().toImage(); }

void TFrameGr::pmBMPClick() { QGuiApplication::clipboard()->setImage(ChartImage()); }

void TFrameGr::pmMetafileClick() { chart_pictures::CopyChartSvg(chart_); }

// Returns false on cancel, an empty path, an empty picture or a failed write; the last two also
// show a message.
bool TFrameGr::SavePicture(PictureKind kind) {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "Сохранить в графический файл";
  request.text = kind == PictureKind::Bmp   ? "Картинка (*.bmp)|*.bmp"
                 : kind == PictureKind::Wmf ? "Метафайл (*.wmf)|*.wmf"
                                            : "Расширенный метафайл (*.emf)|*.emf";
  // The request's value holds a bare extension, and the answer's value is then taken as the file
  // path.
  request.value = kind == PictureKind::Bmp ? "bmp" : kind == PictureKind::Wmf ? "wmf" : "emf";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return false;
  std::string bytes;
  if (kind == PictureKind::Bmp) {
    bytes = chart_pictures::ImageFileBytes(ChartImage(), "BMP");
  } else {
    // WMF and EMF get the same SVG bytes; the kind changes just the filter and the extension.
    const QByteArray svg = chart_pictures::ChartSvg(chart_);
    bytes.assign(svg.constData(), static_cast<size_t>(svg.size()));
  }
  if (bytes.empty() || !sys::WriteFileAtomically(answer.value, bytes)) {
    foundation::MessageBoxText("Не удалось записать файл " + answer.value, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

namespace {
// The colour dialog on `colour`; true with the chosen one.
bool AskColour(QColor& colour) {
  DialogRequest request;
  request.kind = "color";
  // The colour travels as a decimal number with red in the low byte: QColor(255, 128, 0) becomes
  // 255 + 128 * 256 = 33023.
  request.value = std::to_string(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  // A text that is no number from 0 to 0xFFFFFF counts as no choice and leaves the colour as it
  // was.
  const auto bgr = foundation::ReadFieldInteger(answer.value, 0, 0xFFFFFF);
  if (!bgr) return false;
  colour = QColor(*bgr & 0xFF, (*bgr >> 8) & 0xFF, (*bgr >> 16) & 0xFF);
  return true;
}
}  // namespace

void TFrameGr::pmUpColorClick() {
  // AskColour writes into top_ on success, so the chart and the depth view both pick up the new
  // colour, while a cancel changes neither.
  if (AskColour(top_)) chart_->SetBackground(true, bottom_, top_);
  depth_view_->update();
}

void TFrameGr::pmDownColorClick() {
  if (AskColour(bottom_)) chart_->SetBackground(true, bottom_, top_);
  depth_view_->update();
}

// Shifts the label further left the nearer the click is to the right edge. In a frame 800 wide, x
// = 100 gives 104, 500 gives 468 and 700 gives 636.
void TFrameGr::ChartClickSeries(int series, double error, int mouse_x, int mouse_y) {
  if (series < 0 || series >= kSeries) return;
  value_label_->setText(U(std::string(" ") + kTitles[series] + " \n   " + FormatFloat2(static_cast<float>(error)) + " %"));
  value_label_->adjustSize();
  const int w = width();
  const int x = mouse_x < w / 2 ? mouse_x + 4 : mouse_x < w * 3 / 4 ? mouse_x - 32 : mouse_x - 64;
  value_label_->move(x, mouse_y - 24);
  value_label_->show();
  value_label_->raise();
}

void TFrameGr::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceMarks();
  const int x = width() - (Labels[0]->sizeHint().width() + 48);
  // Eight rows of 24 pixels and then the row for all. At a height of 600 the lamps start at 360
  // and the last row is at 552.
  int row = height() - 240;
  for (int i = 0; i < kResultSeries; ++i, row += 24) {
    Images[i]->move(x, row);
    Labels[i]->move(x + 24, row - 2);
    // Raised over the chart and the depth view, which cover the same area.
    Images[i]->raise();
    Labels[i]->raise();
  }
  ImageGreen->move(x, row);
  LabelAll->move(x + 24, row - 2);
  ImageGreen->raise();
  LabelAll->raise();
}

// Returning true keeps a handled press from reaching the label. The button is not checked, so a
// press of any mouse button counts.
bool TFrameGr::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < kResultSeries; ++i) {
      if (watched == Images[i]) {
        ImageClick(i);
        return true;
      }
      if (watched == Labels[i]) {
        LabelClick(i);
        return true;
      }
    }
    if (watched == ImageGreen || watched == LabelAll) {
      ImageGreenClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace gasverify_ui
