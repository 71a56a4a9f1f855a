/*
 * Gives the line-block windows their common frame and the helpers for colours, lamp pictures and
 * the serial-number question. The constructor passes the frame settings to the poll window and
 * then takes its status bar and timer, so derived constructors can use both at once. A derived
 * window builds its widgets, calls StartPolling itself and ends each tick with ShowFrame. The
 * paint helpers store on the widget what they showed, so that it can be read back by value or
 * name.
 */
#include "lines/ui/line_block_form.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QStatusBar>
#include <QVariant>

#include "foundation/dialog_seam.h"
#include "lines/line_block_frame.h"

namespace lines {

namespace {
constexpr const char* kColourProperty = "ormixColour";
}  // namespace

// The named system colours are answered in the switch. Any other value is taken as packed bytes
// with red lowest: 0xFF8000 gives red 0, green 128 and blue 255.
QColor ScreenColour(Colour colour) {
  const QPalette palette = QApplication::palette();
  switch (colour) {
    case Colour::kScrollBar: return QColor(200, 200, 200);
    case Colour::kActiveBorder: return QColor(180, 180, 180);
    case Colour::kInactiveBorder: return QColor(244, 247, 252);
    case Colour::kButtonFace: return palette.color(QPalette::Button);
    case Colour::kButtonShadow: return palette.color(QPalette::Dark);
    case Colour::kGrayText: return QColor(109, 109, 109);
    case Colour::kInfoBackground: return palette.color(QPalette::ToolTipBase);
    default: break;
  }
  const auto v = static_cast<uint32_t>(colour);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

void PaintBackground(QWidget* widget, Colour colour) {
  // The value itself is stored, because a system colour cannot be told back from the RGB it
  // became.
  widget->setProperty(kColourProperty, QVariant::fromValue(static_cast<uint>(colour)));
  // Without this a plain label would not fill its background, and the palette colour would not
  // show.
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ScreenColour(colour));
  widget->setPalette(palette);
}

void PaintText(QWidget* widget, Colour colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ScreenColour(colour));
  widget->setPalette(palette);
}

// A widget that was never painted counts as button face.
Colour PaintedColour(const QWidget* widget) {
  const QVariant v = widget->property(kColourProperty);
  return v.isValid() ? static_cast<Colour>(v.toUInt()) : Colour::kButtonFace;
}

QPixmap LampPicture(const QColor& colour, int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(colour);
  // The one-pixel margin keeps the outline inside the picture: at size 24 the circle is 22 across.
  painter.drawEllipse(1, 1, size - 2, size - 2);
  return picture;
}

void ShowPicture(QLabel* label, const QPixmap& picture, const char* name) {
  label->setPixmap(picture);
  label->setProperty("ormixPicture", QString::fromUtf8(name));
}

std::string PictureName(const QLabel* label) { return label->property("ormixPicture").toString().toStdString(); }

// Waits for the dialog's answer. On any button but OK *text is left unchanged; on OK it gets the
// answer as entered, so the pointer must be valid.
bool AskSerialNumberText(std::string* text) {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Серийный номер";
  request.text = "Введите номер";
  request.value = "00-0000";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  *text = answer.value;
  return true;
}

}  // namespace lines

namespace {

// The frame of a line-block window: the status line with its hint, the
// timer at the window's period; the window's session holds the current
// connection while it is open.
devkit::PollWindowSetup FrameSetup(int timer_ms) {
  devkit::PollWindowSetup frame;
  frame.timer_name = "Timer";
  frame.status_bar_name = "StatusBar";
  frame.timer_ms = timer_ms;
  frame.holds_connection = true;
  return frame;
}

}  // namespace

TLineBlockForm::TLineBlockForm(QWidget* owner, const char* design_caption, int timer_ms)
    : devkit::TPollWindow(owner, FrameSetup(timer_ms)) {
  setWindowTitle(QString::fromUtf8(design_caption));
  // Both pointers belong to the poll-window frame and are kept here for the derived windows.
  StatusBar = StatusPanels();
  StatusBar->setToolTip(QString::fromUtf8("ОК."));
  Timer = PollTimer();
}

TLineBlockForm::~TLineBlockForm() = default;

void TLineBlockForm::ShowFrame(const lines::LineBlockFrame& frame) { ShowStatus(frame.status_text(), frame.hint()); }
