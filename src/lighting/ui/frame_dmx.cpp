/*
 * Shows the channels of one DMX frame as a grid of cells and lets the user select, copy, paste,
 * mark and name them. The inner paint box forwards painting and mouse presses to TFrameDmx, which
 * holds the frame, the selection and the anchor for Shift ranges. Changes go into Frame and only
 * request a repaint of the cell; the drawing happens in the next paint event. That paint also sets
 * the column count on which hit testing and cell positions depend. Lamp marks 1, 2 and 3 stand for
 * the red, green and blue channels of an RGB lamp, which lie next to each other in that order.
 */
#include "lighting/ui/frame_dmx.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "foundation/color_maths.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"

namespace lighting_ui {

namespace {

// 0x00BBGGRR as a colour.
QColor DmxCellColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Red is the lowest byte here, the reverse of the usual RRGGBB notation.
constexpr uint32_t kDmxRed = 0x0000FF, kDmxGreen = 0x00FF00, kDmxBlue = 0xFF0000, kDmxSilver = 0xC0C0C0,
                   kDmxDarkGreen = 0x008000;

// A mark outside 1 to 3 gives black. The darker green is used for text on the white cells of kind
// 1.
uint32_t DmxLampColor(uint8_t mark, bool dark_green) {
  switch (mark) {
    case 1: return kDmxRed;
    case 2: return dark_green ? kDmxDarkGreen : kDmxGreen;
    case 3: return kDmxBlue;
    default: return 0;
  }
}

// The paint box: paints through the view and hands it its mouse buttons.
class DmxPaintBox final : public QWidget {
 public:
  explicit DmxPaintBox(TFrameDmx* view) : QWidget(view), view_(view) {
    setObjectName("PaintBox1");
    // Qt does not erase the background with this attribute, so PaintBox1Paint has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    view_->PaintBox1Paint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    view_->PaintBox1MouseDown(event->button(), event->modifiers(), p.x(), p.y());
  }

 private:
  TFrameDmx* view_;
};

}  // namespace

TFrameDmx::TFrameDmx(QWidget* owner, int kind) : QWidget(owner), Kind(kind) {
  setObjectName("FrameDmx");
  // With the full length set, every cell is drawn as part of the frame until LoadFrame brings a
  // shorter one.
  Frame.Len = SentFrame.Len = lighting::kDmxChannels;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PaintBox1 = new DmxPaintBox(this);
  layout->addWidget(PaintBox1);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption, void (TFrameDmx::*slot)()) {
    QAction* action = PopupMenu1->addAction(foundation::U(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  pmCopy = item("pmCopy", "Копировать значение", &TFrameDmx::pmCopyClick);
  pmPaste = item("pmPaste", "Вставить значение", &TFrameDmx::pmPasteClick);
  PopupMenu1->addSeparator();
  pmDim1 = item("pmDim1", "Светильник одноканальный", &TFrameDmx::pmDim1Click);
  pmDimRGB = item("pmDimRGB", "Светильник RGB", &TFrameDmx::pmDimRGBClick);
  PopupMenu1->addSeparator();
  pmDimName = item("pmDimName", "Название", &TFrameDmx::pmDimNameClick);
}

TFrameDmx::~TFrameDmx() = default;

// A frame with more channels than the grid is ignored and the old one stays. Otherwise both Frame
// and SentFrame are replaced, while the selection and anchor are kept.
void TFrameDmx::LoadFrame(const lighting::DMX512FRAME& frame) {
  if (frame.Len <= lighting::kDmxChannels) {
    Frame = frame;
    SentFrame = frame;
  }
  PaintBox1->update();
}

// Row times columns plus column: with 10 columns, column 3 of row 2 is channel 23. Negative
// coordinates give kDmxChannels, and points below the grid can give more, so callers must compare
// with >= before indexing.
int TFrameDmx::CellAt(int x, int y) const {
  if (x < 0 || y < 0) return lighting::kDmxChannels;
  return x / std::max(CellWidth, 1) + (y / std::max(CellHeight, 1)) * std::max(Columns, 1);
}

// The reverse of CellAt: with 10 columns, channel 23 lies at column 3, row 2.
QPoint TFrameDmx::CellOrigin(int channel) const {
  const int columns = std::max(Columns, 1);
  return {(channel % columns) * CellWidth, (channel / columns) * CellHeight};
}

uint8_t TFrameDmx::ValueAt(int channel) const {
  return channel >= 0 && channel < lighting::kDmxChannels ? Frame.Value[static_cast<size_t>(channel)] : 0;
}

// Changes Frame but not SentFrame. Channels out of range are ignored, so callers may pass computed
// neighbours.
void TFrameDmx::SetValue(int channel, uint8_t value) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  Frame.Value[static_cast<size_t>(channel)] = value;
  DrawChannel(channel);
}

void TFrameDmx::SetLamp(int channel, uint8_t mark) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  Frame.Lamp[static_cast<size_t>(channel)] = mark;
  DrawChannel(channel);
}

void TFrameDmx::SetSelectedValue(uint8_t value) {
  for (int i = 0; i < lighting::kDmxChannels; ++i)
    if (Selected[static_cast<size_t>(i)]) SetValue(i, value);
}

// Selected channels with another mark keep their values, so one colour can be set across several
// selected RGB lamps at once.
void TFrameDmx::SetSelectedOfLamp(uint8_t mark, uint8_t value) {
  for (int i = 0; i < lighting::kDmxChannels; ++i)
    if (Selected[static_cast<size_t>(i)] && Frame.Lamp[static_cast<size_t>(i)] == mark) SetValue(i, value);
}

void TFrameDmx::SetSelectedRed(uint8_t value) { SetSelectedOfLamp(1, value); }
void TFrameDmx::SetSelectedGreen(uint8_t value) { SetSelectedOfLamp(2, value); }
void TFrameDmx::SetSelectedBlue(uint8_t value) { SetSelectedOfLamp(3, value); }

// Adds to the selection without clearing it; a plain click calls ClearSelection first. The channel
// becomes the anchor for the next Shift click, and OnSelect runs if it is set.
void TFrameDmx::SelectChannel(int channel) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  Selected[static_cast<size_t>(channel)] = true;
  Anchor = static_cast<uint16_t>(channel);
  if (OnSelect) OnSelect(channel);
  DrawChannel(channel);
}

void TFrameDmx::DeselectChannel(int channel) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  Selected[static_cast<size_t>(channel)] = false;
  // The anchor is dropped whichever channel was deselected, so the next Shift click toggles one
  // cell instead of selecting a range.
  Anchor = kNoAnchor;
  DrawChannel(channel);
}

void TFrameDmx::ToggleChannel(int channel) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  if (Selected[static_cast<size_t>(channel)]) DeselectChannel(channel);
  else SelectChannel(channel);
}

void TFrameDmx::ClearSelection() {
  for (int i = 0; i < lighting::kDmxChannels; ++i) {
    if (!Selected[static_cast<size_t>(i)]) continue;
    Selected[static_cast<size_t>(i)] = false;
    DrawChannel(i);
  }
  Anchor = kNoAnchor;
}

int TFrameDmx::SelectedCount() const { return static_cast<int>(std::count(Selected.begin(), Selected.end(), true)); }

void TFrameDmx::DrawChannel(int channel) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  const QPoint at = CellOrigin(channel);
  // Only schedules the cell's rectangle; the position uses the column count of the last paint.
  PaintBox1->update(QRect(at, QSize(CellWidth, CellHeight)));
}

void TFrameDmx::PaintBox1Paint(QPainter& painter) {
  // Whole cells only: 410 pixels with 40-pixel cells give 10 columns. At least one column remains
  // in a narrow box, which keeps the divisions valid. This must precede the cells, since
  // CellOrigin uses it.
  Columns = std::max(1, PaintBox1->width() / std::max(CellWidth, 1));
  painter.fillRect(PaintBox1->rect(), palette().color(QPalette::Button));
  for (int i = 0; i < lighting::kDmxChannels; ++i) PaintCell(painter, i);
}

// Kinds 0 and 2 show the value as the brightness of the cell, as a gradient or flat; kind 1 shows
// it as a bar on white. Channels at or beyond Frame.Len get an empty outlined box without texts.
void TFrameDmx::PaintCell(QPainter& painter, int channel) {
  const size_t i = static_cast<size_t>(channel);
  const QPoint at = CellOrigin(channel);
  const int x = at.x(), y = at.y(), w = CellWidth, h = CellHeight;
  // One pixel less than the cell on each axis leaves a gap between neighbours. The outlines below
  // shrink by one more because drawRect with a thin pen covers one pixel more than the rectangle's
  // size.
  const QRect cell(x, y, w - 1, h - 1);
  const bool inside = channel < Frame.Len;
  const uint8_t v = Frame.Value[i], lamp = Frame.Lamp[i];
  // The same byte in all three colour positions: 128 gives 0x808080.
  const uint32_t grey = uint32_t{v} | uint32_t{v} << 8 | uint32_t{v} << 16;
  painter.save();
  const auto centred = [&](int points, int top, const QString& text, const QColor& colour) {
    QFont font = painter.font();
    font.setPointSize(points);
    painter.setFont(font);
    painter.setPen(colour);
    const int tw = QFontMetrics(font).horizontalAdvance(text);
    // drawText takes the baseline, so the ascent is added to turn `top` into the upper edge of the
    // text.
    painter.drawText(x + (w - tw) / 2, top + QFontMetrics(font).ascent(), text);
  };
  const auto outside_cell = [&] {
    painter.setPen(DmxCellColor(kDmxSilver));
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
  };
  if (Kind == 0 || Kind == 2) {
    if (inside) {
      if (Kind == 0) {
        FillRectFadingGradient(painter, cell, grey);
        painter.setBrush(Qt::NoBrush);
      } else {
        painter.setBrush(DmxCellColor(grey));
      }
      painter.setPen(Qt::black);
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
      const QColor text = DmxCellColor(GetContrastColor(grey));
      centred(6, y + 1, QString::number(channel + 1), text);
      centred(8, y + 10, QString::number(v), text);
      QString name = foundation::U(Frame.GetName(channel));
      if (!name.isEmpty()) {
        QFont font = painter.font();
        font.setPointSize(7);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // Shortened on screen only; the frame keeps the whole name.
        while (!name.isEmpty() && metrics.horizontalAdvance(name) > w - 3) name.chop(1);
        painter.setPen(text);
        painter.drawText(x + 2, y + h - metrics.height() - 1 + metrics.ascent(), name);
      }
    } else {
      outside_cell();
    }
    // Drawn after both branches, so cells beyond the frame's length show their lamp mark too.
    if (lamp >= 1 && lamp <= 3) painter.fillRect(QRect(x + 1, y + 1, 7, 7), DmxCellColor(DmxLampColor(lamp, false)));
  } else if (Kind == 1) {
    if (inside) {
      painter.setPen(Qt::black);
      painter.setBrush(Qt::white);
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
      // Scales 0..255 to the inner height, rounding down: in a cell 42 pixels high, 255 gives 40
      // and 128 gives 20. The bar grows upwards from the bottom.
      const int bar = v * (h - 2) / 255;
      const QColor colour = DmxCellColor(DmxLampColor(lamp, false));
      painter.fillRect(QRect(x + w - 6, y + h - 2 - bar, 5, bar), colour);
      const QColor text = DmxCellColor(DmxLampColor(lamp, true));
      centred(6, y + 1, QString::number(channel + 1), text);
      centred(8, y + 10, QString::number(v), text);
    } else {
      outside_cell();
    }
  }
  // The selection frame comes last so that the background and texts do not cover it.
  if (Selected[i]) {
    QPen pen(Qt::red);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x + 1, y + 1), QPoint(x + w - 3, y + h - 2)));
  }
  // Undoes the font, pen and brush changes, which would otherwise carry over into the next cell.
  painter.restore();
}

void TFrameDmx::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
  const int i = CellAt(x, y);
  if (button == Qt::RightButton) {
    // The menu actions work on this channel, not on the selection, which a right click leaves
    // unchanged. The clamp keeps a large number from wrapping round to a valid channel in 16 bits.
    MenuChannel = static_cast<uint16_t>(std::min(i, 0xFFFF));
    if (i < lighting::kDmxChannels) PopupMenu1->popup(PaintBox1->mapToGlobal(QPoint(x, y)));
    return;
  }
  if (button != Qt::LeftButton || i >= lighting::kDmxChannels) return;
  if (modifiers & Qt::ControlModifier) {
    ToggleChannel(i);
  } else if (modifiers & Qt::ShiftModifier) {
    if (Anchor == kNoAnchor) {
      ToggleChannel(i);
    } else {
      // The range is added to what is already selected and the anchor moves to its end: from
      // anchor 5, Shift clicks on 9 and then 12 leave 5 to 12 selected. OnSelect is not called for
      // a range.
      for (int k = std::min<int>(i, Anchor); k <= std::max<int>(i, Anchor); ++k) {
        Selected[static_cast<size_t>(k)] = true;
        DrawChannel(k);
      }
      Anchor = static_cast<uint16_t>(i);
    }
  } else {
    ClearSelection();
    SelectChannel(i);
  }
}

// A single value and an RGB colour are kept separately, so copying one does not overwrite the
// other.
void TFrameDmx::pmCopyClick() {
  const int i = MenuChannel;
  if (i >= lighting::kDmxChannels) return;
  const uint8_t mark = Frame.Lamp[static_cast<size_t>(i)];
  if (mark < 1 || mark > 3) {
    copied_value_ = ValueAt(i);
    return;
  }
  // The mark tells how far the clicked channel is from red: mark 3 at index 12 puts red at index
  // 10.
  const int red = i - (mark - 1);
  for (int k = 0; k < 3; ++k) copied_color_[static_cast<size_t>(k)] = ValueAt(red + k);
}

void TFrameDmx::pmPasteClick() {
  const int i = MenuChannel;
  if (i >= lighting::kDmxChannels) return;
  // The target's mark decides what is pasted, not the latest copy: an RGB lamp takes the stored
  // colour from any of its three channels, another channel the single value.
  const uint8_t mark = Frame.Lamp[static_cast<size_t>(i)];
  if (mark >= 1 && mark <= 3) {
    const int red = i - (mark - 1);
    for (int k = 0; k < 3; ++k) SetValue(red + k, copied_color_[static_cast<size_t>(k)]);
  } else {
    SetValue(i, copied_value_);
  }
}

void TFrameDmx::pmDim1Click() {
  const int i = MenuChannel;
  if (i >= lighting::kDmxChannels) return;
  // Taking one channel out of an RGB lamp dissolves the whole lamp. The mark gives the places of
  // the other two: mark 2 at index 11 clears 10 and 12. It must be read before the clicked channel
  // itself is cleared below.
  switch (Frame.Lamp[static_cast<size_t>(i)]) {
    case 3: SetLamp(i - 1, 0), SetLamp(i - 2, 0); break;
    case 2: SetLamp(i - 1, 0), SetLamp(i + 1, 0); break;
    case 1: SetLamp(i + 1, 0), SetLamp(i + 2, 0); break;
    default: break;
  }
  SetLamp(i, 0);
}

void TFrameDmx::pmDimRGBClick() {
  const int i = MenuChannel;
  // The clicked channel becomes red and needs two more after it, so the last possible start is
  // index kDmxChannels - 3.
  if (i >= lighting::kDmxChannels - 2) return;
  for (int k = 0; k < 3; ++k) SetLamp(i + k, static_cast<uint8_t>(k + 1));
}

void TFrameDmx::pmDimNameClick() {
  const int i = MenuChannel;
  if (i >= lighting::kDmxChannels) return;
  // The prompt edits a copy, so any result other than 1 leaves the frame's name as it was.
  std::string name = Frame.GetName(i);
  if (InputStringWithPrompt("Название канала", "Введите название до 16 символов", name, 300, lighting::kDmxNameLength,
                            false, false) != 1)
    return;
  Frame.SetName(i, name);  // cut to 16 characters
  DrawChannel(i);
}

}  // namespace lighting_ui
