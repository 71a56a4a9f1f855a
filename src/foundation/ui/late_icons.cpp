#include "foundation/ui/late_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace foundation {
namespace {

class LateStandardIconEngine : public QIconEngine {
 public:
  LateStandardIconEngine(QStyle::StandardPixmap picture, const QWidget* widget)
      : picture_(picture), widget_(const_cast<QWidget*>(widget)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return Icon().isNull(); }
  QString key() const override { return QStringLiteral("ormix_late_standard_icon"); }
  QIconEngine* clone() const override {
    auto* copy = new LateStandardIconEngine(picture_, widget_);
    copy->icon_ = icon_;
    copy->read_ = read_;
    return copy;
  }

 private:
  const QIcon& Icon() {
    if (!read_) {
      const QStyle* style = widget_ ? widget_->style() : QApplication::style();
      icon_ = style->standardIcon(picture_, nullptr, widget_);
      read_ = true;
    }
    return icon_;
  }

  QStyle::StandardPixmap picture_;
  QPointer<QWidget> widget_;
  QIcon icon_;
  bool read_ = false;
};

}  // namespace

QIcon LateStandardIcon(QStyle::StandardPixmap picture, const QWidget* widget) {
  return QIcon(new LateStandardIconEngine(picture, widget));
}

}  // namespace foundation
