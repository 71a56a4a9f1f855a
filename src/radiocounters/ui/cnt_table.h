#pragma once
// "Таблица счетчиков": the meters of the counters window as one table, a
// row per tile and a column per chosen tile parameter, cells coloured by
// the parameter's alarm level, sorted by a click on a column title. The
// check boxes beside the grid choose the columns; the owner (the counters
// window) gets message 1435 when they change and 1436 with the tile of a
// double-clicked row. While it exists the program-wide CntTable points to it.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "radio/counters/counter_table.h"

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QLabel;
class QTableWidget;
class TFastIniFile;
class TFrameCnt;

class TCntTable final : public QWidget {
 public:
  // `ini`: the settings file (ParamsIni when null).
  explicit TCntTable(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TCntTable() override;

  void LoadCounters(const std::vector<TFrameCnt*>& tiles);
  void AddCounterRow(TFrameCnt* tile);
  // False (nothing changed) when the table does not list the tile.
  bool UpdateCounterRow(TFrameCnt* tile);
  void SelectCounterRow(TFrameCnt* tile);

  // A click on the title of grid column `column` (from 1): sorts the rows;
  // a left click also marks the title with the direction.
  void SortByColumn(int column, bool left_button = true);
  void CheckListBox1ClickCheck();
  void SetFontSize(int size);
  void pmFontSizeClick();

  int Count() const { return static_cast<int>(rows_.size()); }
  uint32_t Attrib0 = 15;
  uint32_t Attrib1 = 0;
  bool SortAscending() const { return ascending_; }
  // The tile of data row `row` (from 1).
  TFrameCnt* RowTile(int row) const;

  QTableWidget* StringGrid1;
  QListWidget* CheckListBox1;
  QLabel* StatusBar1;
  QMenu* PopupMenu1;
  QAction* pmMicrosoftExcell;
  QAction* pmText;
  QAction* pmExportCSV;
  QAction* pmUseColoring;
  QAction* pmShowNew;
  QAction* pmAttribPanel;
  QAction* pmOnTop;
  QAction* pmFontSize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Row {
    TFrameCnt* frame = nullptr;
    radio_counters::CounterTableRow cells;
  };
  void FormResize();
  void WriteRow(int index);
  void SelectRow(int row);
  void Repaint();
  void SetOnTop(bool on);

  TFastIniFile* ini_;
  std::vector<Row> rows_;
  int newest_ = -1;
  int sorted_column_ = -1;
  bool ascending_ = false;
  bool filling_ = false;
};

extern TCntTable* CntTable;
