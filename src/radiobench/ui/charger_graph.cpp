/*
 * Draws a current-against-frequency sweep and lets its look be changed on the spot. The class
 * never fills the public arrays values and frequencies itself: outside code writes them, then
 * calls SetMaximumMark, which reads them, and Repaint. The paint box is a bare widget, so its
 * paint, mouse and context menu events are handled in eventFilter, which has PaintTo draw the
 * whole picture into an image and then copies it to the widget. The look fields are the state
 * shared by the menu handlers, LoadSettings, SaveSettings and PaintTo, so a new look option has to
 * be added in each of them that concerns it.
 */
#include "radiobench/ui/charger_graph.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "radio/bench/charger_protocol.h"

namespace {

// Full scale of the current axis, used both for scaling the points and for the text of the axis
// labels; larger currents are drawn at the top edge.
constexpr int kGfaGraphTop = 300;

// A number of the look typed in an input box; refused with its range.
void GfaGraphAskNumber(const char* caption, const char* prompt, int min, int max, int& value) {
  // The box opens with the present value. On cancel the function returns before value is touched.
  std::string text = std::to_string(value);
  if (InputStringWithPrompt(caption, prompt, text, 0, 0, false, false) != IDOK) return;
  if (const auto number = foundation::ReadFieldInteger(text, min, max)) {
    value = static_cast<int>(*number);
    return;
  }
  // A refused entry leaves value as it was, and the box is not opened a second time.
  foundation::MessageBoxCaption("ВНИМАНИЕ", foundation::FieldRangeMessage(text, min, max), MB_OK | MB_ICONERROR);
}

std::string GfaKhz(uint32_t hz) { return radio::KilohertzText(hz, foundation::SystemDecimalSeparator()); }

}  // namespace

TFrameGfaGraph::TFrameGfaGraph(QWidget* owner) : QFrame(owner) {
  setObjectName("FrameGfaGraph");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  LabelMax = new QLabel(this);
  LabelMax->setObjectName("LabelMax");
  LabelMax->setAlignment(Qt::AlignCenter);
  LabelMax->setAutoFillBackground(true);
  LabelMax->setStyleSheet("background: white");
  layout->addWidget(LabelMax);
  PaintBox1 = new QWidget(this);
  PaintBox1->setObjectName("PaintBox1");
  // Qt does not erase the background of an opaque widget, so every paint has to cover the whole
  // box; eventFilter does this by copying an image of the same size.
  PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports mouse moves only while a button is held, and the hint would not
  // follow the pointer.
  PaintBox1->setMouseTracking(true);
  PaintBox1->setFixedSize(192, 225);
  PaintBox1->installEventFilter(this);
  layout->addWidget(PaintBox1);
  auto* labels = new QHBoxLayout;
  LabelLeft = new QLabel(this);
  LabelLeft->setObjectName("LabelLeft");
  LabelRight = new QLabel(this);
  LabelRight->setObjectName("LabelRight");
  LabelRight->setAlignment(Qt::AlignRight);
  labels->addWidget(LabelLeft);
  labels->addWidget(LabelRight);
  layout->addLayout(labels);

  PopupMenu1 = new QMenu(this);
  // Adds a menu entry whose handler runs the given edit and then repaints, also when the edit was
  // cancelled. The lambda run is captured by value because the handler outlives this constructor.
  const auto item = [this](const char* caption, auto run) {
    QAction* action = PopupMenu1->addAction(foundation::U(caption));
    connect(action, &QAction::triggered, this, [this, run] {
      run();
      Repaint();
    });
    return action;
  };
  item("Цвет линии графика", [this] { foundation::ChooseColor(graph_color); });
  item("Цвет фона", [this] { foundation::ChooseColor(background); });
  item("Цвет градиентной заливки", [this] { foundation::ChooseColor(gradient); });
  item("Цвет осей графика", [this] { foundation::ChooseColor(axes_color); });
  QMenu* kinds = PopupMenu1->addMenu(foundation::U("Вид графика"));
  auto* kind_group = new QActionGroup(this);
  const char* const kind_captions[3] = {"Обычный", "Заливка снизу", "Вертикальные линии"};
  for (int k = 0; k < 3; ++k) {
    mKinds[static_cast<size_t>(k)] = kinds->addAction(foundation::U(kind_captions[k]));
    mKinds[static_cast<size_t>(k)]->setCheckable(true);
    kind_group->addAction(mKinds[static_cast<size_t>(k)]);
    // The loop variable k is captured by value, so each entry keeps its own number; that number is
    // also its index in mKinds and the value PaintTo tests.
    connect(mKinds[static_cast<size_t>(k)], &QAction::triggered, this, [this, k] {
      kind = k;
      Repaint();
    });
  }
  // Matches the initial value of kind. setChecked does not emit triggered, so the handler above
  // does not run here.
  mKinds[1]->setChecked(true);
  item("Толщина пера графика", [this] {
    GfaGraphAskNumber("Введите число 1-3 (рекомендуется 1)", "Укажите толщину пера", 1, 3, pen_width);
  });
  item("Цвет фона текста", [this] { foundation::ChooseColor(text_background); });
  item("Цвет текста", [this] { foundation::ChooseColor(text_color); });
  item("Цвет рамки текста", [this] { foundation::ChooseColor(text_frame_color); });
  item("Количество горизонтальных линий",
       [this] { GfaGraphAskNumber("Линий по горизонтали", "Укажите количество линий", 0, 1000, hor_lines); });
  item("Количество вертикальных линий",
       [this] { GfaGraphAskNumber("Линий по вертикали", "Укажите количество линий", 0, 1000, ver_lines); });
  item("Количество подписей по горизонтали", [this] {
    GfaGraphAskNumber("Количество подписей по горизонтали", "Укажите количество подписей", 0, 100, hor_texts);
  });
}

// The defaults repeat the initial values of the fields. The key names, including their unusual
// spellings, must stay the same as in SaveSettings, or stored settings would no longer be found.
// No repaint is requested here.
void TFrameGfaGraph::LoadSettings(const TFastIniFile& ini, const std::string& s) {
  background = foundation::ReadStoredColour(ini, s, "BackgroundColor", 0xFFFFFF);
  gradient = foundation::ReadStoredColour(ini, s, "GradientColor", 0xFF0000);
  use_gradient = ini.ReadBool(s, "UseGradient", true);
  // Clamped because kind indexes the three entries of mKinds below.
  kind = std::clamp(ini.ReadInteger(s, "Kind", 1), 0, 2);
  fill = foundation::ReadStoredColour(ini, s, "FillColor", 0x00FF00);
  hor_lines = ini.ReadInteger(s, "QHorLines", 6);
  ver_lines = ini.ReadInteger(s, "QVerLines", 2);
  hor_texts = ini.ReadInteger(s, "QHorTextes", 4);
  pen_width = std::clamp(ini.ReadInteger(s, "PenWidth", 2), 1, 3);
  graph_color = foundation::ReadStoredColour(ini, s, "GraphColor", 0x0000FF);
  text_background = foundation::ReadStoredColour(ini, s, "TextBackgroundColor", 0x00FFFF);
  text_color = foundation::ReadStoredColour(ini, s, "TextColor", 0);
  axes_color = foundation::ReadStoredColour(ini, s, "AxiesColor", 0);
  text_frame_color = foundation::ReadStoredColour(ini, s, "TextFrameColor", 0);
  mKinds[static_cast<size_t>(kind)]->setChecked(true);
}

void TFrameGfaGraph::SaveSettings(TFastIniFile& ini, const std::string& s) const {
  ini.WriteInteger(s, "BackgroundColor", static_cast<int>(background));
  ini.WriteInteger(s, "GradientColor", static_cast<int>(gradient));
  ini.WriteBool(s, "UseGradient", use_gradient);
  ini.WriteInteger(s, "Kind", kind);
  ini.WriteInteger(s, "FillColor", static_cast<int>(fill));
  ini.WriteInteger(s, "QHorLines", hor_lines);
  ini.WriteInteger(s, "QVerLines", ver_lines);
  ini.WriteInteger(s, "QHorTextes", hor_texts);
  ini.WriteInteger(s, "PenWidth", pen_width);
  ini.WriteInteger(s, "GraphColor", static_cast<int>(graph_color));
  ini.WriteInteger(s, "TextBackgroundColor", static_cast<int>(text_background));
  ini.WriteInteger(s, "TextColor", static_cast<int>(text_color));
  ini.WriteInteger(s, "AxiesColor", static_cast<int>(axes_color));
  ini.WriteInteger(s, "TextFrameColor", static_cast<int>(text_frame_color));
}

void TFrameGfaGraph::SetMaximumMark(int x) {
  // The mark is kept in pixels, not as a point number, since PaintTo draws it at that x directly.
  max_mark = x;
  // Points lie 4 pixels apart, so x = 130 gives point 32; the clamp keeps a negative or too large
  // x inside the 65 elements.
  const size_t at = static_cast<size_t>(std::clamp(x / 4, 0, 64));
  LabelMax->setText(foundation::U("Максимум: " + GfaKhz(frequencies[at]) + "   Ток: " + std::to_string(values[at]) +
                                  " мА"));
}

void TFrameGfaGraph::SetLeftFrequency(uint32_t hz) { LabelLeft->setText(foundation::U(GfaKhz(hz))); }
void TFrameGfaGraph::SetRightFrequency(uint32_t hz) { LabelRight->setText(foundation::U(GfaKhz(hz))); }

std::string TFrameGfaGraph::HintAt(int x) const {
  const size_t at = static_cast<size_t>(std::clamp(x / 4, 0, 64));
  const std::string current = "Ток: " + std::to_string(values[at]) + " мА";
  // A frequency of 0 counts as not known, and the hint then gives the current alone.
  return frequencies[at] != 0 ? "Частота: " + GfaKhz(frequencies[at]) + "   " + current : current;
}

// Only schedules a paint event, so several calls in a row may end in one painting.
void TFrameGfaGraph::Repaint() { PaintBox1->update(); }

void TFrameGfaGraph::PaintTo(QImage& image) const {
  const int w = image.width(), h = image.height();
  const int b = h - 1;
  QPainter p(&image);
  // The background goes first because everything after it is drawn on top.
  if (use_gradient) {
    DrawTwoColorGradient(p, w, h, background, gradient);
  } else {
    p.fillRect(0, 0, w, h, foundation::WinColor(background));
  }
  p.setPen(QPen(foundation::WinColor(axes_color), 1));
  // With a 1-pixel pen drawRect covers one pixel more than the given size, so w - 1 and h - 1 keep
  // the frame inside the image.
  p.drawRect(0, 0, w - 1, h - 1);
  if (hor_lines != 0) {
    // hor_lines sets the number of bands rather than of lines: at height 225 and 6, the step is 37
    // and lines fall at 37, 74 and so on to 185, five in all.
    int s = h / hor_lines;
    // More lines than pixels would give a step of 0 and a division by zero in the loop condition;
    // a step of 10 is used instead.
    if (s == 0) s = 10;
    for (int k = 1; k < h / s; ++k) p.drawLine(1, k * s, w - 1, k * s);
  }
  if (ver_lines != 0) {
    int s = w / ver_lines;
    if (s == 0) s = 10;
    for (int k = 1; k < w / s; ++k) p.drawLine(k * s, 1, k * s, b);
  }
  const auto y_of = [h](uint16_t v) {
    // The cast to float comes before the division, which in integers would give 0 at this height.
    // For h = 225 and a current of 100 the result is 74, so the point is drawn at y = 224 - 74 =
    // 150.
    return static_cast<int>(static_cast<float>(h - 1) / kGfaGraphTop * std::min<int>(v, kGfaGraphTop));
  };
  const QPen graph(foundation::WinColor(graph_color), pen_width);
  QPoint previous(0, b - y_of(values[0]));
  for (int i = 0; i < 65; ++i) {
    const QPoint point(4 * i, b - y_of(values[static_cast<size_t>(i)]));
    // Kind 1 draws a thin vertical under each point before the curve segment that ends there, so
    // the curve stays on top. Kind 2 draws the verticals with the graph pen and no curve; kind 0
    // draws the curve alone.
    if (kind == 1) {
      p.setPen(QPen(foundation::WinColor(fill), 1));
      p.drawLine(4 * i, b, point.x(), point.y());
    }
    p.setPen(graph);
    if (kind == 2) {
      p.drawLine(4 * i, b, point.x(), point.y());
    } else if (i > 0) {
      p.drawLine(previous, point);
    }
    previous = point;
  }
  if (hor_texts > 0) {
    p.setPen(QPen(Qt::black, 1));
    const auto label = [&](const QString& text, int y_top) {
      const int tw = p.fontMetrics().horizontalAdvance(text);
      const QRect box(2, y_top, tw + 4, p.fontMetrics().height());
      p.fillRect(box, foundation::WinColor(text_background));
      p.setPen(foundation::WinColor(text_frame_color));
      p.drawRect(box);
      p.setPen(foundation::WinColor(text_color));
      p.drawText(3, y_top + p.fontMetrics().ascent(), text);
    };
    const int fh = p.fontMetrics().height();
    label("0", h - 2 - fh);
    if (hor_texts > 1) label(QString::number(kGfaGraphTop), 2);
    // The labels between 0 and the top value, going down. With hor_texts = 4 and height 225 they
    // are 200 centred at y = 75 and 100 centred at y = 150. For 1 or 2 labels the loop does not
    // run, so hor_texts - 1 is never 0 in the divisions.
    for (int i = 1; i <= hor_texts - 2; ++i)
      label(QString::number((hor_texts - i - 1) * kGfaGraphTop / (hor_texts - 1)), i * (h / (hor_texts - 1)) - fh / 2);
  }
  // Drawn last so that the curve and the labels do not cover it; its colour is fixed and not part
  // of the settings.
  p.setPen(QPen(QColor(255, 0, 255), 2));
  p.drawLine(max_mark, b, max_mark, 0);
}

bool TFrameGfaGraph::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox1) {
    if (event->type() == QEvent::Paint) {
      // A new QImage has undefined contents, which is why PaintTo has to begin with a full
      // background.
      QImage image(PaintBox1->size(), QImage::Format_RGB32);
      PaintTo(image);
      QPainter(PaintBox1).drawImage(0, 0, image);
      // Stops the event here, so the widget's own paint handler does not run.
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      const int x = static_cast<int>(static_cast<QMouseEvent*>(event)->position().x());
      PaintBox1->setToolTip(foundation::U(HintAt(x)));
    }
    if (event->type() == QEvent::ContextMenu) {
      PopupMenu1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}
