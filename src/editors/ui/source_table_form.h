#pragma once
// TTreskForm: the editor of a site's source table ("object.txt"), a grid of
// 14 columns on which rows are typed, pasted or copied, saved back to the
// file and translated into the site files by the sibling translator program.
// The window is not modal and frees itself when closed.

#include <QMainWindow>

#include <string>

#include "editors/source_table.h"

class QAction;
class QCloseEvent;
class QMenu;
class QStatusBar;
class QTableWidget;
class QToolBar;

class TTreskForm : public QMainWindow {
  Q_OBJECT

 public:
  TTreskForm(QWidget* owner, int site_index);
  ~TTreskForm() override;

  // The commands.
  // Saves "object.txt" (roll-back copy first); false when it cannot be written.
  bool SaveExecute();
  void TranslateOldExecute();
  void TranslateExecute();
  void AddRowExecute();
  void InsertRowExecute();
  void DeleteRowExecute();
  void CopyTableExecute();
  void PasteTableExecute();
  void CopyBlockExecute();
  void PasteBlockExecute();
  void FontExecute();
  void ColorTableExecute();
  void GuideExecute();
  // The column-type dialog of a column (a click on its header).
  void EditColumnType(int column);
  // Enables the pop-up menu's block items as they can act.
  void UpdatePopupItems();

  bool Modified() const { return modified_; }
  // The table as the grid shows it.
  const editors::SourceTable& Table();
  std::string FilePath() const { return path_; }

  // How long the translator may run before it is stopped.
  int TranslatorTimeoutMs = 10 * 60 * 1000;

  QTableWidget* Grid = nullptr;
  QStatusBar* StatusBar = nullptr;
  QToolBar* ToolBar = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* SettingsMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* aSave = nullptr;
  QAction* aTranslateOld = nullptr;
  QAction* aTranslate = nullptr;
  QAction* aClose = nullptr;
  QAction* aAddRow = nullptr;
  QAction* aInsertRow = nullptr;
  QAction* aDeleteRow = nullptr;
  QAction* aCopyTable = nullptr;
  QAction* aPasteTable = nullptr;
  QAction* aCopyBlock = nullptr;
  QAction* aPasteBlock = nullptr;
  QAction* aFont = nullptr;
  QAction* aNewUvlFirmware = nullptr;
  QAction* aCheckNames = nullptr;
  QAction* aColorTable = nullptr;
  QAction* aGuide = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* NewAction(const char* name, const char* caption);
  void BuildMenus();
  void LoadTable();
  void FillGrid();
  // The row colours by device type while "Цветная таблица" is checked.
  void PaintRows();
  void SyncFromGrid();
  void SetModified(bool modified);
  void UpdateCaption();
  void SetGridFont(const QFont& font);
  // The question before a translation and the save of a changed table.
  bool ConfirmOverwrite();
  void ShowTranslatorOutcome(int exit_code);

  int site_index_;
  std::string path_;
  editors::SourceTable table_;
  bool modified_ = false;
  bool filling_ = false;
  // The remembered block of cells; top < 0 when none.
  int block_top_ = -1, block_left_ = 0, block_bottom_ = 0, block_right_ = 0;
  // The site files were given roll-back copies by a translation here.
  bool files_backed_up_ = false;
};
