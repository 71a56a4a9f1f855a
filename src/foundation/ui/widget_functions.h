#pragma once
// Helpers of the text utilities that need widgets or the font database.

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Light red (red 0xFF, green and blue 0xCC) of an edit box holding bad input.
inline constexpr unsigned kInvalidInputColor = 0xCCCCFF;  // 0x00BBGGRR

// With an empty message: empties the control's tool tip and gives an edit box
// the system's edit background back. Otherwise: the tool tip becomes the
// message and an edit box turns light red. Only edit boxes (QLineEdit and
// classes derived from it) change colour; the tool tip is set for any control.
void MarkInvalidInput(QWidget* control, const QString& message);
void MarkInvalidInput(QWidget* control, const std::string& message);

// True when an installed font family of that name exists. Only the first 31
// characters of the name count and case does not matter, as with the face
// names of the original font lookup.
bool FontExists(const QString& family);
namespace foundation {

// The same check against a given list of family names.
bool FontFamilyListHas(const QStringList& families, const QString& family);

// Multi-line texts are kept as the files hold them, with CR LF line ends;
// Qt's text widgets end their lines with LF. A text taken from a widget gets
// CR LF for every LF (a CR LF pair stays one line end); a text put into a
// widget gets LF for every CR LF pair (a lone CR or LF stays as it is).
std::string WidgetTextToCrLf(const QString& text);
QString CrLfToWidgetText(std::string_view text);

// The buttons row of a small dialog, at the right: the default button
// `ok_text` ("OKButton"; the caller decides what it does) and the button
// `cancel_text` ("CancelButton", rejecting the dialog).
QHBoxLayout* OkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const char* ok_text,
                             const char* cancel_text);
// The same with "О&К" accepting the dialog.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const char* cancel_text);

// A button on a dark gradient panel: white text that turns black while the
// pointer is over the button.
void HoverTextColours(QPushButton* button);

// Keeps an edit box at least as wide as its present text needs, so that a
// layout that squeezes the window to its least width never scrolls part of
// the text out of view; a maximum width set below that grows with it. Call
// it once the box holds the text it opens with (its default or the stored
// one).
void KeepEditTextWhole(QLineEdit* edit);

// Makes `window` a window of its own, with its own taskbar button: its type
// becomes a plain window (a dialog's type would keep it off the taskbar,
// tied to its owner), its other flags stay. Call it before the window is
// shown.
void ShowOnTaskbar(QWidget* window);

}  // namespace foundation
