/*
 * Keeps one page of panel rows as bytes and carries them to and from list columns, files and
 * clipboard text. Loading, pasting, inserting and deleting write bytes through SetRow, which
 * counts the change and marks the row as one to decode from its bytes. A journal line read from
 * text is different: ParseLine keeps its fields beside the bytes and sets the mark that Used,
 * Columns and FormatLine look at first. Sort works on the buffer directly and counts its own
 * change. Fire and guard columns take their message text from a second store, which the caller
 * passes in.
 */
#include "panels/uvl_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>

#include "foundation/byte_reader.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "panels/uvl_dialog_values.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/panel_tables.h"

namespace panels {

// The entries stand in the order of UvlPage, whose value is the index. The number before the
// column titles is the size of a row's record in a binary file, which is not RowSize: a fire row
// has 7 bytes and its record 8, a journal row 9 and its record 16.
const UvlPageInfo& PageInfo(UvlPage page) {
  static const UvlPageInfo kPages[] = {
      {"список пожарных датчиков", "списка пожарных датчиков",
       "Тип Датчик Тепловая Маска Тмакс dT/dt Фрагмент Пикет Г Сообщение", "01",
       "Файлы пожарного пульта (*.01)|*.01|Текстовые файлы пожарного пульта (*.01t)|*.01t", true, true, 8,
       {"№", "Тип", "Датчик", "Тепловая маска", "Т макс", "dT/dt", "Фрагмент", "Пикет", "Сообщение"}},
      {"список охранных датчиков", "списка охранных датчиков",
       "Тип Датчик Направление Контакты Фрагмент Пикет Г Сообщение", "02",
       "Файлы охранного пульта (*.02)|*.02|Текстовые файлы охранного пульта (*.02t)|*.02t", true, true, 8,
       {"№", "Тип", "Датчик", "Направление", "Контакты", "Фрагмент", "Пикет", "Сообщение"}},
      {"текстовые описания", "текстовых описаний", "Cтрока описания", "msg",
       "Файлы описания датчиков (*.msg)|*.msg|Текстовые файлы описания датчиков (*.msgt)|*.msgt", true, false, 32,
       {"№", "Строка описания 1", "Строка описания 2"}},
      {"журнал сообщений", "журнала сообщений", "Дата  Время     Событие                             Датчик Параметры",
       "binlog", "Файлы журнала УВЛ(*.binlog)|*.binlog|Текстовые файлы журнала УВЛ (*.txt)|*.txt", false, false, 16,
       {"№", "Дата", "Время", "Событие", "Датчик", "Параметры"}},
  };
  return kPages[static_cast<int>(page)];
}

namespace {

// The seven record bytes of a fire or guard row; those it lacks read as 0.
template <typename Record>
Record RecordOf(std::span<const uint8_t> row) {
  Record r{};
  wire::ByteReader(row).Read(std::span<uint8_t>(r.bytes, std::min(row.size(), sizeof r.bytes)));
  return r;
}

SUvlFireRecord FireOf(std::span<const uint8_t> row) { return RecordOf<SUvlFireRecord>(row); }
SUvlGuardRecord GuardOf(std::span<const uint8_t> row) { return RecordOf<SUvlGuardRecord>(row); }

std::string Binary(int value) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit) out += (value & (1 << bit)) ? '1' : '0';
  return out;
}

std::string Picket(int picket, bool g) { return std::to_string(picket) + (g ? " Г" : ""); }

// The site formatters end their lines for a file; cutting at the first CR or LF lets callers here
// add their own line end.
std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string Cut(std::string text, size_t size) {
  if (text.size() > size) text.resize(size);
  return text;
}

// The file's lines one a row from the first, each cut to 255 characters
// (with its '\r' if it had one), at most `rows` of them, handed to `take`
// until it says stop. Gives the number of lines taken, -1 when stopped.
template <class Take>
int EachFileLine(const std::string& data, int rows, Take take) {
  // A last line without '\n' still counts, while a '\n' at the very end starts no further line:
  // "a\nb" and "a\nb\n" both give 2, and empty data gives 0.
  int row = 0;
  size_t at = 0;
  while (at < data.size() && row < rows) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    if (!take(row, Cut(data.substr(at, end - at), 255))) return -1;
    ++row;
    at = end + 1;
  }
  return row;
}

// A journal text line: date, time, the 35-character event field, the
// 6-character address field and the parameter text.
const std::regex& JournalLine() {
  // The groups are 1 day, 2 month, 3 hours, 4 minutes, 5 seconds, 6 event, 7 address and 8
  // parameters. "." matches one byte, so the line must be in 1251: in UTF-8 a Cyrillic event would
  // fill more than 35. The static object is compiled once, on first use.
  static const std::regex kLine("([0-9]{2}):([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})  (.{35}) ([ 0-9]{6}) (.*)");
  return kLine;
}

// The address field of a journal line: blank (no sensor) or one whole
// number of a sensor address byte; "1 2" or 300 is none.
std::optional<int64_t> JournalAddress(const std::string& field) {
  if (field.find_first_not_of(' ') == std::string::npos) return 0;
  return foundation::ReadFieldInteger(field, 0, 255);
}

// The date and time of a journal line into `e`: day 1...31, month 1...12,
// hours 0...23, minutes and seconds 0...59. The date 00:00 is that of an
// unused record (all its bytes 0), which the form writes for every empty
// row. False for any other date or time: it is none the panel keeps.
bool JournalTime(const std::smatch& m, UvlJournalEntry* e) {
  const std::optional<int64_t> day = foundation::ReadFieldInteger(m[1].str(), 0, 31);
  const std::optional<int64_t> month = foundation::ReadFieldInteger(m[2].str(), 0, 12);
  const std::optional<int64_t> hours = foundation::ReadFieldInteger(m[3].str(), 0, 23);
  const std::optional<int64_t> minutes = foundation::ReadFieldInteger(m[4].str(), 0, 59);
  const std::optional<int64_t> seconds = foundation::ReadFieldInteger(m[5].str(), 0, 59);
  if (!day || !month || !hours || !minutes || !seconds) return false;
  // Day and month must be zero together: 00:00 passes as the unused record, 00:05 and 05:00 do
  // not. Nothing has been stored in `e` before this point, so a refused line leaves it as it was.
  if ((*day == 0) != (*month == 0)) return false;
  e->day = static_cast<int>(*day), e->month = static_cast<int>(*month);
  e->hours = static_cast<int>(*hours), e->minutes = static_cast<int>(*minutes);
  e->seconds = static_cast<int>(*seconds);
  return true;
}

}  // namespace

// The buffer has room for one row more than RowCount; SortRows refuses a `last` of RowCount or
// above, so sorting never reaches that extra row.
UvlPageStore::UvlPageStore(UvlPage page)
    : page_(page),
      bytes_(static_cast<size_t>(RowCount(page) + 1) * static_cast<size_t>(RowSize(page)), 0),
      journal_texts_(static_cast<size_t>(RowCount(page))),
      journal_from_text_(static_cast<size_t>(RowCount(page)), false) {}

// Shorter input leaves the rest of the row 0 and longer input is cut at RowSize. `bytes` must not
// point into the row being set, because the row is zeroed before it is read. A row number out of
// range is ignored and not counted as a change.
void UvlPageStore::SetRow(int row, std::span<const uint8_t> bytes) {
  if (row < 0 || row >= rows()) return;
  const std::span<uint8_t> target = std::span<uint8_t>(bytes_).subspan(Offset(row), static_cast<size_t>(RowSize(page_)));
  std::fill(target.begin(), target.end(), uint8_t{0});
  wire::ByteReader(bytes).Read(target.first(std::min(bytes.size(), target.size())));
  // From here on the journal row is decoded from its bytes again; with the mark left set, the old
  // texts would hide the new record.
  journal_from_text_[static_cast<size_t>(row)] = false;
  ++changes;
}

// Goes through SetRow, so clearing also counts as a change and drops a journal row's texts.
void UvlPageStore::ClearRow(int row) {
  const std::vector<uint8_t> zero(static_cast<size_t>(RowSize(page_)), 0);
  SetRow(row, zero);
}

bool UvlPageStore::Used(int row) const {
  const std::span<const uint8_t> b = Row(row);
  switch (page_) {
    case UvlPage::kFire: return (b[0] & 0x1F) != 0;
    case UvlPage::kGuard: return (b[0] & 0x07) != 0;
    case UvlPage::kMessages: return b[0] != 0 && b[0] != '|';
    case UvlPage::kJournal:
      if (journal_from_text_[static_cast<size_t>(row)]) return true;
      return (b[2] & 0x1F) != 0 && ((b[2] >> 5) | ((b[3] & 1) << 3)) != 0;
  }
  return false;
}

// An unused row gives an empty vector, not a set of empty strings. A used one gives one text fewer
// than PageInfo has titles, because the leading "№" column is not filled here.
std::vector<std::string> UvlPageStore::Columns(int row, const UvlPageStore& messages) const {
  if (!Used(row)) return {};
  const std::span<const uint8_t> b = Row(row);
  switch (page_) {
    case UvlPage::kFire: {
      const SUvlFireValues v = site::DecodeUvlFire(FireOf(b));
      std::string type;
      // The letters run from the highest bit down, so type 0x09 (bits 3 and 0) reads "ПТ". The
      // same value fills both the heat mask and the temperature columns, since 0x18 covers bit 3
      // and bit 0 stands for temperature.
      const std::pair<int, const char*> letters[] = {{4, "д"}, {3, "П"}, {2, "У"}, {1, "Д"}, {0, "Т"}};
      for (const auto& [bit, letter] : letters)
        if (v.type & (1 << bit)) type += letter;
      const bool heat = v.type & 0x18, temperature = v.type & 1;
      return {type,
              std::to_string(v.address),
              heat ? Binary(v.heat_mask) : std::string(),
              temperature ? std::to_string(v.t_max) : std::string(),
              temperature ? std::to_string(v.dt) : std::string(),
              std::to_string(v.fragment),
              Picket(v.picket, v.g),
              MessageText(messages, v.message)};
    }
    case UvlPage::kGuard: {
      const SUvlGuardValues v = site::DecodeUvlGuard(GuardOf(b));
      std::string type;
      const std::pair<int, const char*> letters[] = {{2, "Р"}, {1, "К"}, {0, "О"}};
      for (const auto& [bit, letter] : letters)
        if (v.type & (1 << bit)) type += letter;
      return {type,
              std::to_string(v.address),
              (v.type & 1) ? Binary(v.direction) : std::string(),
              (v.type & 2) ? Binary(v.contacts) : std::string(),
              std::to_string(v.fragment),
              Picket(v.picket, v.g),
              MessageText(messages, v.message)};
    }
    case UvlPage::kMessages: {
      std::string l1, l2;
      DecodeMessageRow(Row(row), &l1, &l2);
      return {cp::Cp1251ToUtf8(l1), cp::Cp1251ToUtf8(l2)};
    }
    case UvlPage::kJournal: {
      const UvlJournalEntry e = journal_from_text_[static_cast<size_t>(row)] ? journal_texts_[static_cast<size_t>(row)]
                                                                             : DecodeJournalRow(Row(row));
      char date[16], time[16];
      std::snprintf(date, sizeof date, "%02d:%02d", e.day, e.month);
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", e.hours, e.minutes, e.seconds);
      return {date, time, e.event, e.address ? std::to_string(e.address) : std::string(), e.params};
    }
  }
  return {};
}

// An unused row is formatted too. FileBytes relies on that: in a text file the line's position is
// the row number.
std::string UvlPageStore::FormatLine(int row) const {
  const std::span<const uint8_t> b = Row(row);
  switch (page_) {
    case UvlPage::kFire: {
      // The site formatter works on a whole list, so the row goes in as a list of one.
      TUVL01List one(1);
      one.Add(FireOf(b));
      return FirstLine(site::FormatUvlFireText(one));
    }
    case UvlPage::kGuard: {
      TUVL02List one(1);
      one.Add(GuardOf(b));
      return FirstLine(site::FormatUvlGuardText(one));
    }
    case UvlPage::kMessages: {
      std::string l1, l2;
      DecodeMessageRow(Row(row), &l1, &l2);
      return l1 + "|" + l2;
    }
    case UvlPage::kJournal: {
      const UvlJournalEntry e = journal_from_text_[static_cast<size_t>(row)] ? journal_texts_[static_cast<size_t>(row)]
                                                                             : DecodeJournalRow(Row(row));
      return cp::Utf8ToCp1251(FormatJournalLine(e));
    }
  }
  return std::string();
}

// Returns whether the line gave a used row. `set_unused` decides what happens otherwise: Load
// passes true, so that an empty line empties its row, and Paste passes false, so that such a line
// leaves the row alone. A journal line that does not parse returns early and changes nothing,
// whatever the flag.
bool UvlPageStore::ParseLine(const std::string& line, int row, bool set_unused) {
  if (row < 0 || row >= rows()) return false;
  std::vector<uint8_t> out(static_cast<size_t>(RowSize(page_)), 0);
  bool used = false;
  switch (page_) {
    case UvlPage::kFire: {
      TUVL01List one(1);
      // The line end was cut off by the caller and is put back for the parser. If it adds no
      // record, `out` stays all zero and the row counts as unused.
      site::ParseUvlFireText(line + "\r\n", &one);
      if (one.count() > 0) std::memcpy(out.data(), one.at(0).bytes, 7);
      used = (out[0] & 0x1F) != 0;
      break;
    }
    case UvlPage::kGuard: {
      TUVL02List one(1);
      site::ParseUvlGuardText(line + "\r\n", &one);
      if (one.count() > 0) std::memcpy(out.data(), one.at(0).bytes, 7);
      used = (out[0] & 0x07) != 0;
      break;
    }
    case UvlPage::kMessages: {
      // The text form's rule: the panel's 32-byte record holds 16
      // characters, "|" and 15 more.
      const std::string first = FirstLine(line);
      std::string_view l1, l2;
      if (site::SplitUvlMessTextLine(first, &l1, &l2)) {
        EncodeMessageRow(std::string(l1), std::string(l2), out);
        used = !l1.empty();
      }
      break;
    }
    case UvlPage::kJournal: {
      // The match holds iterators into the string it was run on, so `narrow` has to be a named
      // string that outlives `m`.
      std::smatch m;
      // The event field is 35 characters of the one-byte code page.
      const std::string narrow = FirstLine(line);
      if (!std::regex_match(narrow, m, JournalLine())) return false;
      const std::optional<int64_t> address = JournalAddress(m[7]);
      if (!address) return false;
      UvlJournalEntry e;
      if (!JournalTime(m, &e)) return false;
      // Trailing blanks are the padding that FormatJournalLine added to reach 35 characters; kept,
      // they would become part of the event text.
      std::string event = m[6];
      while (!event.empty() && event.back() == ' ') event.pop_back();
      e.event = cp::Cp1251ToUtf8(event);
      e.address = static_cast<int>(*address);
      e.params = cp::Cp1251ToUtf8(m[8].str());
      // The parsed fields are stored as they are; the row's record bytes are not rebuilt from
      // them, and `changes` is not raised on this path.
      journal_texts_[static_cast<size_t>(row)] = e;
      journal_from_text_[static_cast<size_t>(row)] = true;
      return true;
    }
  }
  if (used || set_unused) SetRow(row, out);
  return used;
}

// Reads the file whole, checks a fire, guard or journal text, and then fills the rows. A file that
// cannot be read or that fails its check returns false with the store unchanged. Files shorter
// than the page leave the remaining rows empty, and what lies beyond the last row is ignored.
bool UvlPageStore::Load(const std::string& path, bool text, std::string* error) {
  std::string data;
  if (!foundation::ReadSavedFile(path, sys::kSiteTableLimit, data, error)) return false;
  if (text && (page_ == UvlPage::kFire || page_ == UvlPage::kGuard)) {
    // Every row's numbers are checked before any row changes: a damaged
    // number refuses the file, never becomes its leading digits, a byte cut
    // from it or an empty row.
    const int taken = EachFileLine(data, rows(), [&](int row, const std::string& line) {
      const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
      const bool whole = page_ == UvlPage::kFire ? site::IsWholeUvlFireLine(line) : site::IsWholeUvlGuardLine(line);
      if (blank || whole) return true;
      // Rows count from 0 and the lines of a message to the user from 1.
      if (error) *error = foundation::BadLineText(path, data, row + 1);
      return false;
    });
    if (taken < 0) return false;
  }
  if (text && page_ == UvlPage::kJournal) {
    // A journal line's date, time and sensor address are checked before any
    // row changes: a damaged one refuses the file, never becomes its leading
    // digits or a date the panel cannot hold.
    const int taken = EachFileLine(data, rows(), [&](int row, std::string line) {
      // "." does not match '\r', so with the CR left on, the line would fail the pattern and its
      // date would go unchecked.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::smatch m;
      UvlJournalEntry e;
      // A line of another shape passes this check. What refuses the file is a line in the
      // journal's shape with a bad value, such as month 13 or address 300.
      if (!std::regex_match(line, m, JournalLine()) || (JournalAddress(m[7]) && JournalTime(m, &e))) return true;
      if (error) *error = foundation::BadLineText(path, data, row + 1);
      return false;
    });
    if (taken < 0) return false;
  }
  // Messages are left out because their non-text file also consists of lines, read further down.
  if (!text && page_ != UvlPage::kMessages) {
    const size_t record = static_cast<size_t>(PageInfo(page_).file_record_size);
    for (int row = 0; row < rows(); ++row) {
      const size_t at = static_cast<size_t>(row) * record;
      // Fire row 3 starts at byte 24. A record cut off by the end of the file is not used in part;
      // its row is cleared. SetRow takes the first RowSize bytes of a record and drops the
      // padding.
      if (at + record <= data.size()) {
        SetRow(row, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()) + at, record));
      } else {
        ClearRow(row);
      }
    }
    return true;
  }
  int row = EachFileLine(data, rows(), [&](int at_row, std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The non-text message file holds the panel's own letters. They become 1251 here because
    // ParseLine expects that and encodes them back for the row; without this step the letters
    // would be stored wrong.
    if (page_ == UvlPage::kMessages && !text) line = UvlOemToAnsi(line);
    ParseLine(line, at_row, true);
    return true;
  });
  // Continues from the number of lines read, so rows left over from the previous content do not
  // survive a shorter file.
  for (; row < rows(); ++row) ClearRow(row);
  return true;
}

// Writes every row, used or not, because Load finds a row by its position. A binary fire file is
// therefore 256 * 8 = 2048 bytes and a journal 256 * 16 = 4096.
std::string UvlPageStore::FileBytes(bool text) const {
  std::string out;
  const size_t record = static_cast<size_t>(PageInfo(page_).file_record_size);
  for (int row = 0; row < rows(); ++row) {
    if (text) {
      out += FormatLine(row) + "\r\n";
    } else if (page_ == UvlPage::kMessages) {
      std::string l1, l2;
      DecodeMessageRow(Row(row), &l1, &l2);
      out += UvlAnsiToOem(Cut(l1, 63) + "|" + Cut(l2, 63)) + "\r\n";
    } else {
      // The record starts as zeros and the row covers its beginning: 7 of 8 bytes for fire and
      // guard, 9 of 16 for the journal.
      std::string bytes(record, '\0');
      const std::span<const uint8_t> b = Row(row);
      std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), bytes.size())), bytes.begin());
      out += bytes;
    }
  }
  return out;
}

services::FileSave UvlPageStore::Save(const std::string& path, bool text) const {
  return services::SaveUserFile(path, FileBytes(text));
}

// The marks for journal texts need not move with the rows, since SortRows refuses the journal. A
// successful sort counts as one change even if the order stays the same.
bool UvlPageStore::Sort(int first, int last, const std::string& key) {
  if (!SortRows(page_, bytes_, first, last, key)) return false;
  ++changes;
  return true;
}

void UvlPageStore::InsertRow(int row) {
  if (row < 0 || row >= rows()) return;
  // Runs from the bottom up so that each row is copied before it is overwritten; the other way
  // round, one row would repeat down the page. The last row's content is lost.
  for (int i = rows() - 1; i > row; --i) {
    const std::span<const uint8_t> b = Row(i - 1);
    SetRow(i, std::vector<uint8_t>(b.begin(), b.end()));
  }
  ClearRow(row);
}

void UvlPageStore::DeleteRow(int row) {
  if (row < 0 || row >= rows()) return;
  // Runs from the top down, so each source row is still intact when it moves up; the last row is
  // then cleared.
  for (int i = row; i < rows() - 1; ++i) {
    const std::span<const uint8_t> b = Row(i + 1);
    SetRow(i, std::vector<uint8_t>(b.begin(), b.end()));
  }
  ClearRow(rows() - 1);
}

// Gives 1251 text: the page's header line, then the chosen rows in the order of the list. Each
// line ends in CRLF, the last included, as Paste drops a piece without LF.
std::string UvlPageStore::Copy(const std::vector<int>& rows_chosen) const {
  std::string out = cp::Utf8ToCp1251(PageInfo(page_).header) + "\r\n";
  for (int row : rows_chosen) out += FormatLine(row) + "\r\n";
  return out;
}

// A line that gives no used row is skipped without using up a target row, so the pasted rows lie
// together from `first`. Pasting stops at the end of the page: ten good lines from fire row 250
// fill 6 rows and return 6. The journal takes nothing and returns 0.
int UvlPageStore::Paste(const std::string& text, int first) {
  int row = first, count = 0;
  size_t at = 0;
  while (row < rows()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a last piece without LF is left out
    std::string piece = text.substr(at, end - at);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    at = end + 1;
    if (page_ == UvlPage::kJournal) continue;
    if (ParseLine(piece, row, false)) {
      ++row;
      ++count;
    }
  }
  return count;
}

std::string MessageText(const UvlPageStore& messages, int number) {
  std::string l1, l2;
  if (number >= 0 && number < messages.rows()) DecodeMessageRow(messages.Row(number), &l1, &l2);
  if (l1.empty()) {
    char text[24];
    std::snprintf(text, sizeof text, "[%d]", number);
    return text;
  }
  l1 += ' ';
  l1 += l2;
  return cp::Cp1251ToUtf8(l1);
}

}  // namespace panels
