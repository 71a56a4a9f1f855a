#pragma once
// "Результаты сканирования": one row per sweep of a batch of the threshold
// scanner (a small copy of its quality graph, the block, its address and
// its score) and the export of all rows as an HTML page with the graphs as
// pictures beside it. Belongs to the scanner window; `FScanRes` is the one
// open results window, null when none.

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "multiline/threshold_scan.h"
#include "site/found_device.h"

class QLabel;
class QScrollArea;
class QStatusBar;

class TFScanRes : public QWidget {
 public:
  TFScanRes(QWidget* owner, bool scale_flag);
  ~TFScanRes() override;

  // One row from a sweep's counts. `with_block` adds the "Блок:" label.
  void AddRow(const SRufDevice& device, bool with_block, const multiline::ScanCounts& scan);
  // Writes the page and its pictures where the engineer chooses; false when
  // nothing was saved.
  bool ExportReport(bool scale_flag);
  void mExportClick() { ExportReport(ScaleFlag); }
  void mExitClick() { close(); }
  void ImageMouseDown(int x, int tag);

  // The page of the rows as they stand (pictures as "ImageN.bmp").
  std::string ReportHtml(bool scale_flag) const;

  std::string PanelText(int i) const;
  int RowCount = 0;
  bool ScaleFlag = false;

  struct Row {
    QLabel* image = nullptr;
    QImage graph;
    std::vector<QLabel*> labels;
  };
  const std::vector<Row>& Rows() const { return rows_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* scroll_ = nullptr;
  QWidget* client_ = nullptr;
  QLabel* panels_[2] = {nullptr, nullptr};
  std::vector<Row> rows_;
};

extern TFScanRes* FScanRes;

namespace multiline {
// The row's 258 x 66 quality graph of a sweep.
QImage ScanRowGraph(const ScanCounts& scan);
}  // namespace multiline
