#pragma once
// Widgets whose outside libraries the first window does not need come from
// the program's module of late widgets (ormix_late_widgets.so, beside the
// program), opened on the first use: the highlighting editor of control
// programs (QScintilla), the system print dialog and the printing of a
// widget's picture (Qt Print Support). The
// rest of the program includes neither library's headers and so starts
// without loading them. The module implements the interface below and
// exports the functions named in kLateWidgetsEntries.

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QPainter;
class QWidget;

namespace foundation {

// The highlighting editor of a control-program text (".src", CR LF lines).
// The object is its widget: deleting the widget (or its owner) deletes it.
class ProgramTextEdit {
 public:
  virtual ~ProgramTextEdit() = default;

  virtual QWidget* Widget() = 0;
  virtual QString Text() const = 0;
  // The text of line `line` (0-based) with its line end.
  virtual QString LineText(int line) const = 0;
  virtual void SetText(const QString& text) = 0;
  // Inserts at the caret, which stays before the text.
  virtual void Insert(const QString& text) = 0;
  virtual void ReplaceSelection(const QString& text) = 0;
  virtual void Clear() = 0;
  virtual bool Modified() const = 0;
  virtual void SetModified(bool modified) = 0;
  virtual void Caret(int* line, int* column) const = 0;
  virtual void SetCaret(int line, int column) = 0;
  virtual void EnsureLineVisible(int line) = 0;
  // True in overwrite mode (Insert switches it).
  virtual bool OverwriteMode() const = 0;
  // Called after each change of the text, of its modified flag and of the
  // caret's place.
  virtual void OnChanges(std::function<void()> text_changed, std::function<void()> modified_changed,
                         std::function<void()> caret_moved) = 0;
};

// The words the editor shows as registers and as reserved words (case ignored).
struct ProgramWords {
  std::vector<std::string> registers;
  std::vector<std::string> reserved;
};

// Signatures of the module's functions (C linkage, looked up by name).
using MakeProgramTextEditFunction = ProgramTextEdit* (*)(QWidget* parent, const ProgramWords* words);
// The print dialog, run through `run_modal` (the program's modal seam: the
// module has no seam of its own); true when the user chose a target, which
// `target` then names as "pdf:<file>" or "printer:<name>".
using RunModalFunction = int (*)(QDialog* dialog);
using AskPrintTargetFunction = bool (*)(QWidget* parent, const QString* caption, QString* target,
                                        RunModalFunction run_modal);

// Prints the widget's picture on one landscape page, keeping its proportions,
// to `target` ("pdf:<file>" or "printer:<name>"); false when the target is
// neither or the printer cannot be started.
using PrintWidgetFunction = bool (*)(QWidget* widget, const QString* target);

// Prints one page drawn by `draw` (painter, page width and height in the
// printer's pixels), portrait or landscape, to `target` as above; false when
// the target is neither or the printer cannot be started.
using PrintPageDrawFunction = void (*)(void* context, QPainter* painter, int width, int height);
using PrintPageFunction = bool (*)(const QString* target, bool portrait, PrintPageDrawFunction draw, void* context);

inline constexpr const char* kMakeProgramTextEditEntry = "ormix_make_program_text_edit";
inline constexpr const char* kAskPrintTargetEntry = "ormix_ask_print_target";
inline constexpr const char* kPrintWidgetEntry = "ormix_print_widget";
inline constexpr const char* kPrintPageEntry = "ormix_print_page";
inline constexpr const char* kLateWidgetsModule = "ormix_late_widgets.so";

// Opens the module on the first call; true when it and all its functions are there.
bool LateWidgetsAvailable();
// Why the module could not be opened ("" when it could).
std::string LateWidgetsLoadError();

// A new editor owned by `parent`: the module's, or without the module a
// plain one (no highlighting) from MakePlainProgramTextEdit.
ProgramTextEdit* MakeProgramTextEdit(QWidget* parent, const ProgramWords& words);
// The plain editor of a program text (QPlainTextEdit), for when the module
// is missing: the same text, lines, caret and changes, without colours.
ProgramTextEdit* MakePlainProgramTextEdit(QWidget* parent);
// The print dialog; false when it was cancelled or the module cannot be opened.
bool AskPrintTarget(QWidget* parent, const QString& caption, QString* target);
// The widget's picture printed as PrintWidgetFunction says; false also when
// the module cannot be opened.
bool PrintWidget(QWidget* widget, const std::string& target);
// One page drawn by `draw` printed as PrintPageFunction says; false also
// when the module cannot be opened.
bool PrintPage(const std::string& target, bool portrait, const std::function<void(QPainter&, int, int)>& draw);

}  // namespace foundation
