#include "lines/ui/line_block_form.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>

#include "foundation/ui/window_params.h"
#include "lines/line_block_frame.h"

namespace lines {

namespace {
constexpr const char* kColourProperty = "ormixColour";
}  // namespace

QColor ScreenColour(Colour colour) {
  const QPalette palette = QApplication::palette();
  switch (colour) {
    case Colour::kActiveBorder: return QColor(180, 180, 180);
    case Colour::kButtonFace: return palette.color(QPalette::Button);
    case Colour::kButtonShadow: return palette.color(QPalette::Dark);
    case Colour::kGrayText: return QColor(109, 109, 109);
    default: break;
  }
  const auto v = static_cast<uint32_t>(colour);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

void PaintBackground(QWidget* widget, Colour colour) {
  widget->setProperty(kColourProperty, QVariant::fromValue(static_cast<uint>(colour)));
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
  painter.drawEllipse(1, 1, size - 2, size - 2);
  return picture;
}

void ShowPicture(QLabel* label, const QPixmap& picture, const char* name) {
  label->setPixmap(picture);
  label->setProperty("ormixPicture", QString::fromUtf8(name));
}

std::string PictureName(const QLabel* label) { return label->property("ormixPicture").toString().toStdString(); }

}  // namespace lines

TLineBlockForm::TLineBlockForm(QWidget* owner, const char* design_caption, int timer_ms) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8(design_caption));
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setToolTip(QString::fromUtf8("ОК."));
  Timer = new QTimer(this);
  Timer->setInterval(timer_ms);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TLineBlockForm::~TLineBlockForm() = default;

void TLineBlockForm::ShowFrame(const lines::LineBlockFrame& frame) {
  StatusBar->showMessage(QString::fromStdString(frame.status_text()));
  if (!frame.hint().empty()) StatusBar->setToolTip(QString::fromStdString(frame.hint()));
}

void TLineBlockForm::LoadPlacement() { LoadFormParams(this); }

void TLineBlockForm::SavePlacement() const { SaveFormParams(this); }

void TLineBlockForm::StartPolling() {
  LoadPlacement();
  Timer->start();
}

void TLineBlockForm::done(int result) {
  if (!closed_) {
    closed_ = true;
    Timer->stop();
    SavePlacement();
  }
  QDialog::done(result);
}
