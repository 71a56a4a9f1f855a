#include "foundation/ui/late_icons.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace foundation {
namespace {

// Reads the icon through `read` when it is first drawn or measured.
class LateIconEngine : public QIconEngine {
 public:
  explicit LateIconEngine(std::function<QIcon()> read) : read_icon_(std::move(read)) {}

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
    auto* copy = new LateIconEngine(read_icon_);
    copy->icon_ = icon_;
    copy->read_ = read_;
    return copy;
  }

 private:
  const QIcon& Icon() {
    if (!read_) {
      icon_ = read_icon_();
      read_ = true;
    }
    return icon_;
  }

  std::function<QIcon()> read_icon_;
  QIcon icon_;
  bool read_ = false;
};

// The key under which QPixmap::load keeps a file's picture in the pixmap
// cache: the path, the time and size of the file and the pixmap's type,
// each number in hexadecimal digits byte by byte, low half first.
template <typename T>
QString HexDigits(T value) {
  static const char kDigits[] = "0123456789abcdef";
  QString text;
  const auto* byte = reinterpret_cast<const unsigned char*>(&value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    text += QLatin1Char(kDigits[byte[i] & 0xf]);
    text += QLatin1Char(kDigits[byte[i] >> 4]);
  }
  return text;
}

// Puts the picture of `path` into the pixmap cache as QPixmap::load would,
// read by the PNG reader alone: the image reader otherwise loads every
// image-format plugin to ask whether it reads PNG first.
void CachePngFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return;
  const QString key = QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
                      HexDigits(static_cast<uint>(info.lastModified().toSecsSinceEpoch())) +
                      HexDigits(static_cast<quint64>(info.size())) + HexDigits(static_cast<uint>(0));
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return;
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (!image.isNull()) QPixmapCache::insert(key, QPixmap::fromImage(image));
}

}  // namespace

QIcon LateStandardIcon(QStyle::StandardPixmap picture, const QWidget* widget) {
  return QIcon(new LateIconEngine([picture, from = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
    const QStyle* style = from ? from->style() : QApplication::style();
    return style->standardIcon(picture, nullptr, from);
  }));
}

LateIconStyle::LateIconStyle(const QString& key) : QProxyStyle(key) {}

QIcon LateIconStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (standard_icon != SP_ToolBarHorizontalExtensionButton && standard_icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(standard_icon, option, widget);
  // The base style reads it at the first use; the option is not kept (the
  // bars pass none).
  return QIcon(new LateIconEngine([style = QPointer<QStyle>(baseStyle()), standard_icon,
                                   from = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
    const QStyle* reader = style ? style.data() : QApplication::style();
    return reader->standardIcon(standard_icon, nullptr, from);
  }));
}

void LateIconStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (element == PE_FrameGroupBox)
    CachePngFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace foundation
