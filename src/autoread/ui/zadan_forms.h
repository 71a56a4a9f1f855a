#pragma once
// The auto-read jobs' windows: the list of the ten jobs (TZadanListForm,
// "Список заданий") and the editor of one job (TZadanForm, "Задание на
// автосчитывание"), both modal.

#include <QDialog>

#include <vector>

#include "autoread/zadan.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The editor of one job: a row per site of the main window's list with a
// "ДА" cell for each step of the site's mask. OK writes the name and the
// masks of the listed sites into the record; Cancel leaves it alone.
class TZadanForm : public QDialog {
  Q_OBJECT

 public:
  // `site_indices`: the sites of the main window's list, in its order.
  TZadanForm(QWidget* owner, SZadan& record, const std::vector<int>& site_indices);
  ~TZadanForm() override;

  // Double click, Enter or Space on a step cell: "ДА" or empty.
  void ToggleCell(int row, int column);
  // A click on a step column's header: the whole column set, or cleared when
  // the first row holds "ДА".
  void HeaderClick(int column);
  // "О&чистить": every step cell empty.
  void ClearClick();
  // "О&К".
  void OkClick();

  QGroupBox* NameGroup = nullptr;
  QLineEdit* NameEdit = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SZadan& record_;
};

// The list of the ten jobs: number, name and the number of sites taking
// part. A double click or Enter opens the job's editor; OK there saves the
// job to its file.
class TZadanListForm : public QDialog {
  Q_OBJECT

 public:
  TZadanListForm(QWidget* owner, const std::vector<int>& site_indices);
  ~TZadanListForm() override;

  // Opens the editor of the job in `row` (0..9).
  void EditJob(int row);
  void FillRow(int row);

  QTableWidget* Grid = nullptr;
  QPushButton* CloseButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<int> site_indices_;
};

namespace autoread {

// Saves and restores the column widths of a grid as window parameters; a
// stored width of 4 or less is not applied.
void LoadGridColumnWidths(QWidget* form, QTableWidget* grid);
void SaveGridColumnWidths(const QWidget* form, const QTableWidget* grid);

}  // namespace autoread
