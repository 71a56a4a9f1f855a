// Printing of the chart pictures: the printer is driven by the module of
// late widgets, so that Qt Print Support is not loaded at the start.

#include <QWidget>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/late_widgets.h"

namespace chart_pictures {

bool PrintChartTo(foundation::TimeChart* view, const std::string& target) {
  if (view == nullptr || view->Widget()->width() <= 0 || view->Widget()->height() <= 0) return false;
  return foundation::PrintWidget(view->Widget(), target);
}

bool PrintChart(foundation::TimeChart* view) {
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
