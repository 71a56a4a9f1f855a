/*
 * Keeps a scrolling history of samples, one per pixel column, and paints it with grid, level
 * lines, labels and a cursor. AddValueAt stores a value with its time and colour and repaints at
 * once; the paint box calls back into Render, which copies a cached background into a kept
 * picture, draws on it and puts it on the widget. The width of the widget sets the number of
 * slots, so resizing changes the history too. The context menu edits the same fields that painting
 * reads and that the settings functions load and save.
 */
#include "foundation/ui/frame_graph.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/paint_box.h"

namespace frame_graph {

// Scales 0 to max_value onto the rows from bottom to top: with height 101 and maximum 50, the
// value 25 lands on row 50. Larger values stay on the top row. Negative ones give a row below the
// picture, which the drawing code has to clip.
int ValueRow(int value, int height, int max_value) {
  if (max_value <= 0) return height - 1;
  const float k = static_cast<float>(static_cast<double>(height - 1) / max_value);
  const float h = k * static_cast<float>(std::min(value, max_value));
  return (height - 1) - static_cast<int>(h);
}

// The count is of bands, not lines: 4 bands on 100 pixels give lines at 25, 50 and 75. The step is
// rounded down, so what is left over stays at the far end.
std::vector<int> GridLines(int bands, int size) {
  std::vector<int> lines;
  if (bands == 0 || size <= 0) return lines;
  int step = size / bands;
  if (step <= 0) step = 10;  // also a negative count: the step of ten pixels
  for (int n = 1; n < size / step; ++n) lines.push_back(n * step);
  return lines;
}

// The anchor says what y means for the label's box: 0 its bottom edge, 1 its top edge, 2 its
// middle. Five labels up to 100 on 200 rows give 0 at 198 and 100 at 2, then 75, 50 and 25 at rows
// 50, 100 and 150.
std::vector<Label> LabelPlan(int count, int height, int max_value) {
  std::vector<Label> labels;
  if (count == 0) return labels;
  labels.push_back({0, height - 2, 0});
  if (count >= 2) labels.push_back({max_value, 2, 1});
  if (count > 2) {
    const int spacing = height / (count - 1);
    // The value is computed in 64 bits, since a large maximum times the label count could overflow
    // an int.
    for (int i = 1; i <= count - 2; ++i)
      labels.push_back({static_cast<int>(static_cast<long long>(count - 1 - i) * max_value / (count - 1)), i * spacing, 2});
  }
  return labels;
}

// The least height at which the labels of LabelPlan do not overlap: five labels with lines of 16
// pixels need 4 * (16 + 8 + 3) = 108.
int LabelsHeight(int count, int line_height) {
  if (count <= 0) return 0;
  // The top label's box starts 2 px down, the bottom one's ends 2 px up.
  if (count == 1) return line_height + 4;
  if (count == 2) return 2 * line_height + 5;
  // The labels between are centred on their rows, one spacing apart: the
  // first of them must clear the top label's box, the last the bottom one's.
  return (count - 1) * (line_height + (line_height + 1) / 2 + 3);
}

// Days since 30 December 1899 with the time of day as fraction: noon on 1 January 1900 is 2.5. The
// clock is read once, so date and time cannot fall on different sides of midnight.
double LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace frame_graph

using frame_graph::kNoColor;

TFrameGraph::TFrameGraph(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameGraph");
  resize(451, 304);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName("PaintBox1");
  // The paint box does not know the graph; it calls back here with a painter whenever it has to be
  // drawn.
  PaintBox1->OnPaint = [this](QPainter& p) { PaintBox1Paint(p); };
  PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(PaintBox1);

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  pmClear = AddItem("pmClear", "Очистить");
  PopupMenu2->addSeparator();
  pmBackground = AddItem("pmBackground", "Цвет фона");
  PopupMenu2->addSeparator();
  pmUseGradient = AddItem("pmUseGradient", "Использовать градиентную заливку");
  pmUseGradient->setCheckable(true);
  pmUseGradient->setChecked(true);
  pmGradientcolor = AddItem("pmGradientcolor", "Цвет градиентной заливки");
  PopupMenu2->addSeparator();
  QMenu* kind = PopupMenu2->addMenu("Вид графика");
  kind->setObjectName("pmKind");
  // An action group is exclusive by default, so choosing one kind unticks the other two.
  auto* group = new QActionGroup(this);
  const char* kind_names[3] = {"Линия", "Заливка снизу", "Вертикальные линии"};
  // Addresses of the member pointers, so that the loop can fill all three.
  QAction** kind_items[3] = {&pmKind0, &pmKind1, &pmKind2};
  for (int i = 0; i < 3; ++i) {
    QAction* a = kind->addAction(QString::fromUtf8(kind_names[i]));
    a->setObjectName(QString("pmKind%1").arg(i));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { SetKind(i); });
    *kind_items[i] = a;
  }
  pmFillColor = AddItem("pmFillColor", "Цвет заливки снизу");
  PopupMenu2->addSeparator();
  pmQHor = AddItem("pmQHor", "Количество горизонтальных линий");
  pmQVert = AddItem("pmQVert", "Количество вертикальных линий");
  pmQHorTextes = AddItem("pmQHorTextes", "Количество подписей по горизонтали");
  PopupMenu2->addSeparator();
  pmPenW = AddItem("pmPenW", "Толщина пера графика");
  pmGraph = AddItem("pmGraph", "Цвет линии графика");
  PopupMenu2->addSeparator();
  pmTextBack = AddItem("pmTextBack", "Цвет фона текста");
  pmTextColor = AddItem("pmTextColor", "Цвет текста");
  pmTextFrameColor = AddItem("pmTextFrameColor", "Цвет рамки текста");
  PopupMenu2->addSeparator();
  pmAxiesColor = AddItem("pmAxiesColor", "Цвет осей графика");

  connect(pmClear, &QAction::triggered, this, [this] { pmClearClick(); });
  connect(pmUseGradient, &QAction::triggered, this, [this] { pmUseGradientClick(); });
  // Each colour item is paired with the address of the field it edits, so one handler serves them
  // all. The addresses hold as long as the graph does, and the connections end with it.
  const std::pair<QAction*, uint32_t*> colour_items[] = {
      {pmBackground, &BackgroundColor}, {pmGradientcolor, &GradientColor}, {pmFillColor, &FillColor},
      {pmGraph, &GraphColor},           {pmTextBack, &TextBackgroundColor}, {pmTextColor, &TextColor},
      {pmTextFrameColor, &TextFrameColor}, {pmAxiesColor, &AxiesColor}};
  // The field is copied into a capture of its own because C++17 lambdas cannot capture a
  // structured binding directly.
  for (const auto& [item, field] : colour_items)
    connect(item, &QAction::triggered, this, [this, field = field] { EditColor(*field); });
  connect(pmQHor, &QAction::triggered, this,
          [this] { EditNumber("Линий по горизонтали", "Укажите количество линий", QHorLines, 0, frame_graph::kGraphMaxLines); });
  connect(pmQVert, &QAction::triggered, this,
          [this] { EditNumber("Линий по вертикали", "Укажите количество линий", QVerLines, 0, frame_graph::kGraphMaxLines); });
  connect(pmQHorTextes, &QAction::triggered, this,
          [this] { EditNumber("Количество подписей по горизонтали", "Укажите количество подписей", QHorTextes, 0,
                                     frame_graph::kGraphMaxLines); });
  connect(pmPenW, &QAction::triggered, this,
          [this] { EditNumber("Введите число 1-3 (рекомендуется 1)", "Укажите толщину пера", PenWidth, 1, 3); });
  connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
  connect(PaintBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu2->popup(PaintBox1->mapToGlobal(pos)); });
}

QAction* TFrameGraph::AddItem(const char* name, const char* caption) {
  QAction* a = PopupMenu2->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  return a;
}

// Starts an empty history with one slot per pixel column. The three lists must keep the same
// length, Capacity, since they are read by a common index.
void TFrameGraph::Allocate(uint32_t width) {
  Values.assign(width, 0);
  Times.assign(width, 0.0);
  Colors.assign(width, kNoColor);
  Capacity = width;
  Newest = 0;
}

void TFrameGraph::AddValue(int32_t value, uint32_t color) { AddValueAt(value, color, frame_graph::LocalNow()); }

void TFrameGraph::AddValueAt(int32_t value, uint32_t color, double time) {
  // A hidden widget gets its resize event only when shown, so samples can arrive before there are
  // any slots. The slots are then made from the present width, and a width of zero is first raised
  // to 256.
  if (Capacity == 0) {
    if (width() == 0) resize(256, height());
    // Tested again because the resize above may already have made the slots through FrameResize.
    if (Capacity == 0) Allocate(static_cast<uint32_t>(std::max(width(), 0)));
  }
  if (Capacity == 0) return;
  // With 4 slots the first three samples go to 1, 2 and 3, since Newest is advanced before
  // storing; from then on the history moves left by one and the new sample takes slot 3. Capacity
  // is above zero here, so the unsigned subtraction cannot wrap.
  if (Newest < Capacity - 1) {
    ++Newest;
  } else {
    std::move(Values.begin() + 1, Values.end(), Values.begin());
    std::move(Times.begin() + 1, Times.end(), Times.begin());
    std::move(Colors.begin() + 1, Colors.end(), Colors.begin());
  }
  Values[Newest] = value;
  Times[Newest] = time;
  Colors[Newest] = color;
  // Painted at once and not queued, so a sample shows even while the caller is busy in a loop.
  PaintBox1->repaint();
}

void TFrameGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FrameResize();
}

void TFrameGraph::FrameResize() {
  const uint32_t w = static_cast<uint32_t>(std::max(width(), 0));
  if (w == Capacity && !Values.empty()) return;
  // Growing keeps every old slot at the start; shrinking keeps the oldest.
  Values.resize(w, 0);
  Times.resize(w, 0.0);
  Colors.resize(w, kNoColor);
  Capacity = w;
  // After shrinking from 400 to 300 columns a newest slot of 350 becomes 299, and the samples from
  // slot 300 on are gone.
  if (Newest > w - 1) Newest = w == 0 ? 0 : w - 1;
}

// Empties the slots but keeps their number, so the next sample starts again at the left.
void TFrameGraph::pmClearClick() {
  std::fill(Values.begin(), Values.end(), 0);
  std::fill(Times.begin(), Times.end(), 0.0);
  std::fill(Colors.begin(), Colors.end(), kNoColor);
  Newest = 0;
  PaintBox1->repaint();
}

void TFrameGraph::pmUseGradientClick() {
  UseGradient = !UseGradient;
  // Setting the tick from code does not emit triggered, so this cannot call itself again.
  pmUseGradient->setChecked(UseGradient);
  PaintBox1->repaint();
}

void TFrameGraph::SetKind(int kind) {
  Kind = kind;
  PopupMenu2Popup();
  PaintBox1->repaint();
}

void TFrameGraph::PopupMenu2Popup() {
  pmKind0->setChecked(Kind == 0);
  pmKind1->setChecked(Kind == 1);
  pmKind2->setChecked(Kind == 2);
}

void TFrameGraph::EditColor(uint32_t& field) {
  if (foundation::ChooseColor(field)) PaintBox1->repaint();
}

// The field changes only when a whole number within min and max was typed. Cancelling leaves it
// alone, and so does a wrong entry, which is answered with a warning.
void TFrameGraph::EditNumber(const char* caption, const char* prompt, int32_t& field, int32_t min, int32_t max) {
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.text = prompt;
  request.value = std::to_string(field);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // One number of the field alone: "4x" is no 4 and a pen of 7 no pen.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(answer.value, min, max);
  if (!typed) {
    foundation::MessageBoxCaption(caption, foundation::FieldRangeMessage(answer.value, min, max),
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  field = static_cast<int32_t>(*typed);
  PaintBox1->repaint();
}

namespace {
struct SavedInt {
  const char* key;
  int default_value;
};
}  // namespace

// Without a given file the shared ParamsIni is used, and without either the fields stay as they
// are. Keys that are absent give the defaults written here, not the present values. Nothing is
// repainted; the new look appears with the next paint.
void TFrameGraph::LoadSettings(const std::string& section, TFastIniFile* ini) {
  if (!ini) ini = ParamsIni;
  if (!ini) return;
  auto colour = [&](const char* key, uint32_t fallback) {
    return foundation::ReadStoredColour(*ini, section, key, fallback);
  };
  BackgroundColor = colour("BackgroundColor", 0xFF8000);
  GradientColor = colour("GradientColor", 0xFFFFFF);
  UseGradient = ini->ReadBool(section, "UseGradient", true);
  Kind = ini->ReadInteger(section, "Kind", 1);
  FillColor = colour("FillColor", 0xFFFFFF);
  QHorLines = ini->ReadInteger(section, "QHorLines", 4);
  QVerLines = ini->ReadInteger(section, "QVerLines", 1);
  QHorTextes = ini->ReadInteger(section, "QHorTextes", 5);
  PenWidth = ini->ReadInteger(section, "PenWidth", 1);
  GraphColor = colour("GraphColor", 0);
  TextBackgroundColor = colour("TextBackgroundColor", 0x00FFFF);
  TextColor = colour("TextColor", 0);
  AxiesColor = colour("AxiesColor", 0);
  TextFrameColor = colour("TextFrameColor", 0);
  CurLineColor = colour("CurLineColor", 0x00FF00);
  pmUseGradient->setChecked(UseGradient);
}

// Writes under the same key names that LoadSettings reads; a field added to one has to be added to
// the other.
void TFrameGraph::SaveSettings(const std::string& section, TFastIniFile* ini) const {
  if (!ini) ini = ParamsIni;
  if (!ini) return;
  // Colours are unsigned but go out as plain integers, like the other numbers.
  auto put = [&](const char* key, uint32_t v) { ini->WriteInteger(section, key, static_cast<int>(v)); };
  put("BackgroundColor", BackgroundColor);
  put("GradientColor", GradientColor);
  ini->WriteBool(section, "UseGradient", UseGradient);
  ini->WriteInteger(section, "Kind", Kind);
  put("FillColor", FillColor);
  ini->WriteInteger(section, "QHorLines", QHorLines);
  ini->WriteInteger(section, "QVerLines", QVerLines);
  ini->WriteInteger(section, "QHorTextes", QHorTextes);
  ini->WriteInteger(section, "PenWidth", PenWidth);
  put("GraphColor", GraphColor);
  put("TextBackgroundColor", TextBackgroundColor);
  put("TextColor", TextColor);
  put("AxiesColor", AxiesColor);
  put("TextFrameColor", TextFrameColor);
  put("CurLineColor", CurLineColor);
}

// Time of day of a sample: a fraction of 0.5 reads as 12 hours, 0 minutes, 0 seconds. An index
// past the slots gives empty text.
std::string TFrameGraph::SampleTimeText(uint32_t index) const {
  if (index >= Capacity) return {};
  const double t = Times[index];
  const double fraction = t - std::floor(t);
  long long seconds = std::isfinite(fraction) ? static_cast<long long>(std::llround(fraction * 86400.0)) : 0;
  // Rounding can reach 86400 just before midnight; the cap keeps that at 23:59:59 and avoids an
  // hour of 24.
  if (seconds >= 86400) seconds = 86399;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld час %lld мин %lld cек", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

// Measures from the sample asked for last time, not from now: the first call only remembers its
// time and returns nothing, and every later valid call gives the distance and becomes the new
// reference. Asking for 10:00:00 and then 10:00:07 answers 7 seconds.
std::string TFrameGraph::SampleAgeText(uint32_t index) {
  if (RefTime == 0) {
    if (index < Capacity) RefTime = Times[index];
    return {};
  }
  if (index >= Capacity) return {};
  const double d = std::fabs(Times[index] - RefTime);
  RefTime = Times[index];
  // Day numbers near 45000 are exact only to under a microsecond, so 7 seconds may come out a
  // little less; the small addition keeps truncation from making it 6.
  return std::to_string(static_cast<long long>(std::trunc(d * 86400.0 + 1e-6))) + " cек";
}

// The caller must keep index below Capacity. A slot holding kNoColor follows the graph's own
// colour, so changing that recolours old samples as well.
uint32_t TFrameGraph::SampleColor(uint32_t index) const {
  return Colors[index] == kNoColor ? GraphColor : Colors[index];
}

void TFrameGraph::PaintBox1Paint(QPainter& painter) {
  // The widget's backing store is the off-screen picture: the paint box is
  // opaque and shown in one step.
  try {
    Render(painter, PaintBox1->width(), PaintBox1->height());
  } catch (const std::exception&) {
    // The paint box keeps what the backing store holds.
  }
}

QImage TFrameGraph::Render(int w, int h) const {
  if (w <= 0 || h <= 0) return {};
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  Render(p, w, h);
  // The painter has to let go of the image before it is returned.
  p.end();
  return image;
}

void TFrameGraph::Render(QPainter& dest, int w, int h) const {
  if (w <= 0 || h <= 0) return;
  // The picture is kept between paints and made anew only when the size changes.
  if (!picture_ || picture_->size() != QSize(w, h)) picture_ = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
  // The background's pixels are copied in place: the picture stays detached.
  const QImage& background = Background(w, h);
  // Both images have the same size and 4-byte format, so whole rows can be copied; this also wipes
  // what the previous paint drew.
  for (int y = 0; y < h; ++y) std::memcpy(picture_->scanLine(y), background.constScanLine(y), static_cast<size_t>(w) * 4);
  {
    // The inner block ends this painter before the picture is drawn onto the destination.
    QPainter p(picture_.get());
    DrawPicture(*picture_, p, w, h);
  }
  dest.drawImage(0, 0, *picture_);
}

const QImage& TFrameGraph::Background(int w, int h) const {
  // The key holds everything the background depends on. Anything new drawn into it must be added
  // here, or a change would keep showing the old picture.
  const BackgroundKey key{w, h, BackgroundColor, GradientColor, AxiesColor, UseGradient};
  if (background_ && background_key_ == key) return *background_;
  background_ = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
  QPainter p(background_.get());
  const QColor axes = foundation::WinColor(AxiesColor);
  if (UseGradient) {
    p.fillRect(0, 0, w, h, foundation::WinColor(BackgroundColor));  // under the frame line only
    DrawTwoColorGradient(p, w, h, BackgroundColor, GradientColor);
    p.setPen(QPen(axes, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
  } else {
    p.setPen(QPen(axes, 1));
    p.setBrush(foundation::WinColor(BackgroundColor));
    p.drawRect(0, 0, w - 1, h - 1);
  }
  background_key_ = key;
  return *background_;
}

namespace {

// Column x filled from the bottom row up to row `top` (the bottom pixel
// always), written straight into the picture: one vertical line per sample
// through the painter would cost a span per row.
void FillColumn(QImage& image, int x, int top, QRgb colour) {
  const int h = image.height();
  if (x < 0 || x >= image.width() || h <= 0) return;
  // A row below the picture, as negative values give, becomes the bottom row, so every sample
  // leaves at least one pixel.
  top = std::clamp(top, 0, h - 1);
  // Counted in pixels, from the real row length; subtracting it moves up one row in the same
  // column.
  const qsizetype stride = image.bytesPerLine() / 4;
  QRgb* pixel = reinterpret_cast<QRgb*>(image.scanLine(h - 1)) + x;
  for (int y = h - 1; y >= top; --y, pixel -= stride) *pixel = colour;
}

// Rows a .. b (either order) of column x, clipped to the picture.
void FillRun(QImage& image, int x, int a, int b, QRgb colour) {
  if (x < 0 || x >= image.width()) return;
  const int top = std::max(std::min(a, b), 0);
  const int bottom = std::min(std::max(a, b), image.height() - 1);
  for (int y = top; y <= bottom; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

// A one-pixel line between neighbouring columns x and x + 1 (or within one
// column): the first half of the rise in the left column, the rest in the
// right one, as a line-drawing algorithm steps it.
void PlotNeighbourSegment(QImage& image, int x, int y0, int y1, QRgb colour) {
  // From row 10 to 15 the middle is 12: the left column gets 10 to 12, the right one 13 to 15.
  // Falling from 15 to 10 the middle is 13, and the columns get 15 to 13 and 12 to 10.
  const int mid = y0 + (y1 - y0) / 2;
  FillRun(image, x, y0, mid, colour);
  // Holds only for a level segment, as half of the difference is rounded towards zero.
  if (y1 == mid) {
    FillRun(image, x + 1, y1, y1, colour);
  } else {
    FillRun(image, x + 1, y1 > mid ? mid + 1 : mid - 1, y1, colour);
  }
}

}  // namespace

// Slot i is drawn in column i. Kind 0 is a line, kind 1 a filled area with the same line over it,
// kind 2 a vertical line per sample; other kinds draw nothing. Thin pens write pixels directly
// into the image and thicker ones go through the painter, which must be open on that same image.
void TFrameGraph::DrawSamples(QImage& image, QPainter& p, int h) const {
  if (Capacity == 0) return;
  std::vector<int> rows(Capacity);
  for (uint32_t i = 0; i < Capacity; ++i) rows[i] = frame_graph::ValueRow(Values[i], h, MaxValue);
  const int pen = std::max(PenWidth, 0);
  if (Kind == 1) {
    const QRgb fill = foundation::WinColor(FillColor).rgb();
    for (uint32_t i = 0; i < Capacity; ++i) FillColumn(image, static_cast<int>(i), rows[i], fill);
  }
  if (Kind == 2) {
    if (pen <= 1) {
      for (uint32_t i = 0; i < Capacity; ++i)
        FillColumn(image, static_cast<int>(i), rows[i], foundation::WinColor(SampleColor(i)).rgb());
    } else {
      for (uint32_t i = 0; i < Capacity; ++i) {
        p.setPen(QPen(foundation::WinColor(SampleColor(i)), pen));
        p.drawLine(static_cast<int>(i), h - 1, static_cast<int>(i), rows[i]);
      }
    }
    return;
  }
  if (Kind != 0 && Kind != 1) return;
  if (pen <= 1) {
    // A pen of 0 leaves out the line, so kind 1 then shows its fill alone.
    if (pen == 0) return;
    // Starting from the first row itself makes column 0 a single pixel.
    int previous = rows[0];
    for (uint32_t i = 0; i < Capacity; ++i) {
      const QRgb colour = foundation::WinColor(SampleColor(i)).rgb();
      if (i == 0) FillRun(image, 0, previous, rows[0], colour);
      else PlotNeighbourSegment(image, static_cast<int>(i) - 1, previous, rows[i], colour);
      previous = rows[i];
    }
    return;
  }
  // Each segment takes the colour of its right end: runs of one colour go
  // out as one polyline.
  QPolygon run;
  run.reserve(static_cast<int>(Capacity) + 1);
  // The first point is added again by the loop, so even a single slot gives a run of two points.
  run << QPoint(0, rows[0]);
  uint32_t run_colour = SampleColor(0);
  for (uint32_t i = 0; i < Capacity; ++i) {
    const uint32_t colour = SampleColor(i);
    if (colour != run_colour) {
      if (run.size() > 1) {
        p.setPen(QPen(foundation::WinColor(run_colour), pen));
        p.drawPolyline(run);
      }
      // The next run starts where the last one ended, so the line stays joined: colours A, A, B
      // give A from column 0 to 1 and B from 1 to 2.
      const QPoint last = run.back();
      run.clear();
      run << last;
      run_colour = colour;
    }
    run << QPoint(static_cast<int>(i), rows[i]);
  }
  if (run.size() > 1) {
    p.setPen(QPen(foundation::WinColor(run_colour), pen));
    p.drawPolyline(run);
  }
}

// The order decides what covers what: samples lie lowest, then horizontal grid, level lines,
// vertical grid and labels, with the cursor line on top.
void TFrameGraph::DrawPicture(QImage& image, QPainter& p, int w, int h) const {
  p.setFont(font());
  DrawSamples(image, p, h);

  const QColor axes = foundation::WinColor(AxiesColor);
  p.setPen(QPen(axes, 1));
  // Grid and level lines stop one pixel short of the edges, so the frame of the background stays
  // whole.
  for (int y : frame_graph::GridLines(QHorLines, h)) p.drawLine(1, y, w - 2, y);
  if (Level1On) {
    p.setPen(QPen(foundation::WinColor(Level1Color), 1, Qt::DashLine));
    const int r = frame_graph::ValueRow(Level1Value, h, MaxValue);
    p.drawLine(1, r, w - 2, r);
  }
  if (Level2On) {
    p.setPen(QPen(foundation::WinColor(Level2Color), 1, Qt::DotLine));
    const int r = frame_graph::ValueRow(Level2Value, h, MaxValue);
    p.drawLine(1, r, w - 2, r);
  }
  // The level lines may have changed the pen, so the axis pen is set again.
  p.setPen(QPen(axes, 1));
  for (int x : frame_graph::GridLines(QVerLines, w)) p.drawLine(x, 1, x, h - 2);

  const QFontMetrics fm = p.fontMetrics();
  const int th = fm.height();
  for (const frame_graph::Label& label : frame_graph::LabelPlan(QHorTextes, h, MaxValue)) {
    // The bottom label shows MinValue in place of 0. This changes the text only: rows are still
    // scaled from 0 to MaxValue.
    const int value = label.value == 0 && label.anchor == 0 ? MinValue : label.value;
    QString text;
    if (GetLabelText) {
      // The callback turns a value into text, with UserData handed through unchanged; a null
      // answer gives an empty label.
      const char* t = GetLabelText(value, UserData);
      text = QString::fromUtf8(t ? t : "");
    } else {
      text = QString::number(value);
    }
    // With lines of 16 pixels, a bottom label at y 198 starts at row 182 and a middle one at y 50
    // starts at row 42.
    const int top = label.anchor == 0 ? label.y - th : label.anchor == 1 ? label.y : label.y - th / 2;
    const int box_right = fm.horizontalAdvance(text) + 5;
    p.setPen(QPen(foundation::WinColor(TextFrameColor), 1));
    p.setBrush(foundation::WinColor(TextBackgroundColor));
    // An outline covers one pixel more than its given size, hence the -1. For a text 20 pixels
    // wide the box spans columns 2 to 24, with the text starting just inside it.
    p.drawRect(2, top, box_right - 2 - 1, th - 1);
    p.setPen(foundation::WinColor(TextColor));
    // drawText takes the baseline, so the ascent is added to the top of the box.
    p.drawText(3, top + fm.ascent(), text);
  }

  if (Capacity > 0) {
    p.setPen(QPen(foundation::WinColor(CurLineColor), 1));
    // The cursor leans by one column: with the newest sample in slot 100 it runs from column 101
    // at the bottom to 100 at the top. In the last slot there is no next column, so it stands
    // upright.
    const int x0 = static_cast<int>(Newest == Capacity - 1 ? Newest : Newest + 1);
    p.drawLine(x0, h - 1, static_cast<int>(Newest), 0);
  }
}
