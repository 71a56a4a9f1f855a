// Printing of the chart pictures: the printer is driven by the module of
// late widgets, so that Qt Print Support is not loaded at the start.

#include <QChartView>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/late_widgets.h"

namespace chart_pictures {

bool PrintChartTo(QChartView* view, const std::string& target) {
  if (view == nullptr || view->width() <= 0 || view->height() <= 0) return false;
  return foundation::PrintWidget(view, target);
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
