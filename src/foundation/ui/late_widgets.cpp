/*
 * Routes each call for an editor or for printing to the late module and decides what happens when
 * it cannot be opened. Library() owns the module handle, and its callback fills the table of
 * function pointers kept by Functions(). A pointer in that table may be called only after
 * LateWidgetsAvailable() has returned true, which is why each wrapper asks first. Without the
 * module the editor falls back to a plain text widget, while the print calls return false.
 */
#include "foundation/ui/late_widgets.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "platform/late_library.h"

namespace foundation {
namespace {

struct LateWidgetsApi {
  MakeProgramTextEditFunction make_program_text_edit = nullptr;
  AskPrintTargetFunction ask_print_target = nullptr;
  PrintWidgetFunction print_widget = nullptr;
  PrintPageFunction print_page = nullptr;
};

LateWidgetsApi& Functions() {
  static LateWidgetsApi api;
  return api;
}

// Beside the program (build folder and install alike); test programs, which
// run from folders of their own, find it where the build puts it.
sys::LateLibrary& Library() {
  // A static local, so nothing is constructed until the first caller asks. The chained && stops at
  // the first entry that fails to bind and leaves the later pointers null, so a partly filled
  // table is possible and a failed load must keep callers away from it.
  static sys::LateLibrary library(sys::ProgramModuleFiles(kLateWidgetsModule, ORMIX_LATE_MODULE_FOLDER),
                                  [](sys::LateLibrary& l) {
                                    LateWidgetsApi& api = Functions();
                                    return l.Bind(kMakeProgramTextEditEntry, api.make_program_text_edit) &&
                                           l.Bind(kAskPrintTargetEntry, api.ask_print_target) &&
                                           l.Bind(kPrintWidgetEntry, api.print_widget) &&
                                           l.Bind(kPrintPageEntry, api.print_page);
                                  });
  return library;
}

// Lines of the text end in CR LF, as the module's editor keeps them; the
// document itself holds bare lines.
class PlainProgramTextEdit : public QPlainTextEdit, public ProgramTextEdit {
 public:
  explicit PlainProgramTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QFont font(QStringLiteral("Courier New"), 10);
    // The hint makes Qt choose another fixed-width font where Courier New is not installed, so
    // columns still line up.
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
  }

  QWidget* Widget() override { return this; }
  QString Text() const override { return ToFile(toPlainText()); }
  QString LineText(int line) const override {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return QString();
    return block.next().isValid() ? block.text() + QStringLiteral("\r\n") : block.text();
  }
  void SetText(const QString& text) override { setPlainText(FromFile(text)); }
  // insertText moves the cursor behind the new text, so the old position is put back: with nothing
  // selected, three characters inserted at position 5 leave the caret at 5, not 8.
  void Insert(const QString& text) override {
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    cursor.insertText(FromFile(text));
    cursor.setPosition(at);
    setTextCursor(cursor);
  }
  // Unlike Insert, the caret ends up behind the new text. With no selection this is a plain
  // insertion at the caret.
  void ReplaceSelection(const QString& text) override {
    QTextCursor cursor = textCursor();
    cursor.insertText(FromFile(text));
    setTextCursor(cursor);
  }
  void Clear() override { clear(); }
  bool Modified() const override { return document()->isModified(); }
  void SetModified(bool modified) override { document()->setModified(modified); }
  void Caret(int* line, int* column) const override {
    const QTextCursor cursor = textCursor();
    *line = cursor.blockNumber();
    *column = cursor.positionInBlock();
  }
  void SetCaret(int line, int column) override {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    // A block's length counts its paragraph separator, so length minus one is the end of the
    // visible text: for "abc" the length is 4 and column 10 becomes 3.
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    setTextCursor(cursor);
  }
  // Scrolls to the caret whatever line is passed, so SetCaret has to come first for that line to
  // show.
  void EnsureLineVisible(int) override { ensureCursorVisible(); }
  bool OverwriteMode() const override { return overwriteMode(); }
  // Each call adds connections to the earlier ones instead of replacing them. All three functions
  // must be callable, since none is tested for being empty before it is invoked.
  void OnChanges(std::function<void()> text_changed, std::function<void()> modified_changed,
                 std::function<void()> caret_moved) override {
    connect(this, &QPlainTextEdit::textChanged, this, std::move(text_changed));
    connect(document(), &QTextDocument::modificationChanged, this,
            [changed = std::move(modified_changed)](bool) { changed(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, std::move(caret_moved));
  }

 private:
  static QString FromFile(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
  // Expects bare "\n" ends, as toPlainText gives them; text that already had "\r\n" would come out
  // with a doubled "\r".
  static QString ToFile(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }
};

}  // namespace

bool LateWidgetsAvailable() { return Library().Load(); }

std::string LateWidgetsLoadError() { return Library().Error(); }

ProgramTextEdit* MakeProgramTextEdit(QWidget* parent, const ProgramWords& words) {
  if (LateWidgetsAvailable()) return Functions().make_program_text_edit(parent, &words);
  WriteLog("Редактор программ без подсветки: %s", LateWidgetsLoadError().c_str());
  return MakePlainProgramTextEdit(parent);
}

ProgramTextEdit* MakePlainProgramTextEdit(QWidget* parent) { return new PlainProgramTextEdit(parent); }

bool AskPrintTarget(QWidget* parent, const QString& caption, QString* target) {
  if (!LateWidgetsAvailable()) return false;
  // A lambda without captures converts to the plain function pointer the module takes. Through it
  // the module's dialog reaches ExecModal, so a runner set by SetModalRunner applies to it too.
  return Functions().ask_print_target(parent, &caption, target, [](QDialog* dialog) { return ExecModal(*dialog); });
}

bool PrintWidget(QWidget* widget, const std::string& target) {
  if (!LateWidgetsAvailable()) {
    WriteLog("Печать недоступна: %s", LateWidgetsLoadError().c_str());
    return false;
  }
  const QString text = QString::fromStdString(target);
  return Functions().print_widget(widget, &text);
}

bool PrintPage(const std::string& target, bool portrait, const std::function<void(QPainter&, int, int)>& draw) {
  if (!LateWidgetsAvailable()) {
    WriteLog("Печать недоступна: %s", LateWidgetsLoadError().c_str());
    return false;
  }
  // The module takes a pointer to a QString, so the converted text is kept in a local that lives
  // until the call returns.
  const QString text = QString::fromStdString(target);
  // A std::function cannot cross as a C function pointer, so its address travels as the context
  // and this lambda casts it back. The const_cast only fits the void* parameter, as the lambda
  // restores the const. The address is valid only while PrintPage runs.
  const auto call = [](void* context, QPainter* painter, int width, int height) {
    (*static_cast<const std::function<void(QPainter&, int, int)>*>(context))(*painter, width, height);
  };
  return Functions().print_page(&text, portrait, call,
                                const_cast<void*>(static_cast<const void*>(&draw)));
}

}  // namespace foundation
