/*
 * Compiles control program source into an array of 5-byte commands and moves such arrays to and
 * from files, including the way back from binary to source. Compilation takes two passes over the
 * same lines: the first numbers the commands and collects the labels, the second writes the
 * commands, so that a jump may name a label further down. The first error ends the work and is
 * reported as a text and a line index counted from 0. The conversion back works command by
 * command, so jumps come out as numeric distances rather than labels.
 */
#include "site/program_compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "foundation/message_log.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/program_commands.h"
#include "site/site_list.h"
#include "site/site_text_fields.h"

namespace {

constexpr size_t kCompiledLineLimit = 259;
constexpr size_t kCommandSize = sizeof(SProgCommand);

// `format` must hold exactly one %d. Cyrillic letters take two bytes in UTF-8, so the buffer has
// room for about 100 of them before the text is cut.
std::string Format(const char* format, int value) {
  char text[200];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The line as the compiler reads it: its first 259 characters up to ';'.
std::string CompiledLine(const std::string& line) {
  std::string s = line.substr(0, std::min(line.size(), kCompiledLineLimit));
  // The length 2 is given so that the zero byte is searched for as well; without it the view would
  // hold only ';'.
  const size_t cut = s.find_first_of(std::string_view(";\0", 2));
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// Always returns false, so a caller can report and leave in one statement. A `line` of -1 means
// the error belongs to no single line.
bool Fail(SProgramCompileError* error, std::string text, int line) {
  if (error) {
    error->text = std::move(text);
    error->line = line;
  }
  return false;
}

std::string LineError(int line) { return Format("Ошибка компиляции программы в строке %d", line + 1); }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// `count` stays 0 on every failure. Errors of the first pass leave `commands` untouched, while
// those of the second may leave it partly written. Operand bytes a line does not supply keep what
// the array held before.
bool CompileProgramLines(const std::vector<std::string>& lines, SProgCommand* commands, int capacity, int* count,
                         SProgramCompileError* error) {
  if (count) *count = 0;
  if (error) *error = SProgramCompileError();
  if (lines.empty()) return Fail(error, "Ошибка компиляции: программа не содержит команд !", -1);
  // Without a usable array the capacity is 0, so the first command line ends in the "too long"
  // error instead of a write.
  if (!commands || capacity < 0) capacity = 0;

  std::vector<SProgLabel> labels;
  labels.reserve(64);
  // Pass 1: number the commands so that every label knows its command.
  int n = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = CompiledLine(lines[i]);
    if (IsProgramCommentLine(line.c_str())) continue;
    if (IsProgramLabelLine(line.c_str())) {
      if (static_cast<int>(labels.size()) >= kProgramLabelCapacity) {
        return Fail(error, Format("Ошибка компиляции: слишком много меток в программе (%d)", kProgramLabelCapacity),
                    -1);
      }
      SProgLabel label;
      // `n` is the number of commands so far, which is the index of the next one; labels in a row
      // share it.
      ParseProgramLabel(&label, line.c_str(), n);
      labels.push_back(label);
      continue;
    }
    SProgCommand scratch;
    // A label further down is not in the table yet and gives 2, which still counts as a command. A
    // jump with a bad target is therefore reported only in the second pass.
    const bool counted = ParseProgramJump(&scratch, line.c_str(), n + 1, labels.data(), static_cast<int>(labels.size())) != 0 ||
                         ParseProgramCommand(&scratch, line.c_str());
    if (!counted) return Fail(error, LineError(static_cast<int>(i)), static_cast<int>(i));
    // The controller's store ends here: nothing is written past it.
    if (n >= capacity) {
      return Fail(error, Format("Ошибка компиляции: программа длиннее памяти контроллера (более %d команд) !", capacity),
                  static_cast<int>(i));
    }
    ++n;
  }

  // Pass 2: the commands with every jump resolved.
  n = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = CompiledLine(lines[i]);
    if (IsProgramCommentLine(line.c_str()) || IsProgramLabelLine(line.c_str())) continue;
    // No capacity check is needed here: both passes skip the same lines, so `n` cannot go beyond
    // what the first pass admitted.
    SProgCommand& command = commands[n];
    int label = -1;
    // Results other than 3 go on to ParseProgramCommand, so "JUMP MEM(4)" compiles although no
    // label has that name, while an unknown label fails there as an operand.
    const int jump =
        ParseProgramJump(&command, line.c_str(), n + 1, labels.data(), static_cast<int>(labels.size()), &label);
    // The full distance is worked out again because the stored byte has lost it: 200 would be kept
    // as 200 and read as -56.
    if (jump == 3) {
      // The distance is a signed byte in the controller: it must reach.
      const int distance = static_cast<int16_t>(labels[static_cast<size_t>(label)].command & 0xFFFF) - (n + 1);
      if (distance < kJumpFurthestBack || distance > kJumpFurthestForward) {
        return Fail(error, Format("Ошибка компиляции: метка слишком далеко для перехода в строке %d", static_cast<int>(i) + 1),
                    static_cast<int>(i));
      }
    } else if (!ParseProgramCommand(&command, line.c_str())) {
      return Fail(error, LineError(static_cast<int>(i)), static_cast<int>(i));
    }
    ++n;
  }
  if (n > 0 && commands[n - 1].bytes[0] != kProgEnd) {
    return Fail(error, "Ошибка компиляции: программа должна заканчиваться командой END !",
                static_cast<int>(lines.size()) - 1);
  }
  if (count) *count = n;
  return true;
}

std::vector<std::string> site::SplitProgramLines(std::string_view bytes) { return site::SplitLines(bytes); }

// When the file cannot be read the result is false with an empty error text, and `count` is left
// as it was.
bool site::CompileProgramFile(const std::string& path, SProgCommand* commands, int capacity, int* count,
                        SProgramCompileError* error) {
  if (error) *error = SProgramCompileError();
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes)) return false;
  return CompileProgramLines(site::SplitProgramLines(bytes), commands, capacity, count, error);
}

// `commands` must have room for kProgramCapacity entries. An unreadable source fails without a
// message, as its error text is empty.
bool CompileObjectProgram(int site_index, SProgCommand* commands, int* count) {
  SProgramCompileError error;
  if (site::CompileProgramFile(GetObjectFilePath(site_index, "object.src", 0), commands, kProgramCapacity, count, &error)) {
    return true;
  }
  if (!error.text.empty()) ShowErrorMessage("%s", error.text.c_str());
  return false;
}

std::string site::FormatProgramFile(const SProgCommand* commands, int count) {
  std::string out;
  if (!commands || count <= 0) return out;
  out.resize(static_cast<size_t>(count) * kCommandSize);
  std::memcpy(out.data(), commands, out.size());
  return out;
}

bool site::WriteProgramFile(const std::string& path, const SProgCommand* commands, int count) {
  return sys::WriteFileAtomically(path, site::FormatProgramFile(commands, count));
}

bool site::ReadProgramFile(const std::string& path, SProgCommand* commands, int capacity, int* count) {
  if (count) *count = 0;
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes)) return false;
  // Only whole commands count: 12 bytes give 2, and the last 2 bytes are ignored. Commands beyond
  // the capacity are dropped without an error.
  const int n = static_cast<int>(std::min<size_t>(bytes.size() / kCommandSize, capacity > 0 ? capacity : 0));
  if (commands && n > 0) std::memcpy(commands, bytes.data(), static_cast<size_t>(n) * kCommandSize);
  if (count) *count = n;
  return true;
}

// The bytes 20, 1, 3, 0, 7 become "MOV MEM(3), CONST(7)". Text is put together in UTF-8 and
// converted once at the end, since source files are 1251.
std::string site::ProgramSourceFromBinary(std::string_view prg) {
  std::string text = std::string(kProgramHeaderLine) + "\r\n\r\n";
  const size_t n = std::min<size_t>(prg.size() / kCommandSize, kProgramCapacity);
  for (size_t i = 0; i < n; ++i) {
    SProgCommand command;
    std::memcpy(command.bytes, prg.data() + i * kCommandSize, kCommandSize);
    text += FormatProgramCommand(command);
    text += "\r\n";
  }
  return cp::Utf8ToCp1251(text);
}

bool ConvertProgramToSource(const std::string& prg_path, const std::string& src_path) {
  // An existing source is left alone, so converting cannot replace a program that still has its
  // labels and comments.
  if (FileExists(src_path)) return false;
  std::string prg;
  if (!sys::ReadWholeFile(prg_path, sys::kSiteTableLimit, prg)) return false;
  return sys::WriteFileAtomically(src_path, site::ProgramSourceFromBinary(prg));
}

bool ConvertProgramToSource(int site_index) {
  return ConvertProgramToSource(GetObjectFilePath(site_index, "object.prg", 0),
                                GetObjectFilePath(site_index, "object.src", 0));
}
