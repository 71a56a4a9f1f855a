#pragma once
// What the site-file editor windows share: grid cells that take digits
// only, the status bar that follows the main window's status line, and
// opening a site file in the desktop's text editor.

#include <QStyledItemDelegate>

#include <set>
#include <string>

class QPushButton;
class QStatusBar;
class QWidget;

namespace editors {

// An editor of the grid's cells that accepts only digits in the given
// columns (other columns edit as usual).
class DigitCellDelegate : public QStyledItemDelegate {
 public:
  DigitCellDelegate(std::set<int> digit_columns, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::set<int> digit_columns_;
};

// A timer of the window that copies the main window's status text into the
// status bar once a second, whenever it differs.
void FollowMainStatus(QWidget* window, QStatusBar* status_bar);

// Opens the file in the desktop's text editor; "Ошибка запуска Notepad !"
// when it cannot be started.
bool OpenInTextEditor(const std::string& path);

// A push button with its object name, caption and (when given) hint.
QPushButton* NewButton(const char* name, const char* caption, const char* hint, QWidget* parent);

// A decimal number of a cell's text; 0 for a text that is no number.
int CellNumber(const QString& text);

}  // namespace editors
