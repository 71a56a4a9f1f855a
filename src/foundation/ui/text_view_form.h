#pragma once
// The read-only viewer of long text files (logs and journals): the last
// 100000 bytes of the file from a line start, NULs shown as blanks, the view
// at the end. Non-modal; it frees itself when closed and keeps its placement.

#include <QWidget>

#include <cstddef>
#include <string>

class QPlainTextEdit;

class TTextViewForm final : public QWidget {
  Q_OBJECT
 public:
  // Caption: title + "  [" + file name + "]". `oem`: the file is in the DOS
  // Cyrillic code page (866). Any failure leaves the memo empty.
  TTextViewForm(QWidget* owner, const std::string& title, const std::string& file_name, bool oem);
  ~TTextViewForm() override;
  QPlainTextEdit* Memo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace foundation {

// The most bytes the text viewer shows.
constexpr size_t kTextViewLimit = 100000;

// The file's text as the viewer shows it: a file longer than `limit` from
// size - limit, past the first line feed within 100 bytes; NULs as blanks;
// converted to UTF-8 (from 866 with `oem`, else from 1251 unless the text is
// UTF-8). False when the file cannot be read (other writers are allowed).
bool ReadTextTail(const std::string& file_name, bool oem, std::string& text, size_t limit = kTextViewLimit);

}  // namespace foundation
