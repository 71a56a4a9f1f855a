#pragma once
// "Архив файлов калибровки": the stand's calibration files of a chosen
// folder (with its sub-folders when asked), the serials of each run's
// meters, the files of one searched meter, and for a listed file its
// opening in the stand window, its protocol through the report program and
// its block in a workbook. One window at most (KapriumArchiv), owned by the
// stand window.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "gasstand/stand_archive.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeView;

namespace gasstand_ui {

class TIrbasStend;

class TKapriumArchiv final : public QWidget {
 public:
  explicit TKapriumArchiv(TIrbasStend* stand);
  ~TKapriumArchiv() override;

  // The folder chosen in the tree; it is listed at once.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // The list rebuilt from the chosen folder (sub-folders when the box is
  // on), the cells of the searched serial marked; a search text that is no
  // block name is refused and the cells of the serial searched before are
  // marked.
  void DirectoryListBox1Change();
  // "Найти": every sub-folder, only the files holding the searched serial;
  // a search text that is no block name is refused and the list stays.
  void ButtonFindClick();
  // "Открыть": the current row's file into the stand window while no ramp
  // runs there; the archive then closes.
  void SpeedButtonOpenClick();
  // "Протокол": the current row's file through the report program (nothing
  // without the program).
  void SpeedButtonReportClick();
  // "Excel": a block of 16 rows for each selected row, top to bottom.
  void SpeedButtonExcelClick();
  // "Открыть папку, содержащую файл" and the double-click.
  void pmExplorerClick();
  // The listed files' rows (the grid shows one empty row for none).
  const std::vector<gasstand::ArchiveRow>& Rows() const { return rows_; }

  QTreeView* DirectoryListBox1 = nullptr;
  QCheckBox* CheckBoxSubDir = nullptr;
  QLineEdit* EditFind = nullptr;
  QPushButton *ButtonFind = nullptr, *SpeedButtonOpen = nullptr, *SpeedButtonReport = nullptr,
              *SpeedButtonExcel = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLabel* LabelPath = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void List(bool recurse, bool only_matching);
  std::string RowFile(int row) const;

  TIrbasStend* stand_;
  QFileSystemModel* folders_ = nullptr;
  std::string folder_;
  // The serial last searched for (0 marks nothing): a refused search text
  // leaves it in force.
  uint32_t searched_ = 0;
  std::vector<gasstand::ArchiveRow> rows_;
};

extern TKapriumArchiv* KapriumArchiv;

}  // namespace gasstand_ui
