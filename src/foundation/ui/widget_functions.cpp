/*
 * Helpers that adjust existing widgets or build dialog buttons, plus text and font name
 * conversions for them. Colour changes go through a copy of the widget's own palette, so its other
 * roles stay as they were. The hover effect relies on an event filter owned by its button, and
 * OkCancelRow builds on OkCancelButtons by connecting the default button.
 */
#include "foundation/ui/widget_functions.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include "foundation/text_file_functions.h"

namespace {

// Face names of the original font lookup held at most 31 characters.
constexpr qsizetype kFaceNameLength = 31;

}  // namespace

void MarkInvalidInput(QWidget* control, const QString& message) {
  if (control == nullptr) return;
  auto* edit = qobject_cast<QLineEdit*>(control);
  // Set before the edit box test returns, so that other controls get the message too.
  control->setToolTip(message);
  if (edit == nullptr) return;
  QPalette palette = edit->palette();
  if (message.isEmpty()) {
    palette.setColor(QPalette::Base, QApplication::palette(edit).color(QPalette::Base));
  } else {
    // The constant keeps red in its low byte: 0xCCCCFF gives red 0xFF, green 0xCC, blue 0xCC.
    palette.setColor(QPalette::Base, QColor(kInvalidInputColor & 0xFF, (kInvalidInputColor >> 8) & 0xFF,
                                            (kInvalidInputColor >> 16) & 0xFF));
  }
  edit->setPalette(palette);
}

void MarkInvalidInput(QWidget* control, const std::string& message) {
  MarkInvalidInput(control, QString::fromStdString(message));
}

// Both sides are cut to 31 characters, so names that differ only after that count as equal. An
// empty name is never found, even if the list holds an empty entry.
bool foundation::FontFamilyListHas(const QStringList& families, const QString& family) {
  const QString wanted = family.left(kFaceNameLength);
  if (wanted.isEmpty()) return false;
  for (const QString& name : families) {
    if (name.left(kFaceNameLength).compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool FontExists(const QString& family) { return foundation::FontFamilyListHas(QFontDatabase::families(), family); }

std::string foundation::WidgetTextToCrLf(const QString& text) {
  const std::string utf8 = text.toStdString();
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A CR goes in only where the LF lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc". The test for i
    // == 0 keeps a leading LF from reading before the string.
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) out.push_back('\r');
    out.push_back(utf8[i]);
  }
  return out;
}

QString foundation::CrLfToWidgetText(std::string_view text) {
  return QString::fromStdString(foundation::CrLfToLf(text));
}

// The returned row has no parent yet: the caller adds it to the dialog's layout and connects `ok`,
// which is left unconnected here.
QHBoxLayout* foundation::OkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const char* ok_text,
                                         const char* cancel_text) {
  ok = new QPushButton(QString::fromUtf8(ok_text), dialog);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  cancel = new QPushButton(QString::fromUtf8(cancel_text), dialog);
  cancel->setObjectName("CancelButton");
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

QHBoxLayout* foundation::OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const char* cancel_text) {
  QHBoxLayout* row = OkCancelButtons(dialog, ok, cancel, "О&К", cancel_text);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return row;
}

namespace {

// Switches the button's text colour as the pointer enters and leaves it.
class HoverTextFilter : public QObject {
 public:
  using QObject::QObject;
  // Passing the event on to the base class leaves it unconsumed, so the button still does its own
  // hover handling. The cast requires that this filter is installed on push buttons only.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
      SetTextColour(static_cast<QPushButton*>(watched), event->type() == QEvent::Enter ? Qt::black : Qt::white);
    return QObject::eventFilter(watched, event);
  }
  static void SetTextColour(QPushButton* button, const QColor& colour) {
    QPalette palette = button->palette();
    // Skips a palette change, and the repaint it brings, when the colour is already right.
    if (palette.color(QPalette::ButtonText) == colour) return;
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
  }
};

}  // namespace

void foundation::HoverTextColours(QPushButton* button) {
  HoverTextFilter::SetTextColour(button, Qt::white);
  // The button is the filter's parent, so the filter is freed along with it.
  button->installEventFilter(new HoverTextFilter(button));
}

// Changing the flags hides a visible widget, which is why this belongs before the window is shown.
void foundation::ShowOnTaskbar(QWidget* window) {
  // Qt::Dialog holds the bit of Qt::Window: setting that bit alone leaves a
  // dialog a dialog. The type is replaced whole.
  window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
}

void foundation::KeepEditTextWhole(QLineEdit* edit) {
  if (edit == nullptr) return;
  // Applies the style first, since it can change the font that the widths below are measured with.
  edit->ensurePolished();
  const QFontMetrics fm(edit->font());
  // The size hint is the room of 17 "x" with the box's frame and margins
  // around it; the text takes the place of the "x", with the cursor after
  // it.
  const int frame = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
  // If the hint is 150 and "x" is 7 wide, the frame is 150 - 119 = 31; a text 200 wide then needs
  // 31 + 200 + 2 = 233 pixels.
  const int need = frame + fm.horizontalAdvance(edit->displayText()) + 2;
  // Both limits can only grow here, so a wider minimum set earlier stays, and the maximum does not
  // end up below the needed width.
  if (edit->minimumWidth() < need) edit->setMinimumWidth(need);
  if (edit->maximumWidth() < need) edit->setMaximumWidth(need);
}
