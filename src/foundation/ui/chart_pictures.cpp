#include "foundation/ui/chart_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QChartView>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"

namespace chart_pictures {

namespace {
// The view as a widget, with the labels lying on it (the captions and the
// value label); the view's own render() would draw the chart scene alone.
void RenderWithCaptions(QChartView* view, QPainter& painter) {
  static_cast<QWidget*>(view)->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}
}  // namespace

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
  label->adjustSize();
  label->move(InfoLabelLeft(x, label->width(), chart_width), InfoLabelTop(y));
  label->show();
  label->raise();
}

QImage ChartImage(QChartView* view) {
  if (view->size().isEmpty()) return {};
  QImage image(view->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderWithCaptions(view, painter);
  return image;
}

QByteArray ChartSvg(QChartView* view) {
  QByteArray bytes;
  if (view->size().isEmpty()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(view->size());
  generator.setViewBox(QRect(QPoint(0, 0), view->size()));
  {
    QPainter painter(&generator);
    RenderWithCaptions(view, painter);
  }
  return bytes;
}

void CopyChartImage(QChartView* view) {
  const QImage image = ChartImage(view);
  if (!image.isNull()) QApplication::clipboard()->setImage(image);
}

void CopyChartSvg(QChartView* view) {
  auto* data = new QMimeData;
  data->setData("image/svg+xml", ChartSvg(view));
  const QImage image = ChartImage(view);
  if (!image.isNull()) data->setImageData(image);
  QApplication::clipboard()->setMimeData(data);
}

}  // namespace chart_pictures
