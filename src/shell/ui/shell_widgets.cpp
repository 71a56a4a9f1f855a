/*
 * Lets the user pick a value in a pop-up, and carries list contents out to files and the
 * clipboard. In the pop-up the mouse, the keys and a timer all feed Step, which asks the choice
 * rules whether to close; PopupChoice parses the items, runs the window and turns the index into a
 * value. The export and copy functions first read the widget into plain strings and leave the text
 * layout to the foundation functions.
 */
#include "shell/ui/shell_widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/text_file_functions.h"
#include "shell/ui/modal_dialogs.h"

namespace {

std::vector<std::string> Captions(const QTreeWidget* list) {
  std::vector<std::string> captions;
  for (int c = 0; c < list->columnCount(); ++c) captions.push_back(list->headerItem()->text(c).toStdString());
  return captions;
}

// Reads top-level items only; child items would not come out. Cells follow the same column order
// as Captions, so the two line up.
std::vector<std::vector<std::string>> Rows(const QTreeWidget* list) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < list->columnCount(); ++c) row.push_back(list->topLevelItem(r)->text(c).toStdString());
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

TPopupChoiceForm::TPopupChoiceForm(QWidget* owner, const std::vector<SPopupItem>& items, int current_index,
                                   QPoint cursor)
    : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName("PopupChoiceForm");
  // The widest caption plus 56 pixels, but at least 160: a caption of 100 pixels gives 160, one of
  // 150 gives 206.
  int width = 160;
  const QFontMetrics metrics(font());
  for (const SPopupItem& item : items)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(item.caption)) + 56);
  const SPopupGeometry g =
      shell::PopupChoiceGeometry(static_cast<int>(items.size()), width, cursor.x(), cursor.y(), current_index);
  setGeometry(g.window.left, g.window.top, g.window.width, g.window.height);
  setFixedSize(g.window.width, g.window.height);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new QPushButton(QString::fromStdString(items[i].caption), this);
    const SPopupRect& r = g.buttons[i];
    button->setGeometry(r.left, r.top, r.width, r.height);
    // Lets the form see a mouse release before the button handles it.
    button->installEventFilter(this);
    const int index = static_cast<int>(i);
    connect(button, &QPushButton::clicked, this, [this, index] { Step(PopupEvent::kClick, index); });
    Buttons.push_back(button);
  }
  // The age of the window counts from here; Step and eventFilter both measure by it.
  opened_.start();
  // The mouse leaving the window closes it, looked at every 100 ms.
  leave_timer_ = new QTimer(this);
  connect(leave_timer_, &QTimer::timeout, this, [this] {
    if (isVisible() && !frameGeometry().contains(QCursor::pos())) Step(PopupEvent::kLeave, -1);
  });
  leave_timer_->start(100);
}

// The single way to a result: the rules get the event and the window's age, and nothing changes
// unless they say close. chosen_ is set before done() ends the modal loop, because PopupChoice
// reads it right after.
void TPopupChoiceForm::Step(PopupEvent event, int button_index) {
  const SPopupStep step = shell::PopupChoiceStep(event, button_index, opened_.elapsed());
  if (!step.close) return;
  chosen_ = step.chosen;
  leave_timer_->stop();
  done(chosen_ >= 0 ? QDialog::Accepted : QDialog::Rejected);
}

// A release on a button later than kPopupReleaseMs after opening is itself the choice, even
// without a press on that button. An earlier one is passed on, so the button's normal click
// handling still applies.
bool TPopupChoiceForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto it = std::find(Buttons.begin(), Buttons.end(), watched);
    if (it != Buttons.end()) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // The position is in the button's own coordinates, so it is compared with rect() and not
      // geometry().
      const bool over = (*it)->rect().contains(at);
      if (opened_.elapsed() > kPopupReleaseMs) {
        Step(PopupEvent::kRelease, over ? static_cast<int>(it - Buttons.begin()) : -1);
        // Stops the event here, so that the button does not also send clicked for the same
        // release.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TPopupChoiceForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through Step and not QDialog's own reject, so the rules decide and the timer is
    // stopped.
    Step(PopupEvent::kEscape, -1);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TPopupChoiceForm::mouseReleaseEvent(QMouseEvent* event) {
  Step(PopupEvent::kRelease, -1);
  QDialog::mouseReleaseEvent(event);
}

std::string PopupChoice(const std::string& items, const std::string& current) {
  const std::vector<SPopupItem> parsed = shell::ParsePopupItems(items);
  // With nothing to choose from no window opens and the current value stays.
  if (parsed.empty()) return current;
  QWidget* owner = QApplication::activeWindow();
  TPopupChoiceForm form(owner, parsed, shell::PopupCurrentIndex(parsed, current), QCursor::pos());
  shell::ExecModal(form);
  return shell::PopupChoiceResult(parsed, form.Chosen(), current);
}

bool export_listview(QWidget* owner, QTreeWidget* list, int format) {
  if (list == nullptr) return false;
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromUtf8(format == 0 ? "CSV файл (*.csv)" : "текстовый файл (*.txt)"));
  // Added when the user types a name without an extension: "report" becomes "report.csv".
  dialog.setDefaultSuffix(format == 0 ? "csv" : "txt");
  if (shell::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string file = dialog.selectedFiles().front().toStdString();
  // WriteFileText turns LF into CR LF; the table text is built with LF here.
  std::string text = foundation::ListTableText(Captions(list), Rows(list), format);
  // A CR LF left in the text would reach the file as CR CR LF.
  text = foundation::CrLfToLf(text);
  if (!WriteFileText(file, text)) {
    ShowErrorMessage("Ошибка записи файла \"%s\" !", file.c_str());
    return false;
  }
  ShowInfoMessage("Отчет сохранен");
  return true;
}

void CopyListViewToClipboard(QTreeWidget* list) {
  if (list == nullptr) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(foundation::ListTableText(Captions(list), Rows(list), 1)));
}

void CopyListBoxToClipboard(QListWidget* list) {
  if (list == nullptr) return;
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  QGuiApplication::clipboard()->setText(QString::fromStdString(foundation::ListLinesText(items)));
}

void SelectListViewItem(QTreeWidget* list, int index) {
  if (list == nullptr || list->topLevelItemCount() == 0) return;
  // In a list of 5, index 9 selects item 4 and -1 selects item 0. The empty list had to be ruled
  // out above, since clamp needs an upper bound not below the lower one.
  QTreeWidgetItem* item = list->topLevelItem(std::clamp(index, 0, list->topLevelItemCount() - 1));
  list->setFocus();
  list->setCurrentItem(item);
  item->setSelected(true);
  list->scrollToItem(item);
}

// Asks for the state of the keyboard now; keyboardModifiers() would give the state as of the last
// event received.
bool IsCtrlKeyDown() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; }
