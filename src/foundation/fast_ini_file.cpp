/*
 * Holds an ini file in memory as sections of text entries and answers typed reads and writes from
 * them. Loading splits the file's bytes into sections and entries and then brings their texts to
 * UTF-8; saving builds the whole text again and replaces the file in one step. Values are kept as
 * text, so the typed writers format and the typed readers parse. The file's methods look up a
 * section and hand the work to it, and a section's writes set the file's modified flag through its
 * owner pointer. The destructor saves when that flag is set, unless the load was incomplete.
 * Bounds, column widths, grid rows and fonts are stored through the same reads and writes.
 */
#include "foundation/fast_ini_file.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/convert_error.h"
#include "foundation/ini_file_bytes.h"
#include "foundation/ini_text.h"
#include "foundation/utf8_chars.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

TFastIniFile* ParamsIni = nullptr;

namespace {

// Characters of one cell that loading grid rows keeps.
constexpr size_t kMaxCellChars = 255;

// A std::string and not a C text, because SectionName returns a reference to it.
const std::string kNoNamed = "NONAMED";

// The result refers to the argument or to the constant, so the argument must live as long as the
// result is used.
const std::string& SectionName(const std::string& name) { return name.empty() ? kNoNamed : name; }

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// A line break inside a name or value cannot be stored in a line-based file
// (it would split the line, and the rest could pose as further entries); it
// is written as a blank.
std::string IniOneLine(const std::string& text) {
  // Each break character becomes one blank, so "a", CR, LF, "b" is written with two blanks between
  // the letters.
  std::string out = text;
  for (char& c : out)
    if (IsLineBreak(c)) c = ' ';
  return out;
}

// The short date format of the user's locale, with a four-digit year so
// that a date reads back as the same date.
QString DateFormat() {
  QString f = QLocale().dateFormat(QLocale::ShortFormat);
  // The test for "yyyy" comes first because replacing "yy" inside it would double the year to
  // eight letters. "dd.MM.yy" becomes "dd.MM.yyyy".
  if (!f.contains(QStringLiteral("yyyy"))) f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return f;
}

// The long time format of the user's locale without the time-zone name.
QString TimeFormat() {
  const QString f = QLocale().timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : f) {
    // Quoted parts of a Qt format are literal text, so a "t" inside them is kept, as are the
    // quotes themselves.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out.append(c);
  }
  // Removes the blank that the dropped zone name leaves: "HH:mm:ss tttt" ends as "HH:mm:ss".
  return out.simplified();
}

// The first separator character of a date or time format.
std::string SeparatorOf(const QString& format, const char* fallback) {
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      continue;
    }
    // Letters are the format's fields and blanks only part them, so the first other character
    // outside quotes is taken: "dd.MM.yyyy" gives ".". A format without one gives the fallback.
    if (!quoted && !c.isLetter() && !c.isSpace()) return QString(c).toStdString();
  }
  return fallback;
}

std::string QtToStd(const QString& s) { return s.toStdString(); }
QString StdToQt(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------- TIniParam

TIniParam::TIniParam(uint8_t value) : value_(std::to_string(value)) {}
TIniParam::TIniParam(int16_t value) : value_(std::to_string(static_cast<uint16_t>(value))) {}
TIniParam::TIniParam(int32_t value) : value_(std::to_string(value)) {}
TIniParam::TIniParam(uint32_t value) {
  char buf[16];
  // At most "$", eight digits and the closing zero, so 16 bytes are enough. 255 is stored as
  // "$FF".
  std::snprintf(buf, sizeof buf, "$%X", value);
  value_ = buf;
}
TIniParam::TIniParam(bool value) : value_(value ? "1" : "0") {}
TIniParam::TIniParam(double value) : value_(initext::FormatF(value)) {}
TIniParam::TIniParam(float value) : value_(initext::FormatF(static_cast<double>(value))) {}
TIniParam::TIniParam(const QDateTime& value) {
  // Only the separators come from the locale. The order day, month, year is fixed, because
  // AsDateTime reads the numbers in that order and accepts other separators. With "." and ":", 5
  // March 2024, 7:08:09 is stored as "05.03.2024 07:08:09".
  const std::string ds = SeparatorOf(DateFormat(), "/");
  const std::string ts = SeparatorOf(TimeFormat(), ":");
  const QDate d = value.date();
  const QTime t = value.time();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%s%02d%s%04d %02d%s%02d%s%02d", d.day(), ds.c_str(),
                d.month(), ds.c_str(), d.year(), t.hour(), ts.c_str(), t.minute(), ts.c_str(),
                t.second());
  value_ = buf;
}

std::optional<int> TIniParam::WholeInteger() const {
  int v = 0;
  if (!initext::TryParseInt(value_, v)) return std::nullopt;
  return v;
}

std::optional<double> TIniParam::WholeDecimal() const {
  double v = 0;
  if (!initext::TryParseFloat(value_, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

QDateTime foundation::ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QDateTime TIniParam::AsDateTime() const {
  if (value_.empty()) return foundation::ZeroDateTime();
  // Six numbers in the manner of sscanf("%d%*c%d%*c..."): each number skips
  // white space before it and is followed by exactly one character.
  int n[6] = {0, 0, 0, 0, 0, 0};
  const std::string_view s = value_;
  size_t i = 0;
  // Numbers that are not there stay 0. "05.03.2024" fills the first three and gives midnight,
  // while "05.03" leaves the year at 0 and is refused below.
  for (int k = 0; k < 6; ++k) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == digits) break;
    // A number too long for 32 bits is no day, month or time either.
    if (!initext::TryParseInt(s.substr(i, j - i), n[k])) n[k] = -1;
    i = j;
    if (i >= s.size()) break;
    // Steps over a whole UTF-8 character, so a separator of several bytes counts as one; its
    // remaining bytes would otherwise end the scan at the next number.
    i += utf8::CharLength(s, i);
  }
  const int day = n[0], month = n[1], year = n[2];
  // The year is tested separately because QDate also accepts negative years and years beyond four
  // digits.
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) ||
      !QTime::isValid(n[3], n[4], n[5], 0))
    throw EConvertError("'" + value_ + "' is not a valid date and time");
  return QDateTime(QDate(year, month, day), QTime(n[3], n[4], n[5]));
}

// -------------------------------------------------------------- TIniSection

void TIniSection::Touch() {
  // A section created without a file has no owner, and its changes are recorded nowhere.
  if (owner_) owner_->SetModified();
}

// Entries live on the heap, so the pointer stays valid while others are appended, until the
// section is erased or the file is loaded again. Changing the entry through it does not set the
// modified flag; call SetModified for that.
TIniParam* TIniSection::Find(const std::string& key) const {
  for (const auto& p : params_) {
    if (!p->Name().empty() && initext::SameTextAscii(p->Name(), key)) return p.get();
  }
  return nullptr;
}

TIniParam* TIniSection::ParamAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return params_[static_cast<size_t>(index)].get();
}

// A key that is present with an empty value gives the empty text, not the default.
std::string TIniSection::ReadString(const std::string& key,
                                    const std::string& default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->AsString() : default_value;
}

int TIniSection::ReadInteger(const std::string& key, int default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->WholeInteger().value_or(default_value) : default_value;
}

bool TIniSection::ReadBool(const std::string& key, bool default_value) const {
  const TIniParam* p = Find(key);
  if (!p) return default_value;
  const std::optional<int> v = p->WholeInteger();
  // "2" and "-1" are true and "0" is false. "true" is no number and gives the default.
  return v ? *v != 0 : default_value;
}

double TIniSection::ReadFloat(const std::string& key, double default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->WholeDecimal().value_or(default_value) : default_value;
}

// An existing entry keeps its place and the spelling of its key, and later entries with the same
// key are left alone. An empty key never matches, so each such write appends another entry. The
// file counts as modified even when the value is the same.
void TIniSection::WriteString(const std::string& key, const std::string& value) {
  if (TIniParam* p = Find(key)) {
    p->SetValue(value);
  } else {
    auto entry = std::make_unique<TIniParam>(value);
    entry->SetName(key);
    params_.push_back(std::move(entry));
  }
  Touch();
}

void TIniSection::WriteInteger(const std::string& key, int value) {
  WriteString(key, std::to_string(value));
}

void TIniSection::WriteBool(const std::string& key, bool value) {
  WriteString(key, value ? "1" : "0");
}

void TIniSection::WriteFloat(const std::string& key, double value) {
  WriteString(key, initext::FormatF(value));
}

// The section takes ownership; the returned pointer is for use, not for deletion. Null is ignored
// and leaves the modified flag as it was.
TIniParam* TIniSection::Add(std::unique_ptr<TIniParam> entry) {
  if (!entry) return nullptr;
  params_.push_back(std::move(entry));
  Touch();
  return params_.back().get();
}

// ------------------------------------------------------------- TFastIniFile

TFastIniFile::TFastIniFile(const std::string& file_name, bool no_load) : file_name_(file_name) {
  if (!no_load) Load();
}

TFastIniFile::~TFastIniFile() {
  // After an incomplete load, changes made since are given up here, because writing would replace
  // the full file with the part that was read. An explicit Save() still writes.
  if (!modified_ || load_incomplete_) return;
  // An exception leaving a destructor would end the program.
  try {
    Save();
  } catch (...) {
  }
}

void TFastIniFile::Load() {
  std::string bytes;
  const initext::IniRead read = initext::ReadIniFileBytes(file_name_, bytes);
  if (read == initext::IniRead::kNone) {
    // Created empty when missing, as the program has always done.
    const int fd = ::open(file_name_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
    modified_ = false;
    return;
  }
  // The bytes of a refused read are still parsed, so what did arrive can be used, but
  // load_incomplete_ keeps the destructor from writing it back. Running out of memory during the
  // parse is treated alike.
  bool read_failed = read == initext::IniRead::kRefused;
  try {
    LoadFromBytes(bytes);
  } catch (const std::bad_alloc&) {
    read_failed = true;
  }
  load_incomplete_ = read_failed;
  modified_ = false;
}

void TFastIniFile::LoadFromBytes(std::string_view bytes) {
  sections_.clear();
  const initext::TextConverter convert = initext::FileTextConverter(bytes);
  // No converter means the text is UTF-8 already; its byte order mark would otherwise stay in
  // front of the first line.
  if (!convert) bytes = initext::WithoutByteOrderMark(bytes);
  TIniSection* current = nullptr;
  size_t pos = 0;
  initext::IniLine line;
  while (initext::NextIniLine(bytes, pos, line)) {
    if (line.section) {
      // A repeated header makes a second section of the same name. It is kept and saved again, but
      // lookups by name find the first.
      sections_.push_back(std::make_unique<TIniSection>(std::string(line.name), this));
      current = sections_.back().get();
      continue;
    }
    // Entries before the first section header belong to no section; they are dropped and so are
    // missing from the next save.
    if (!current) continue;
    auto entry = std::make_unique<TIniParam>(std::string(line.value));
    entry->SetName(std::string(line.name));
    current->params_.push_back(std::move(entry));
  }

  // Names and values to UTF-8 in one conversion (a UTF-8 file's are
  // UTF-8 already).
  if (convert) ConvertTexts(convert);
  modified_ = false;
}

void TFastIniFile::ConvertTexts(std::string (*convert)(std::string_view)) {
  std::vector<std::string*> texts;
  std::vector<std::string> keys, values;
  for (auto& s : sections_) {
    texts.push_back(&s->name_);
  }
  for (auto& s : sections_) {
    for (auto& p : s->params_) {
      keys.push_back(p->Name());
      values.push_back(p->AsString());
    }
  }
  // Pointers are taken only after both vectors are complete, since a growing vector moves its
  // strings and would leave the pointers dangling. Section names need no copy, as they are
  // converted in place.
  for (auto& k : keys) texts.push_back(&k);
  for (auto& v : values) texts.push_back(&v);
  initext::ConvertEach(texts, convert);
  // This loop visits the entries in the order in which they were collected, so one running index
  // fits both lists. With two entries in the first section, index 2 is the first entry of the
  // second.
  size_t i = 0;
  for (auto& s : sections_) {
    for (auto& p : s->params_) {
      p->SetName(std::move(keys[i]));
      p->SetValue(std::move(values[i]));
      ++i;
    }
  }
}

std::string TFastIniFile::ToFileBytes() const {
  std::string text;
  for (const auto& s : sections_) {
    text += '[';
    // Line breaks are replaced on the way out only: a value that contains one stays whole in
    // memory and differs after the next load.
    text += IniOneLine(s->Name());
    text += "]\n";
    for (const auto& p : s->params_) {
      text += IniOneLine(p->Name());
      text += '=';
      text += IniOneLine(p->AsString());
      text += '\n';
    }
  }
  return initext::ToIniFileBytes(text);
}

bool TFastIniFile::Save() {
  std::string bytes;
  // The bytes are complete before the file is touched, so running out of memory here costs nothing
  // on disk.
  try {
    bytes = ToFileBytes();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!sys::WriteFileAtomically(file_name_, bytes)) return false;
  // The flags are cleared only after a successful write, so a failed save leaves the file marked
  // as modified. Once written, the file equals the memory, and an earlier incomplete load no
  // longer matters.
  modified_ = false;
  load_incomplete_ = false;
  return true;
}

TIniSection* TFastIniFile::SectionAt(int index) const {
  if (index < 0 || index >= SectionCount()) return nullptr;
  return sections_[static_cast<size_t>(index)].get();
}

TIniSection* TFastIniFile::FindSection(const std::string& name) const {
  const std::string& n = SectionName(name);
  for (const auto& s : sections_)
    if (initext::SameTextAscii(s->Name(), n)) return s.get();
  return nullptr;
}

// Appends without looking for the name; a second section of the same name would be hidden behind
// the first, so FindOrAddSection looks first. Adding a section does not set the modified flag;
// writing an entry into it does.
TIniSection* TFastIniFile::AddSection(const std::string& name) {
  sections_.push_back(std::make_unique<TIniSection>(SectionName(name), this));
  return sections_.back().get();
}

TIniSection* TFastIniFile::FindOrAddSection(const std::string& name) {
  if (TIniSection* s = FindSection(name)) return s;
  return AddSection(name);
}

bool TFastIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const TIniSection* s = FindSection(section);
  return s && s->HasKey(key);
}

void TFastIniFile::EraseSection(const std::string& name) {
  const std::string& n = SectionName(name);
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (initext::SameTextAscii((*it)->Name(), n)) {
      // Pointers to the section and its entries are dead from here on. Erasing also invalidates
      // the iterator, so the loop must not go on; a further section of the same name stays.
      sections_.erase(it);
      modified_ = true;
      return;
    }
  }
}

int TFastIniFile::ReadSections(TStringList& list) const {
  list.Clear();
  for (const auto& s : sections_) list.Add(s->Name());
  return list.Count();
}

std::string TFastIniFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& default_value) const {
  const TIniSection* s = FindSection(section);
  return s ? s->ReadString(key, default_value) : default_value;
}

int TFastIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int default_value) const {
  const TIniSection* s = FindSection(section);
  return s ? s->ReadInteger(key, default_value) : default_value;
}

bool TFastIniFile::ReadBool(const std::string& section, const std::string& key,
                            bool default_value) const {
  const TIniSection* s = FindSection(section);
  return s ? s->ReadBool(key, default_value) : default_value;
}

double TFastIniFile::ReadFloat(const std::string& section, const std::string& key,
                               double default_value) const {
  const TIniSection* s = FindSection(section);
  return s ? s->ReadFloat(key, default_value) : default_value;
}

QDateTime TFastIniFile::ReadDateTime(const std::string& section, const std::string& key,
                                     const QDateTime& default_value) const {
  const TIniSection* s = FindSection(section);
  const TIniParam* p = s ? s->Find(key) : nullptr;
  // An empty value counts as missing here, whereas TIniParam::AsDateTime turns it into the zero
  // date-time.
  if (!p || !p->HasValue()) return default_value;
  const QString text = StdToQt(p->AsString()).trimmed();
  const QLocale locale;
  QDateTime dt = locale.toDateTime(text, DateFormat() + QLatin1Char(' ') + TimeFormat());
  if (!dt.isValid()) {
    // WriteDateTime leaves out a midnight time, so a text that is only a date is normal and means
    // 00:00.
    const QDate d = locale.toDate(text, DateFormat());
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  if (!dt.isValid()) throw EConvertError("'" + p->AsString() + "' is not a valid date and time");
  return dt;
}

QTime TFastIniFile::ReadTime(const std::string& section, const std::string& key,
                             const QTime& default_value) const {
  const TIniSection* s = FindSection(section);
  const TIniParam* p = s ? s->Find(key) : nullptr;
  if (!p || !p->HasValue()) return default_value;
  // Reads with the format WriteTime uses. Both follow the current locale, so a text stored under
  // another locale may not be readable and then raises.
  const QTime t = QLocale().toTime(StdToQt(p->AsString()).trimmed(), TimeFormat());
  if (!t.isValid()) throw EConvertError("'" + p->AsString() + "' is not a valid time");
  return t;
}

void TFastIniFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  FindOrAddSection(section)->WriteString(key, value);
}

void TFastIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  FindOrAddSection(section)->WriteInteger(key, value);
}

void TFastIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  FindOrAddSection(section)->WriteBool(key, value);
}

void TFastIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  FindOrAddSection(section)->WriteFloat(key, value);
}

void TFastIniFile::WriteDateTime(const std::string& section, const std::string& key,
                                 const QDateTime& value) {
  const QLocale locale;
  QString text = locale.toString(value.date(), DateFormat());
  // The time is written only when it is not midnight; ReadDateTime accepts both forms.
  if (value.time() != QTime(0, 0)) text += QLatin1Char(' ') + locale.toString(value.time(), TimeFormat());
  WriteString(section, key, QtToStd(text));
}

void TFastIniFile::WriteTime(const std::string& section, const std::string& key,
                             const QTime& value) {
  WriteString(section, key, QtToStd(QLocale().toString(value, TimeFormat())));
}

// With ValueSection left empty, the value goes to the section "NONAMED".
void TFastIniFile::WriteValue(const std::string& key, const TIniParam& value) {
  WriteString(ValueSection, key, value.AsString());
}

TIniParam& TFastIniFile::ReadValue(const std::string& key) {
  const TIniSection* s = FindSection(ValueSection);
  const TIniParam* p = s ? s->Find(key) : nullptr;
  // Starts from a blank object, so an absent key cannot show the text of the previous call. The
  // result is a copy: changing it does not change the stored entry, which takes WriteValue.
  value_ = TIniParam();
  value_.SetName(key);
  if (p) value_.SetValue(p->AsString());
  return value_;
}

TIniParam TFastIniFile::ReadValue(const char* key) {
  // A null key is looked up as an empty one, which matches no entry and gives a value without
  // text.
  return ReadValue(std::string(key ? key : ""));
}

void TFastIniFile::StoreBounds(const std::string& section, int left, int top, int width,
                               int height) {
  TIniSection* s = FindOrAddSection(section);
  s->WriteInteger("Left", left);
  s->WriteInteger("Top", top);
  s->WriteInteger("Width", width);
  s->WriteInteger("Height", height);
}

bool TFastIniFile::LoadBounds(const std::string& section, int& left, int& top, int& width,
                              int& height) const {
  const TIniSection* s = FindSection(section);
  // "Left" stands for the whole set, as StoreBounds writes all four together. Any of the others
  // that is missing or damaged leaves the caller's value as it is.
  if (!s || !s->HasKey("Left")) return false;
  left = s->ReadInteger("Left", left);
  top = s->ReadInteger("Top", top);
  width = s->ReadInteger("Width", width);
  height = s->ReadInteger("Height", height);
  return true;
}

void TFastIniFile::StoreColumnWidths(const std::string& section, const std::string& name,
                                     const std::vector<int>& widths) {
  TIniSection* s = FindOrAddSection(section);
  // For the name "grid", the widths 80 and 120 become "grid_col1=80" and "grid_col2=120".
  for (size_t i = 0; i < widths.size(); ++i)
    s->WriteInteger(name + "_col" + std::to_string(i + 1), widths[i]);
}

bool TFastIniFile::LoadColumnWidths(const std::string& section, const std::string& name,
                                    std::vector<int>& widths) const {
  const TIniSection* s = FindSection(section);
  if (!s) return false;
  // The caller's vector decides how many columns are read, so it must have its full size and its
  // default widths beforehand.
  for (size_t i = 0; i < widths.size(); ++i)
    widths[i] = s->ReadInteger(name + "_col" + std::to_string(i + 1), widths[i]);
  return true;
}

void TFastIniFile::SaveRows(const std::string& section, const TGridCells& grid, int first_row) {
  // The key is the row's own number in the grid: with first_row 1 and three rows, the keys are "1"
  // and "2". Higher keys from an earlier, longer grid are not removed and LoadRows would read on
  // into them, so a caller whose grid can shrink must erase the section first.
  for (int row = first_row; row < grid.RowCount(); ++row) {
    std::string value;
    for (int col = 0; col < grid.ColCount(); ++col) {
      value += grid.Cell(col, row);
      value += ';';
    }
    WriteString(section, std::to_string(row), value);
  }
}

void TFastIniFile::LoadRows(const std::string& section, TGridCells& grid, int first_row) const {
  const TIniSection* s = FindSection(section);
  if (!s || first_row < 0) return;
  // Ends at the first missing number: with the keys 1, 2 and 4, rows 1 and 2 are loaded.
  for (int row = first_row;; ++row) {
    const TIniParam* p = s->Find(std::to_string(row));
    if (!p) break;
    const std::string value = p->AsString();
    if (row >= grid.RowCount()) {
      // With two rows and a start at row 5, this makes three, and the second call then makes six
      // so that row 5 exists.
      grid.SetRowCount(grid.RowCount() + 1);
      // A grid with fewer rows than the start row still gets the row.
      if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
    }
    int col = 0;
    std::string cell;
    size_t cell_chars = 0;
    const int cols = grid.ColCount();
    // A cell is stored when its ";" is reached, so text after the last one is ignored. Cells
    // beyond the grid's columns are skipped, and columns without a stored cell keep their content.
    for (size_t i = 0; i < value.size() && col < cols;) {
      const std::string_view ch = utf8::CharAt(value, i);
      i += ch.size();
      if (ch == ";") {
        grid.SetCell(col, row, cell);
        ++col;
        cell.clear();
        cell_chars = 0;
      } else if (cell_chars < kMaxCellChars) {
        // Whole characters are added, so the limit never splits a UTF-8 sequence. Those beyond it
        // are passed over while the scan goes on to the ";", which keeps the following cells in
        // their columns.
        cell += ch;
        ++cell_chars;
      }
    }
  }
}

void TFastIniFile::WriteFontInfo(const std::string& section, const std::string& prefix,
                                 const TFontInfo& font) {
  // Styles that are off are not written, so an old "_Bold" entry would otherwise survive and make
  // the font bold again. Everything else in the section goes too, so each font needs a section of
  // its own.
  EraseSection(section);
  WriteString(section, prefix + "_Name", font.Name);
  WriteInteger(section, prefix + "_Charset", font.Charset);
  WriteInteger(section, prefix + "_Size", font.Size);
  WriteInteger(section, prefix + "_Color", font.Color);
  if (font.Bold) WriteString(section, prefix + "_Bold", "1");
  if (font.Italic) WriteString(section, prefix + "_Italic", "1");
  if (font.Underline) WriteString(section, prefix + "_Underline", "1");
  if (font.StrikeOut) WriteString(section, prefix + "_StrikeOut", "1");
}

bool TFastIniFile::ReadFontInfo(const std::string& section, const std::string& prefix,
                                TFontInfo& font) const {
  const TIniSection* s = FindSection(section);
  if (!s) return false;
  const std::string name = s->ReadString(prefix + "_Name", "");
  if (!name.empty()) font.Name = name;
  // 0 means "not stored" for the character set and the size, so the font keeps what it had.
  if (const int charset = s->ReadInteger(prefix + "_Charset", 0)) font.Charset = charset;
  if (const int size = s->ReadInteger(prefix + "_Size", 0)) font.Size = size;
  // Black is 0, a colour that may well be stored, so a missing key needs a default of its own.
  const int color = s->ReadInteger(prefix + "_Color", kFontColorMissing);
  if (color != kFontColorMissing) font.Color = color;
  // A missing style key means off, as WriteFontInfo leaves it out; the styles are therefore
  // overwritten, not kept.
  font.Bold = s->ReadBool(prefix + "_Bold", false);
  font.Italic = s->ReadBool(prefix + "_Italic", false);
  font.Underline = s->ReadBool(prefix + "_Underline", false);
  font.StrikeOut = s->ReadBool(prefix + "_StrikeOut", false);
  return true;
}
