/*
 * Small helpers shared by the site editors: number entry in fields and table cells, buttons, a
 * status line that follows the main window, and opening a file in a text editor. Number checks
 * rest on ReadFieldInteger, with FieldRangeMessage supplying the text for a refused value.
 */
#include "editors/ui/site_editor_widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "editors/editor_site_access.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/widget_functions.h"
#include "platform/process.h"

editors::DigitCellDelegate::DigitCellDelegate(std::set<int> digit_columns, QObject* parent)
    : QStyledItemDelegate(parent), digit_columns_(std::move(digit_columns)) {}

QWidget* editors::DigitCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
  // The base class chooses the editor widget from the cell's data, so only a line edit in one of
  // the listed columns gets the validator. It admits digits or nothing, but sets no upper limit:
  // 300 can be typed, and the range is left to checks such as CellByte.
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor); line && digit_columns_.count(index.column())) {
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), line));
  }
  return editor;
}

std::optional<int64_t> editors::LiveFieldNumber(QLineEdit* edit, int64_t min, int64_t max) {
  return LiveFieldNumber(edit, edit->text().toStdString(), min, max);
}

std::optional<int64_t> editors::LiveFieldNumber(QLineEdit* edit, const std::string& text, int64_t min, int64_t max) {
  static constexpr char kKeptHint[] = "fieldHint";
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  // The field's own tooltip is stored once, before the first overwrite. Storing it on each call
  // would save the error text as the hint after a second wrong entry.
  if (!edit->property(kKeptHint).isValid()) edit->setProperty(kKeptHint, edit->toolTip());
  if (value) {
    // Clears the field's whole style sheet, so a field checked this way cannot carry a style of
    // its own.
    edit->setStyleSheet(QString());
    edit->setToolTip(edit->property(kKeptHint).toString());
  } else {
    edit->setStyleSheet(QStringLiteral("background-color: rgb(255, 198, 198);"));
    edit->setToolTip(QString::fromStdString(
        foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max))));
  }
  return value;
}

void editors::FollowMainStatus(QWidget* window, QStatusBar* status_bar) {
  auto* timer = new QTimer(window);
  timer->setObjectName(QStringLiteral("StatusTimer"));
  timer->setInterval(1000);
  // The status bar is the connection's context object, so the lambda stops being called once the
  // bar is destroyed. The first text appears after one second.
  QObject::connect(timer, &QTimer::timeout, status_bar, [status_bar] {
    const QString text = QString::fromStdString(MainStatusText());
    if (status_bar->currentMessage() != text) status_bar->showMessage(text);
  });
  timer->start();
}

bool editors::OpenInTextEditor(const std::string& path) {
  if (sys::OpenDocument(path).accepted) return true;
  ShowErrorMessage("%s", "Ошибка запуска Notepad !");
  return false;
}

// Three outcomes: "12" gives 12, text without digits counts as 0, and a number outside the range,
// such as "300", gives no value so the caller can refuse it.
std::optional<uint8_t> editors::CellByte(const QString& text) {
  const std::string typed = text.toStdString();
  if (const std::optional<int64_t> value = foundation::ReadFieldInteger(typed, 0, 255))
    return static_cast<uint8_t>(*value);
  if (!foundation::ParseTypedNumber(typed, foundation::NumberRules{}).digits) return uint8_t{0};
  return std::nullopt;
}

// The limits must match those in CellByte, or the message would name a different range from the
// one enforced.
std::string editors::CellByteRefusal(const QString& text) {
  return foundation::FieldRangeMessage(text.toStdString(), 0, 255);
}

// Captions and hints are UTF-8, while the object name is Latin-1. A null hint leaves the button
// without a tooltip.
QPushButton* editors::NewButton(const char* name, const char* caption, const char* hint, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  if (hint) button->setToolTip(QString::fromUtf8(hint));
  return button;
}

// Both ok and cancel are dereferenced, so neither may be null.
void editors::AddOkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton** ok, QPushButton** cancel) {
  layout->addLayout(foundation::OkCancelButtons(dialog, *ok, *cancel, "О&К", "О&тменить"));
}
