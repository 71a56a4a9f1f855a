/*
 * Places a floating value label over a chart and turns charts into pictures for files and the
 * clipboard. The bitmap path renders the live widget with its child labels, while the SVG comes
 * from the chart itself. Both clipboard functions build on these two and leave out the bitmap when
 * the widget has no size.
 */
#include "foundation/ui/chart_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/late_charts.h"

namespace chart_pictures {

// Keeps the label from running over the chart's sides. In a chart 400 wide with a label of 60, x =
// 50 starts the label at 50, x = 200 centres it at 170, and x = 350 ends it at x, starting at 290.
int InfoLabelLeft(int x, int label_width, int chart_width) {
  if (x < chart_width / 4) return x;
  if (x < chart_width * 3 / 4) return x - label_width / 2;
  return x - label_width;
}

int InfoLabelTop(int y) { return std::max(y - 24, 0); }

QLabel* MakeInfoLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAutoFillBackground(true);
  label->setStyleSheet("QLabel { background: black; color: white; font-family: Tahoma; font-size: 13px; }");
  label->setAlignment(Qt::AlignCenter);
  label->hide();
  return label;
}

void ShowInfoLabel(QLabel* label, const QString& text, int x, int y, int chart_width) {
  label->setText(text);
  // The size must be settled before the move, since the left position depends on the label's new
  // width.
  label->adjustSize();
  label->move(InfoLabelLeft(x, label->width(), chart_width), InfoLabelTop(y));
  label->show();
  label->raise();
}

std::string ImageFileBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save, such as an unsupported format, gives an empty result.
  if (!image.save(&buffer, format)) return std::string();
  return bytes.toStdString();
}

QImage ChartImage(foundation::TimeChart* view) {
  QWidget* widget = view->Widget();
  if (widget->size().isEmpty()) return {};
  QImage image(widget->size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the render below does not ask for the window
  // background, so the white must be laid first.
  image.fill(Qt::white);
  QPainter painter(&image);
  // The widget with the labels lying on it (the captions and the value label).
  widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QByteArray ChartSvg(foundation::TimeChart* view) { return view->Svg(); }

void CopyChartImage(foundation::TimeChart* view) {
  const QImage image = ChartImage(view);
  if (!image.isNull()) QApplication::clipboard()->setImage(image);
}

void CopyChartSvg(foundation::TimeChart* view) {
  auto* data = new QMimeData;
  data->setData("image/svg+xml", ChartSvg(view));
  const QImage image = ChartImage(view);
  if (!image.isNull()) data->setImageData(image);
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  QApplication::clipboard()->setMimeData(data);
}

}  // namespace chart_pictures
