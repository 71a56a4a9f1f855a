#pragma once
// The channel windows: TFDiChan ("Редактор каналов", the channel lines of one
// block as a grid), TChEdit ("Редактор канала", one channel) and TFTemplate
// ("Шаблоны устройства ", the block type's templates).

#include <QPointer>
#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "recorder/channel_lines.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QWidget;

namespace Ui {
class TChEdit;
}

namespace recorder {

class TFTemplate;

class TChEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TChEdit(QWidget* owner);
  ~TChEdit() override;
  void SetRow(const ChannelRow& row);
  // OK: every address level a whole number 0..65535, else a box names the
  // level and the dialog stays open.
  void BitBtnOKClick();
  // The row the dialog's fields give (type and subtype cut at their first
  // blank, "=" put before an expression); none while a level is not a
  // whole number 0..65535.
  std::optional<ChannelRow> Row() const;
  Ui::TChEdit& Form() { return *ui_; }

 private:
  static constexpr int64_t kMaxLevel = 65535;
  std::array<QLineEdit*, 4> LevelEdits() const;
  std::unique_ptr<Ui::TChEdit> ui_;
};

class TFDiChan : public ormix_dialog {
  Q_OBJECT

 public:
  TFDiChan(QWidget* owner, const std::string& device_ini_path);
  ~TFDiChan() override;

  void SetBlockComment(const std::string& comment) { block_comment_ = comment; }
  // 1 when the block was found and its channel lines are shown.
  int LoadChannels(const std::string& block_name, int32_t block_address, int ordinal);
  int GetChannelLines(std::vector<std::string>& lines) const;
  void SetChanged(bool changed);
  bool Changed() const { return changed_; }

  // Commands (the grid's menu and the buttons).
  void BitBtnOKClick();
  void SelectAll();
  void CopyRows();
  void PasteRows();
  void CutRows();
  void DeleteRows();
  void AddChannel();
  void EditRow();
  void ToggleMode(int row);
  void ChangeAddress();
  void SpeedButtonTemplateClick();
  void pmSaveTemplateClick();
  void InsertTemplate(const std::string& header, const std::string& addition, const GKADRINFO& start);

  // Grid rows 1..n (grid row 0 is the caption).
  void SelectRows(int top, int bottom);
  int SelectionTop() const;
  int SelectionBottom() const;
  ChannelTable& Table() { return table_; }
  // Shows the table in the grid again (after a change made to Table()).
  void Render();
  QTableWidget* Grid() const { return grid_; }
  TFTemplate* TemplateWindow() const { return template_window_; }
  // The template window says it is closing (it then deletes itself).
  void TemplateWindowClosed(TFTemplate* window);
  const std::string& BlockName() const { return block_name_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  void RenderRow(int row);
  // The column widths as shares of the grid's width.
  void LayOutColumns();
  // The remembered widths, once the window is shown: they stand until the
  // next resize.
  void ApplyColumnWidths();

  std::string path_;
  std::string block_name_;
  std::string block_comment_;
  int ordinal_ = 0;
  bool changed_ = false;
  // True while the grid shows the one empty row a block without channels
  // starts with (its number cell empty).
  bool placeholder_ = false;
  ChannelTable table_;
  QTableWidget* grid_ = nullptr;
  QWidget* panel_ = nullptr;
  QPushButton* ok_ = nullptr;
  QStatusBar* status_ = nullptr;
  std::vector<QLabel*> panels_;
  QAction* keep_a4_ = nullptr;
  // The widths remembered in "position.ini" (0: none).
  std::array<int, 7> remembered_widths_{};
  bool widths_applied_ = false;
  // Cleared by Qt when the window goes, also while this editor is being
  // destroyed (the window is its child).
  QPointer<TFTemplate> template_window_;
};

class TFTemplate : public ormix_dialog {
  Q_OBJECT

 public:
  TFTemplate(TFDiChan* editor);
  int LoadTemplates(const std::string& block_name);
  void ButtonInsertClick();
  QListWidget* List() const { return list_; }
  QLineEdit* Addition() const { return addition_; }
  QLineEdit* StartAddress() const { return start_; }
  QToolButton* StayButton() const { return stay_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TFDiChan* editor_;
  std::string block_name_;
  QListWidget* list_ = nullptr;
  QLineEdit* addition_ = nullptr;
  QLineEdit* start_ = nullptr;
  QPushButton* insert_ = nullptr;
  QToolButton* stay_ = nullptr;
};

// FitStatusBarHeight: at least one line of its text and 4 pixels high.
void FitStatusBarHeight(QStatusBar* bar);

}  // namespace recorder
