// The program's module of late widgets (ormix_late_widgets.so): what links
// QScintilla and Qt Print Support, opened by foundation/ui/late_widgets.cpp on
// the first program editor or print dialog. It holds no state of the program
// and calls none of its functions: everything it needs comes as arguments.

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "foundation/ui/late_widgets.h"

// C linkage keeps the entry names unmangled, so they can be looked up by plain name once the
// module is loaded; default visibility exports them even when the build hides symbols.
#define ORMIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// These three tests know ASCII only and ignore the locale. A byte of a multi-byte UTF-8 character
// fails each of them, so such text keeps the default style.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

// Changes only ASCII letters. The word lists and each word looked up both pass through here, which
// is what makes the comparison ignore case.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// The "FNV assembler" highlighting of ".src" texts. Tokens, tried in this
// order at each position: a comment from ';' to the line end, a label line
// ':' name, a hexadecimal number ending in 'h', a decimal number, and an
// identifier, which is a register or a reserved word when it is in one of
// the two lists (case ignored).
class FnvAssemblerLexer : public QsciLexerCustom {
 public:
  // The values are the style numbers handed to Scintilla, and kNames in description() is indexed
  // by them, so both must keep the same order. kStyleCount is the bound of the loops and tests,
  // not a style.
  enum Style { kDefault, kComment, kLabel, kNumber, kRegister, kReserved, kIdentifier, kStyleCount };

  FnvAssemblerLexer(QObject* parent, const foundation::ProgramWords& words) : QsciLexerCustom(parent) {
    for (const std::string& w : words.registers) registers_.insert(Upper(w));
    for (const std::string& w : words.reserved) reserved_.insert(Upper(w));
    QFont base(QStringLiteral("Courier New"), 10);
    base.setStyleHint(QFont::Monospace);
    setDefaultFont(base);
    // Every style gets the plain font first; the bold and italic fonts set further down replace it
    // for single styles, so this loop must stay ahead of them.
    for (int s = 0; s < kStyleCount; ++s) setFont(base, s);
    QFont bold = base;
    bold.setBold(true);
    QFont italic = base;
    italic.setItalic(true);
    setColor(QColor(0, 128, 128), kComment);
    setFont(italic, kLabel);
    setFont(bold, kNumber);
    setFont(bold, kRegister);
    setColor(Qt::blue, kRegister);
    setFont(bold, kReserved);
  }
  const char* language() const override { return "FNV assembler"; }
  QString description(int style) const override {
    static const char* const kNames[] = {"Default", "Comment", "Label", "Number", "Register", "Reserved", "Identifier"};
    return style >= 0 && style < kStyleCount ? QString::fromLatin1(kNames[style]) : QString();
  }

  // Style of every byte of the text.
  std::vector<int> StyleBytes(const QByteArray& text) const {
    // Bytes start as default and the branches below mark only tokens, so blanks and stray signs
    // need no branch of their own.
    std::vector<int> styles(static_cast<size_t>(text.size()), kDefault);
    int i = 0;
    const int n = static_cast<int>(text.size());
    auto line_end = [&](int from) {
      while (from < n && text[from] != '\r' && text[from] != '\n') ++from;
      return from;
    };
    auto mark = [&](int from, int to, int style) {
      for (int k = from; k < to; ++k) styles[static_cast<size_t>(k)] = style;
    };
    while (i < n) {
      const char c = text[i];
      if (c == ';') {
        // The comment ends before the line-end bytes, which keep the default style. No other token
        // takes in a line end either, so each line can be styled without its neighbours.
        const int end = line_end(i);
        mark(i, end, kComment);
        i = end;
        continue;
      }
      if (c == ':') {
        int j = i + 1;
        while (j < n && (IsWordByte(text[j]) || text[j] == ',' || text[j] == '%')) ++j;
        // A label needs at least one name byte and must reach the line end. ":loop" is marked
        // whole; in ":loop x" the colon stays default and "loop" is then read as a word.
        if (j > i + 1 && (j == n || text[j] == '\r' || text[j] == '\n')) {
          mark(i, j, kLabel);
          i = j;
          continue;
        }
      }
      // Tried before the decimal branch so that "10h" becomes one number of three bytes. Without
      // the closing 'h' nothing is marked and the same position goes on to the next tests: "25"
      // ends up as a decimal number.
      if (IsHexDigit(c)) {
        int j = i;
        while (j < n && IsHexDigit(text[j])) ++j;
        if (j < n && (text[j] == 'h' || text[j] == 'H')) {
          mark(i, j + 1, kNumber);
          i = j + 1;
          continue;
        }
      }
      if (IsDigitByte(c)) {
        int j = i;
        while (j < n && IsDigitByte(text[j])) ++j;
        mark(i, j, kNumber);
        i = j;
        continue;
      }
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
        int j = i;
        // Commas and comparison signs belong to the word after its first byte, so "AX,BX" is
        // looked up as one entry and not as two.
        while (j < n && (IsWordByte(text[j]) || text[j] == ',' || text[j] == '=' || text[j] == '<' ||
                         text[j] == '>' || text[j] == '!')) {
          ++j;
        }
        const std::string word = Upper(text.mid(i, j - i).toStdString());
        // A word that stands in both lists is styled as a register, since that list is asked
        // first.
        mark(i, j, registers_.count(word) ? kRegister : reserved_.count(word) ? kReserved : kIdentifier);
        i = j;
        continue;
      }
      ++i;
    }
    return styles;
  }

  // Restyles a byte range when the editor asks for it: moves the start back to its line's
  // beginning, works out a style for each byte with StyleBytes, then sends the styles as runs.
  // Without an attached editor it does nothing.
  void styleText(int start, int end) override {
    QsciScintilla* memo = editor();
    if (!memo) return;
    // Whole lines, so that a token is never cut at the range's start.
    const long line = memo->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    // The moved start replaces the argument, because the bytes fetched and the position given to
    // startStyling must agree; otherwise the styles would land shifted.
    start = static_cast<int>(memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    // bytes() hands back the range with its terminating zero byte.
    const QByteArray text = memo->bytes(start, end).left(std::max(end - start, 0));
    const std::vector<int> styles = StyleBytes(text);
    startStyling(start);
    // Each setStyling call continues where the previous one stopped, so default runs must be sent
    // too. "MOV ;x", with MOV reserved, gives runs of 3, 1 and 2 bytes.
    size_t k = 0;
    while (k < styles.size()) {
      size_t run = k;
      while (run < styles.size() && styles[run] == styles[k]) ++run;
      setStyling(static_cast<int>(run - k), styles[k]);
      k = run;
    }
  }

 private:
  // Both sets hold upper-case words only, as the lookup in StyleBytes passes an upper-case word.
  std::set<std::string> registers_;
  std::set<std::string> reserved_;
};

// Adapts the QScintilla editor to the program's own text-edit interface. Most methods hand
// straight over to the editor, so positions follow QScintilla's convention of lines and columns
// counted from zero.
class ScintillaProgramTextEdit : public QsciScintilla, public foundation::ProgramTextEdit {
 public:
  ScintillaProgramTextEdit(QWidget* parent, const foundation::ProgramWords& words) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(QsciScintilla::EolWindows);
    setTabWidth(4);
    // The editor is the lexer's parent, so Qt deletes the lexer together with it. The lexer copies
    // the words, and the caller's lists need not outlive this constructor.
    setLexer(new FnvAssemblerLexer(this, words));
  }

  QWidget* Widget() override { return this; }
  QString Text() const override { return text(); }
  QString LineText(int line) const override { return text(line); }
  void SetText(const QString& text) override { setText(text); }
  void Insert(const QString& text) override { insert(text); }
  void ReplaceSelection(const QString& text) override { replaceSelectedText(text); }
  void Clear() override { clear(); }
  bool Modified() const override { return isModified(); }
  void SetModified(bool modified) override { setModified(modified); }
  void Caret(int* line, int* column) const override { getCursorPosition(line, column); }
  void SetCaret(int line, int column) override { setCursorPosition(line, column); }
  void EnsureLineVisible(int line) override { ensureLineVisible(line); }
  bool OverwriteMode() const override { return overwriteMode(); }
  // The callbacks are tied to this widget and end with it. Connections add up: a second call
  // leaves the first callbacks in place beside the new ones. The lambdas drop the signals'
  // arguments, which the callbacks do not take.
  void OnChanges(std::function<void()> text_changed, std::function<void()> modified_changed,
                 std::function<void()> caret_moved) override {
    connect(this, &QsciScintilla::textChanged, this, std::move(text_changed));
    connect(this, &QsciScintilla::modificationChanged, this,
            [changed = std::move(modified_changed)](bool) { changed(); });
    connect(this, &QsciScintilla::cursorPositionChanged, this, [moved = std::move(caret_moved)](int, int) { moved(); });
  }
};

}  // namespace

// The words must not be null. With a parent given, the editor is its Qt child and is deleted with
// it, so the caller must not delete it again afterwards.
ORMIX_MODULE_ENTRY foundation::ProgramTextEdit* ormix_make_program_text_edit(QWidget* parent,
                                                                             const foundation::ProgramWords* words) {
  return new ScintillaProgramTextEdit(parent, *words);
}

// Prints nothing: the printer only collects the dialog's choices, which leave as text that
// SetPrintTarget can read back, such as "pdf:/tmp/a.pdf". The target is written only when the
// dialog is accepted and keeps its old value on a cancel.
ORMIX_MODULE_ENTRY bool ormix_ask_print_target(QWidget* parent, const QString* caption, QString* target,
                                               foundation::RunModalFunction run_modal) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(*caption);
  if (run_modal(&dialog) != QDialog::Accepted) return false;
  *target = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("pdf:") + printer.outputFileName()
                                                          : QStringLiteral("printer:") + printer.printerName();
  return true;
}

namespace {
// The printer of a target "pdf:<file>" or "printer:<name>"; false for any
// other text.
bool SetPrintTarget(QPrinter& printer, const QString* target) {
  // A bare "pdf:" is refused, as there would be no file to write. Setting the format explicitly
  // gives PDF output even for a file name without the .pdf ending.
  if (target->startsWith(QStringLiteral("pdf:")) && target->size() > 4) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target->mid(4));
    return true;
  }
  if (target->startsWith(QStringLiteral("printer:"))) {
    // A bare "printer:" is accepted and leaves the printer object on the default it was built
    // with.
    if (target->size() > 8) printer.setPrinterName(target->mid(8));
    return true;
  }
  return false;
}
}  // namespace

ORMIX_MODULE_ENTRY bool ormix_print_page(const QString* target, bool portrait,
                                         foundation::PrintPageDrawFunction draw, void* context) {
  if (target == nullptr || draw == nullptr) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!SetPrintTarget(printer, target)) return false;
  // The orientation must be set before the painter begins, as it then shapes the first page and
  // the size passed to the drawing function.
  printer.setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = painter.viewport();
  // The drawing function gets its context back untouched and the page size in the printer's own
  // high-resolution units, not in screen pixels.
  draw(context, &painter, page.width(), page.height());
  return painter.end();
}

ORMIX_MODULE_ENTRY bool ormix_print_widget(QWidget* widget, const QString* target) {
  // An empty widget is refused here, since its size is the base of the scaling below.
  if (widget == nullptr || widget->width() <= 0 || widget->height() <= 0) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!SetPrintTarget(printer, target)) return false;
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The picture keeps its proportions and fills the page's width or height.
  const QRect page = painter.viewport();
  // A widget of 800 by 600 on a page of 3000 by 2000 becomes 2666 by 2000, placed at the page's
  // top left corner.
  const QSize size = widget->size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  // The window is in widget coordinates and the viewport in page units, so the painter does the
  // scaling while render() draws at the widget's own size.
  painter.setWindow(widget->rect());
  widget->render(&painter);
  return painter.end();
}
