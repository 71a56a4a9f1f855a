#pragma once
// What the site-file editor windows share: grid cells that take digits
// only, the status bar that follows the main window's status line, and
// opening a site file in the desktop's text editor.

#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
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

// The number in an edit whose value is stored as the operator types: one
// whole number of min..max, or nothing. A refused text marks the edit (pale
// red, the hint naming the text and the range) and the caller keeps the
// stored value as it was; a number clears the mark.
std::optional<int64_t> LiveFieldNumber(QLineEdit* edit, int64_t min, int64_t max);
// The same for the text an edit signal carries.
std::optional<int64_t> LiveFieldNumber(QLineEdit* edit, const std::string& text, int64_t min, int64_t max);

// A push button with its object name, caption and (when given) hint.
QPushButton* NewButton(const char* name, const char* caption, const char* hint, QWidget* parent);

// "О&К" (default) and "О&тменить" (rejects) in a row under `layout`.
void AddOkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton** ok, QPushButton** cancel);

// A byte typed in a cell of the legends or links table: an empty cell or
// one without a number reads as 0; a number with anything left over
// ("12x", "2,5") or outside 0..255 is refused (nullopt), never cut to its
// low byte.
std::optional<uint8_t> CellByte(const QString& text);
// The refusal of such a cell: "Значение «...» не принято: введите число от
// 0 до 255".
std::string CellByteRefusal(const QString& text);

}  // namespace editors
