#pragma once
// Widget helpers of the shell that windows of many subsystems call: the
// pop-up choice, exporting and copying lists, selecting a list item and the
// live Ctrl key. Their rules without widgets are in shell/shell_text_helpers.h.

#include <QDialog>
#include <QElapsedTimer>

#include <string>
#include <vector>

#include "shell/shell_text_helpers.h"

class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;

// The borderless pop-up of PopupChoice (shown through ExecModal).
class TPopupChoiceForm final : public QDialog {
  Q_OBJECT

 public:
  TPopupChoiceForm(QWidget* owner, const std::vector<SPopupItem>& items, int current_index, QPoint cursor);
  // The index chosen; -1 when closed without a choice.
  int Chosen() const { return chosen_; }
  // Runs one event of the choice rules (also what the mouse and keys do).
  void Step(PopupEvent event, int button_index);
  std::vector<QPushButton*> Buttons;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QElapsedTimer opened_;
  QTimer* leave_timer_ = nullptr;
  int chosen_ = -1;
};

// PopupChoice: items "|"-separated ("caption,value" items stand for the
// value); the pop-up opens under the cursor with the button of `current`
// there. Returns the chosen value, or `current`.
std::string PopupChoice(const std::string& items, const std::string& current);

// export_listview: asks for a file name (format 0 "CSV файл" *.csv with ';',
// 1 "текстовый файл" *.txt with TAB), writes the captions and rows in CP1251
// and tells "Отчет сохранен". False when cancelled or not written.
bool export_listview(QWidget* owner, QTreeWidget* list, int format);
// Column captions and rows to the clipboard: cells TAB, rows CR LF.
void CopyListViewToClipboard(QTreeWidget* list);
// Items one per line.
void CopyListBoxToClipboard(QListWidget* list);
// Focuses, selects and shows the item of the index (clamped into the list).
void SelectListViewItem(QTreeWidget* list, int index);
// True while Ctrl is held.
bool IsCtrlKeyDown();
