#pragma once
// The energy table window: a meter window creates it, shows it at once,
// fills its grid row by row while it reads the meter and finally marks it
// complete (DataReceived: green value cells). The operator exports it as a
// text file, a CSV file or a workbook. It closes with Esc or Enter and is
// freed when closed; ParTable is cleared then, so a caller that keeps
// filling learns that the window is gone.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "electricity/merc230_session.h"

class QLabel;
class QMenu;
class QAction;
class QStatusBar;
class QTableWidget;
class QToolButton;

class TParTable final : public QWidget {
 public:
  explicit TParTable(QWidget* owner);
  ~TParTable() override;

  // Status bar panel 0 (reading time) or 1 (completion text).
  void SetPanel(int index, const QString& text);
  QString PanelText(int index) const;

  bool DataReceived = false;

  QTableWidget* StringGrid1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QWidget* Panel1 = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QLabel* Image1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* panels_[2] = {};
};

// The newest energy table window while it exists.
extern TParTable* ParTable;

// The table window as a meter's energy read fills it; a window closed by
// the operator stops the read, even before Qt frees it.
class TParTableFill final : public electricity::EnergyTableView {
 public:
  explicit TParTableFill(TParTable* table) : table_(table) {}
  bool SetCell(int row, int column, const std::string& text) override;

 private:
  QPointer<TParTable> table_;
};

// A new table window of `owner` (it becomes ParTable), titled `caption`
// followed by the owner's title, with the reading time in panel 0.
TParTable* NewParTable(QWidget* owner, const QString& caption);
// The table shown and filled by `read` under the wait cursor, `*busy` set
// meanwhile; when the read ended well and the operator has not closed the
// table, it is complete ("Данные получены...", green value cells).
void FillParTable(TParTable* table, bool* busy, const std::function<bool(electricity::EnergyTableView*)>& read);
