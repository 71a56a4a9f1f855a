#pragma once
// Channel lines of DEVICE.INI: the four-level server address, one channel
// for the monitoring server and the channel list of a file, the type codes
// (built-in table and the symbol file), and the channel table that the
// channel list editor edits row by row.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/saved_file_check.h"
#include "recorder/device_ini.h"

namespace recorder {

// The symbol file, looked for in the current folder: "defines.inc".
std::string SymbolFilePath();

struct GKADRINFO {
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;

  void Clear() { A1 = A2 = A3 = A4 = 0; }
  bool Parse(std::string_view text);
  std::string ToText() const;
  std::string ToMask() const;
  void NextA4() { A4 = static_cast<uint16_t>(A4 + 1); }
  bool IsComplete() const { return A1 != 0 && A2 != 0 && A3 != 0 && A4 != 0; }
  bool operator==(const GKADRINFO& other) const = default;
};

// An address the operator typed: one to four levels, each a whole number
// 0..65535, separated by dots ("4.2.1.20"; the levels not given are 0); a
// blank text is no address (all levels 0). Anything else (an empty level, a
// level that is no number or above 65535, a fifth level) is refused:
// nothing, and `refused` gets the level's text. Never a level's leading
// digits or its low 16 bits.
inline constexpr int64_t kMaxAddressLevel = 65535;
std::optional<GKADRINFO> ReadTypedAddress(std::string_view text, std::string* refused = nullptr);

struct GK_CHANNEL {
  GK_CHANNEL(const GKADRINFO& address, int32_t type_code, std::string_view name);
  GKADRINFO address;
  int32_t type = 0;
  std::string name;  // at most 79 characters, code page 1251
};

// The code of the built-in table (case-insensitive), 0 when absent.
int32_t FindChannelType(std::string_view name);

// The symbol file read once, for a pass over many channel lines (the file is
// read anew by the next pass, so its changes are followed).
class SymbolCodes {
 public:
  explicit SymbolCodes(const std::string& path = SymbolFilePath());
  // Digits are their own value; otherwise the last line that begins with the
  // type text (case-insensitive) and holds a '>' gives the number after it
  // (up to a ';' comment); no such line, or 0, leaves it to the built-in
  // table. A file that exists but cannot be read gives 0. A number there
  // that is no whole number 0..kMaxChannelTypeCode gives 0 and, with
  // `refusal`, the text naming the file and the line (when it is empty).
  int32_t Code(std::string_view type, std::string* refusal = nullptr) const;

 private:
  struct SymbolLine {
    std::string text;  // trimmed
    int number = 0;    // the file's line, from 1
  };
  foundation::SavedFileCheck check_;  // the file's bytes, for a refusal's line
  bool exists_ = false;
  bool opened_ = false;
  std::vector<SymbolLine> lines_;
};
// The code of a channel type text: digits are their own value; otherwise the
// symbol file's last matching line, else the built-in table.
int32_t ChannelTypeCode(std::string_view type, const std::string& symbol_path = SymbolFilePath());
// Null for a line without ':', without ',' after the type or with an empty
// type. The line's text is not changed.
// `symbols`: the pass's symbol file; null reads the file for this line.
// A type code the symbol file holds damaged gives null and, with `refusal`,
// its text.
std::unique_ptr<GK_CHANNEL> ParseChannelLine(const DI_LINE& line, const SymbolCodes* symbols = nullptr,
                                             std::string* refusal = nullptr);

class GK_CHAN_List {
 public:
  GK_CHAN_List() = default;
  explicit GK_CHAN_List(const std::string& path) { LoadFromFile(path); }
  int LoadFromFile(const std::string& path, const std::string& symbol_path = SymbolFilePath());
  const GK_CHANNEL* Get(size_t n) const { return n < channels_.size() ? channels_[n].get() : nullptr; }
  size_t Count() const { return channels_.size(); }
  // Why the file was not read: a number of it, or a channel's type code in
  // the symbol file, is damaged (the refusal naming the file and the line;
  // the channels read before are kept).
  // Empty when it was read or could not be read at all.
  const std::string& error() const { return error_; }

 private:
  std::vector<std::unique_ptr<GK_CHANNEL>> channels_;
  std::string error_;
};

// One row of the channel editor, its cells as shown (UTF-8).
struct ChannelRow {
  std::string address;
  std::string type;
  std::string subtype;
  std::string mode;        // "ПОСТ." or empty
  std::string expression;  // begins with '=' or empty
  std::string name;
  // The name's bytes in the file the row was read from: a name still shown
  // as read is written back with them.
  std::string stored_name = {};
  // Rows are equal when they show the same cells.
  bool operator==(const ChannelRow& other) const {
    return address == other.address && type == other.type && subtype == other.subtype && mode == other.mode &&
           expression == other.expression && name == other.name;
  }
};

inline constexpr char kConstantMode[] = "ПОСТ.";

// A stored channel line (file bytes) as a row; a line without ':' or ','
// gives only the parts read so far.
ChannelRow RowFromChannelLine(std::string_view text);
// The channel line of a row as the editor writes it (file bytes, code page
// 1251, no line end). A name the operator did not change keeps the bytes it
// was read with.
std::string ChannelLineFromRow(const ChannelRow& row);

// What the OK check found: the row (and the second row of a pair) and the
// text of the box; row 0 when every row passed.
struct ChannelCheck {
  int row = 0;
  int other_row = 0;
  std::string text;
};

// The channel rows of one block; rows are numbered from 1 as in the grid.
class ChannelTable {
 public:
  std::vector<ChannelRow> rows;
  std::vector<bool> duplicate;  // per row, index row - 1

  int Count() const { return static_cast<int>(rows.size()); }
  ChannelRow& Row(int n) { return rows[static_cast<size_t>(n - 1)]; }
  const ChannelRow& Row(int n) const { return rows[static_cast<size_t>(n - 1)]; }

  int MarkDuplicateAddresses();
  bool IsCellValid(int column, int row) const;
  ChannelCheck Check();
  void DeleteRows(int top, int bottom);
  // Inserts an empty row after `row` (0: first); returns its number.
  int InsertRowAfter(int row);
  void Copy(int top, int bottom);
  // Inserts the copied rows after `row`; returns the last row pasted (row
  // when nothing was copied).
  int Paste(int row);
  // New addresses for rows top..bottom from `start` (relative A4 addressing
  // when asked and every row's address is complete).
  void ChangeAddresses(int top, int bottom, const GKADRINFO& start, bool keep_a4);
  // Row 1 is dropped when at least two rows exist and its cells up to the
  // expression are empty.
  void DropEmptyFirstRow();
  bool HasCopy() const { return !copied_.empty(); }

 private:
  std::vector<ChannelRow> copied_;
};

}  // namespace recorder
