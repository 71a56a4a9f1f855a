// Printing of the chart pictures, apart from the copies: a window that only
// copies its chart does not take Qt Print Support into the program's start.

#include <QChartView>
#include <QPainter>
#include <QPrinter>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/chart_pictures.h"

namespace chart_pictures {

bool PrintChartTo(QChartView* view, const std::string& target) {
  if (view == nullptr || view->width() <= 0 || view->height() <= 0) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (target.rfind("pdf:", 0) == 0 && target.size() > 4) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(target.substr(4)));
  } else if (target.rfind("printer:", 0) == 0) {
    if (target.size() > 8) printer.setPrinterName(QString::fromStdString(target.substr(8)));
  } else {
    return false;
  }
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The chart keeps its proportions and fills the page's width or height.
  const QRect page = painter.viewport();
  const QSize size = view->size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  painter.setWindow(view->rect());
  view->render(&painter);
  return painter.end();
}

bool PrintChart(QChartView* view) {
  DialogRequest request;
  request.kind = "print";
  request.caption = "Печать";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  if (PrintChartTo(view, answer.value)) return true;
  ShowErrorMessage("Ошибка печати графика (%s)", answer.value.c_str());
  return false;
}

}  // namespace chart_pictures
