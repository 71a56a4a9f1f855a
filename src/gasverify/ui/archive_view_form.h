#pragma once
// TViewArchiv: "Архив", the hourly archive or a selection of days of the
// daily archive that a radio meter sent, one window per completed read
// (freed when closed); it decodes the records itself and sends nothing.

#include <QWidget>

#include "gasverify/archive_view.h"

class QTableWidget;

namespace gasverify_ui {

class TViewArchiv final : public QWidget {
 public:
  explicit TViewArchiv(QWidget* owner);

  void ShowHourlyArchive(const gasverify::ArchiveSource& meter);
  void ShowDailySelection(const gasverify::ArchiveSource& meter);
  // The hour of the clock (tests set it; -1: the computer's clock).
  int current_hour = -1;
  // Today (tests set it; null: the computer's date).
  QDate today;

  void pmToTextClick();
  void pmToExcelClick();
  void pmMicrosoftEcxelClick();

  QTableWidget* StringGrid1;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool ShowTitle(const gasverify::ArchiveSource& meter, bool daily);
  void ShowArchiveRecord(int row, std::span<const uint8_t> buffer, size_t record);
  void SetCell(int row, int column, const std::string& text);
  void FitColumns();

  bool gas_meter_ = true;
};

// A new archive window (owner: the main window) with the meter's hourly
// archive or daily selection, shown.
TViewArchiv* ShowArchiveWindow(QWidget* owner, const gasverify::ArchiveSource& meter, bool daily);

}  // namespace gasverify_ui
