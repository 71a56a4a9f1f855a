#pragma once
// DEVICE.INI, the house recorder's configuration: the line reader every
// reader and rewriter of the file uses, the key helpers, the code-page rules
// of its comments, the text of a new file and the replacement of the file by
// a fully written temporary file.
//
// The file's bytes are kept as they are (code page 1251 or 866, line by line);
// only what is shown on screen is converted to UTF-8 (CommentText).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {
class SavedFileCheck;
}

namespace recorder {

// The highest code a channel type may have: the channel record keeps it in
// one byte.
inline constexpr int64_t kMaxChannelTypeCode = 255;

// One parsed line. Fields up to `comment` describe the current line and are
// cleared before each read; `block_counter` and `section` carry over from
// line to line, so one record serves a whole pass.
struct DI_LINE {
  std::string text;           // the line as read (not trimmed, no line end)
  int32_t dual_config = 0;    // DUALCONFIG number, 0 when absent
  std::string name;           // block name, at most 31 characters
  int32_t address = 0;        // -1: block line without address
  bool is_block = false;
  bool is_channel = false;
  bool is_section = false;
  int32_t error = 0;          // 2 nothing after '#' (or ','), 3 name too long
  std::string comment;        // after the first ';', at most 79 characters
  int32_t block_counter = 0;  // ordinal (from 1) of the last block line read
  std::string section = "RUF";
  // The line end of the file being read ("\r\n" or "\n"); every line a
  // rewrite writes ends with it.
  std::string line_end = "\r\n";
};

inline constexpr size_t kMaxBlockName = 31;
inline constexpr size_t kMaxComment = 79;
inline constexpr size_t kMaxSectionName = 31;

// The open input of a pass: the file's bytes, handed out line by line (LF or
// CR LF ends a line). Lines of any length are read whole, so a rewrite never
// drops what follows a long line.
class TextLines {
 public:
  TextLines() = default;
  // Owns the bytes.
  explicit TextLines(std::string bytes) : owned_(std::move(bytes)), bytes_(owned_), open_(true) {}
  // Reads bytes the caller keeps alive for the pass.
  static TextLines Borrow(std::string_view bytes);
  TextLines(TextLines&& other) noexcept { *this = std::move(other); }
  TextLines& operator=(TextLines&& other) noexcept;
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;
  // Reads the whole file; false (and not open) when it cannot be read.
  bool Open(const std::string& path);
  // Reads a DEVICE.INI whole and checks its numbers (ReadCheckedDeviceIni):
  // false (and not open) when it cannot be read (`error` empty) or a number
  // is damaged (the refusal naming the file and the line in `error`).
  bool OpenDeviceIni(const std::string& path, std::string* error);
  bool IsOpen() const { return open_; }
  // The next line without its line end; false at the end of the input.
  bool Next(std::string& line);
  // The file's line end, as its first line ends: "\n" for a bare LF, else
  // "\r\n" (also for a file without any line end).
  const char* LineEnd() const { return LineEndOf(bytes_); }
  static const char* LineEndOf(std::string_view bytes);

 private:
  std::string owned_;
  std::string_view bytes_;
  size_t pos_ = 0;
  bool open_ = false;
};

// The numbers of a DEVICE.INI that the editors show and write back and the
// recorder takes: each block line's DUALCONFIG number (0..65535) and
// address (0..255), each channel line's address levels (0..65535) and the
// keys of each lift block (ZFRT, CheckZfrtLine), a channel line's type
// code written as digits and its mode. A damaged one ("abc",
// nothing, "7x", out of its range) refuses the file in `check` naming its
// line; true when every one is whole. A block line the editor shows as
// "Ошибка в строке" (nothing after '#', too long a name) is no number.
bool CheckDeviceIniNumbers(std::string_view bytes, foundation::SavedFileCheck& check);
// The same for a DEVICE.INI's bytes named `path` (the file, or the
// recorder's file fetched over FTP): false with the refusal in `error`.
bool CheckDeviceIniBytes(const std::string& path, std::string_view bytes, std::string* error);
// Reads a DEVICE.INI whole and checks its numbers: false when it cannot be
// read (`error` empty: the caller says so its own way) or a number is
// damaged (`error` "Файл ... не загружен: неверное значение в строке N:
// ...").
bool ReadCheckedDeviceIni(const std::string& path, std::string& bytes, std::string* error);

void ResetDeviceIniLine(DI_LINE& line);
bool ReadDeviceIniLine(DI_LINE& line, TextLines& input);
// Appends the line's text and the file's line end.
void WriteDeviceIniLine(const DI_LINE& line, std::string& output);
bool IsCodeSection(const DI_LINE& line);

// Trims every character whose code is not above the blank's, at both ends.
std::string_view TrimText(std::string_view text);
// The first `characters` characters of UTF-8 text (a text limited to so many
// characters in the files of code page 1251 keeps whole letters here).
std::string_view Utf8Head(std::string_view text, size_t characters);
// The decimal integer at the beginning of a text: leading blanks and a sign
// accepted, reading stops at the first non-digit; no digits give 0; values
// beyond 32 bits saturate. For a field whose number was checked whole before
// (CheckDeviceIniNumbers, the editors' typed cells): it finds the number
// where the line's other fields follow it.
int32_t IntegerValue(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

std::optional<std::string_view> ValueAfterEquals(std::string_view text);
// The text after the first '=' that follows `key` when `line` begins with
// the key (case-insensitive; the key is a prefix).
std::optional<std::string_view> MatchKey(std::string_view key, std::string_view line);
bool MatchKeyInt(std::string_view key, std::string_view line, int32_t& value);

// Code-page rules of the comments (bytes as unsigned values).
bool LooksLikeDosText(std::string_view text);
void DosToWin(std::string& text);
void WinToDos(std::string& text);
std::string WinToDosCopy(std::string_view text);
// A comment or name as shown: code page 866 text converted to 1251, then the
// 1251 bytes as UTF-8.
std::string CommentText(std::string_view bytes);
// Code page 1251 bytes as UTF-8.
std::string FileTextToUtf8(std::string_view bytes);

// The six lines of a new file, in code page 1251 with CR LF; `created` is
// the date and time text of its second line.
std::string NewDeviceIniText(const std::string& created);
// The current local date and time as the new file's second line shows it.
std::string CreationTimeText();

// The backup name: the file's extension changed to ".~in".
std::string BackupPathOf(const std::string& path);

// Makes the fully written temporary file the new DEVICE.INI. The previous
// file is kept under the backup name first (copied, so the file itself never
// goes missing), then the temporary file is put in its place
// (sys::ReplaceWithFinishedFile: flushed, renamed over it). A failure shows
// "Не удается переименовать файл..." and leaves the file as it was.
bool ReplaceWithTemp(const std::string& path, const std::string& temp_path);

}  // namespace recorder
