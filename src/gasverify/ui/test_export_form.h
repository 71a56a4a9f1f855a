#pragma once
// TExportKlb: "Экспорт данных нескольких испытаний". The operator lists
// finished tests (result files .klb/.klf of the verification window), names
// and orders them, and exports them into one new workbook: a sheet per test
// and a sheet per bench place across the tests.

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace gasverify_ui {

class TExportKlb final : public QDialog {
 public:
  explicit TExportKlb(QWidget* owner);

  // Appends files from the first row with an empty file cell (sorted by
  // name without regard to case).
  void AddFiles(std::vector<std::string> paths);
  void SpeedButtonAddClick();
  void SpeedButtonDelClick();
  void SpeedButtonUpClick();
  void SpeedButtonDownClick();
  void SpeedButtonNameClick();
  // Writes the workbook; `file_name` empty: handed to the desktop's program.
  // False (with a box) when it could not be written.
  bool Export(const std::string& file_name = {});
  int TestCount() const;

  bool verification = true;
  std::string start_folder;
  // The file last chosen with "+" (empty: none).
  std::string chosen_file;
  QTableWidget* StringGrid1;
  QCheckBox* CheckBoxShowKaprium;
  QPushButton* BitBtnOK;
  QPushButton* BitBtnCancel;

  // "TS_DATA.ini" of the data folder: the column widths of the list.
  static std::string LayoutFile();
  // The stored column widths (when the file has the window's section), then
  // the file dialog: run once, when the window has first been shown.
  void RestoreLayout();
  // Each column its share of the list's width (12, 40, 5, 5, 5, 7, 18 %).
  void FitColumns();
  void StoreColumnWidths() const;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool shown_once_ = false;
  void ShowFileCells(int row, const std::string& path);
  void SwapFileCells(int a, int b);
};

}  // namespace gasverify_ui
