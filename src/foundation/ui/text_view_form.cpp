/*
 * Loads the tail of a text file into a read-only memo and shows it in a window that deletes itself
 * on closing. The constructor calls ReadTextTail, which cuts the bytes at a line start where it
 * can, blanks NULs and converts to UTF-8, through FromCp866 for DOS text. Stored placement is
 * loaded at the end of construction and saved in the destructor.
 */
#include "foundation/ui/text_view_form.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <iconv.h>

#include <algorithm>
#include <cstdio>

#include "foundation/ini_file_bytes.h"
#include "foundation/ui/window_params.h"

namespace {

std::string FromCp866(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  // A CP866 byte takes at most three bytes in UTF-8 (box-drawing characters do), so the buffer
  // holds the whole result.
  std::string out(bytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* dst = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    // On failure iconv has already moved the pointers up to the offending byte, so one '?'
    // replaces that byte and the loop resumes after it.
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) {
      if (out_left == 0) break;
      *dst++ = '?';  // a byte the code page does not map
      --out_left;
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

bool foundation::ReadTextTail(const std::string& file_name, bool oem, std::string& text, size_t limit) {
  text.clear();
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) return false;
  std::string bytes;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0;
  long start = 0;
  if (ok && static_cast<size_t>(size) > limit) {
    // With 250000 bytes and a limit of 100000, reading starts at 150000; a line feed at 150039
    // moves the start to 150040. With none in 100 bytes, the text begins mid-line at 150100.
    start = size - static_cast<long>(limit);
    ok = std::fseek(file, start, SEEK_SET) == 0;
    for (int skipped = 0; ok && skipped < 100; ++skipped) {
      const int c = std::fgetc(file);
      if (c == EOF) break;
      ++start;
      if (c == '\n') break;
    }
  }
  if (ok) ok = std::fseek(file, start, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size - start));
    // The second resize drops the unread rest if the file shrank after it was measured.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  }
  std::fclose(file);
  if (!ok) return false;
  std::replace(bytes.begin(), bytes.end(), '\0', ' ');
  if (oem) {
    text = FromCp866(bytes);
  } else if (const initext::TextConverter convert = initext::FileTextConverter(bytes)) {
    text = convert(bytes);
  } else {
    text = std::move(bytes);
  }
  return true;
}

TTextViewForm::TTextViewForm(QWidget* owner, const std::string& title, const std::string& file_name, bool oem)
    : QWidget(owner, Qt::Window) {
  setObjectName("TextViewForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setWindowTitle(QString::fromStdString(title + "  [" + file_name + "]"));
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The memo receives the key presses while it has the focus, so Escape is caught there before it
  // handles the key.
  Memo->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo);
  resize(640, 480);
  std::string text;
  if (foundation::ReadTextTail(file_name, oem, text)) {
    Memo->setPlainText(QString::fromStdString(text));
    Memo->moveCursor(QTextCursor::End);
    Memo->ensureCursorVisible();
  }
  // Comes after resize, so that 640 x 480 serves only as the default size.
  LoadFormParams(this);
}

TTextViewForm::~TTextViewForm() { SaveFormParams(this); }

bool TTextViewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
