#pragma once
// The four pages of the panel configuration window without the window: what
// each page is (names, header, file forms), its row store with the change
// counter, the list texts of a row, the text form of a row, loading and
// saving a page's file, and the row edits (insert, delete, clear, paste).
// Texts of rows and files are in the Windows code page (1251); list texts
// are UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "panels/uvl_exchange.h"
#include "services/file_backup.h"

namespace panels {

struct UvlPageInfo {
  const char* name;      // in questions
  const char* genitive;  // in status texts
  const char* header;    // the clipboard's first line
  const char* extension;
  const char* filter;    // "description|pattern|description|pattern"
  bool writable;
  bool sortable;
  int file_record_size;
  std::vector<const char*> columns;  // the list's columns, "№" first
};
const UvlPageInfo& PageInfo(UvlPage page);

class UvlPageStore {
 public:
  explicit UvlPageStore(UvlPage page);

  UvlPage page() const { return page_; }
  int rows() const { return RowCount(page_); }
  // The RowSize bytes of a row.
  std::span<const uint8_t> Row(int row) const {
    return std::span<const uint8_t>(bytes_).subspan(Offset(row), static_cast<size_t>(RowSize(page_)));
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The one way raw bytes enter a row; each call is a change. Of more than
  // RowSize bytes the first are taken; fewer leave zeros after them.
  void SetRow(int row, std::span<const uint8_t> bytes);
  void ClearRow(int row);
  int changes = 0;

  bool Used(int row) const;
  // The list texts after "№" (UTF-8); an unused row has none. `messages`
  // gives the texts of message numbers (may be this store).
  std::vector<std::string> Columns(int row, const UvlPageStore& messages) const;
  // The row's text line (1251, no line end).
  std::string FormatLine(int row) const;
  // Parses a text line into row `row`; the journal keeps only its texts.
  // True when the line gave a used row.
  bool ParseLine(const std::string& line, int row, bool set_unused);

  // Files: the binary form (or, for the messages, their 866 lines), or with
  // `text` the text form. Load is false when the file cannot be read, a
  // line of the fire or guard text form is damaged or a journal line's
  // sensor address is not blank or a whole number of 0...255 (the reason,
  // naming the file and the line, in `error`); the rows are then unchanged. Save
  // goes through the safe save (roll-back copy, temporary file, rename); a
  // failed save leaves the file as it was and gives the reason.
  bool Load(const std::string& path, bool text, std::string* error = nullptr);
  services::FileSave Save(const std::string& path, bool text) const;
  std::string FileBytes(bool text) const;

  // Sorts rows first..last by a sort key (uvl_dialog_values.h): one change.
  bool Sort(int first, int last, const std::string& key);
  void InsertRow(int row);
  void DeleteRow(int row);
  // The header line and the lines of `rows`, CR LF each (1251).
  std::string Copy(const std::vector<int>& rows) const;
  // Pastes the used lines of `text` from row `first` on; the number set.
  int Paste(const std::string& text, int first);

 private:
  size_t Offset(int row) const { return static_cast<size_t>(row) * static_cast<size_t>(RowSize(page_)); }
  UvlPage page_;
  std::vector<uint8_t> bytes_;
  std::vector<UvlJournalEntry> journal_texts_;  // journal rows read from text
  std::vector<bool> journal_from_text_;
};

// The text of message `number`: line 1, a blank and line 2 (UTF-8), or
// "[number]" when line 1 is empty.
std::string MessageText(const UvlPageStore& messages, int number);

}  // namespace panels
