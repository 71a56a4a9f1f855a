#pragma once
// The control-program compiler and its back-conversion. A site keeps the
// program as text in "object.src" (1251, CR LF; one command, label or
// comment a line) and compiled in "object.prg" (5-byte commands in program
// order, no header, at most kProgramCapacity of them).

#include <string>
#include <string_view>
#include <vector>

#include "site/controller_records.h"

// The controller's program store and the compiler's label table.
inline constexpr int kProgramCapacity = 1000;
inline constexpr int kProgramLabelCapacity = 500;
// A jump distance is a signed byte in the controller.
inline constexpr int kJumpFurthestBack = -128;
inline constexpr int kJumpFurthestForward = 127;

inline constexpr const char* kProgramHeaderLine = ";*** Данная программа получена из двоичного кода ***";

struct SProgramCompileError {
  std::string text;  // UTF-8
  int line = -1;     // zero-based line to show, -1 for none
};

// Compiles the lines (1251 bytes, without their line ends) into `commands`
// (room for `capacity`, zeroed by the caller). True with the count; false
// with the error. A text with more commands than `capacity` is refused
// before anything is written past the buffer; a jump further than a signed
// byte reaches is refused too.
bool CompileProgramLines(const std::vector<std::string>& lines, SProgCommand* commands, int capacity, int* count,
                         SProgramCompileError* error);

namespace site {

// The file's text as lines: split at LF, the CRs before it dropped.
std::vector<std::string> SplitProgramLines(std::string_view bytes);

// Compiles `path` ("object.src"); false without a message when it cannot be
// read (error->text empty), false with the error when it does not compile.
bool CompileProgramFile(const std::string& path, SProgCommand* commands, int capacity, int* count,
                        SProgramCompileError* error);

}  // namespace site
// CompileProgramFile on the current site file of the site; a compile error
// is shown in an error box.
bool CompileObjectProgram(int site_index, SProgCommand* commands, int* count);

namespace site {

// "object.prg": the commands' bytes.
std::string FormatProgramFile(const SProgCommand* commands, int count);
bool WriteProgramFile(const std::string& path, const SProgCommand* commands, int count);
// At most `capacity` commands; a trailing part of fewer than 5 bytes is
// ignored. False when the file cannot be read.
bool ReadProgramFile(const std::string& path, SProgCommand* commands, int capacity, int* count);

// The text of a compiled program: the header, an empty line and one line per
// command (at most kProgramCapacity), 1251 with CR LF.
std::string ProgramSourceFromBinary(std::string_view prg_bytes);

}  // namespace site
// Writes `src_path` from `prg_path` only when `src_path` does not exist yet
// and `prg_path` can be read; true when written.
bool ConvertProgramToSource(const std::string& prg_path, const std::string& src_path);
// The same for the site's current files.
bool ConvertProgramToSource(int site_index);
