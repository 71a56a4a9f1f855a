#pragma once
// The control-program editor's rules without its window: the caption, the
// status panel texts, the hint for the line under the caret, the lists of
// the command help and of the highlighter's keywords, and writing the
// compiled program and the text into the site's current files.

#include <functional>
#include <string>
#include <vector>

#include "site/controller_records.h"
#include "site/program_compiler.h"

class TLegendList;
class TZVDList;

namespace editors {

// "Программа%s объекта \"%s\": %s%s": level text, site name, "object.src"
// and " *" while the text is changed.
std::string ProgramEditorCaption(int level, const std::string& site_name, bool modified);

// Status panel 0: two blanks, the caret's line, ": " and its column (from 1).
std::string CaretPositionText(int line, int column);
// Status panel 1: "ЗАМЕНА" in overwrite mode, "вставка" in insert mode.
std::string EditModeText(bool overwrite);
// Status panel 2 after a successful check.
std::string CompiledCountText(int commands);

struct ProgramLineHint {
  std::string hint;       // the hint label's text (UTF-8)
  bool has_command = false;
  std::string command;    // panel 2 when has_command: the command as far as it was read
};

// The hint for one line of the text (1251 bytes); the device texts name the
// model of the table's row and the legend of the operand's channel.
ProgramLineHint DescribeProgramLine(const std::string& line, const TZVDList& table, const TLegendList& legends);

// The command help's two fillings: the mnemonics, then the 89 operand forms.
std::vector<std::string> ProgramHelpMnemonics();
std::vector<std::string> ProgramHelpOperandForms();

// The highlighter's keyword lists (compared without regard to case): every
// operand name with "CONST", "MEM", "STAT" and "TEMP", and the reserved
// words of the commands.
std::vector<std::string> ProgramRegisterWords();
std::vector<std::string> ProgramReservedWords();

// Zeroes the buffer (kProgramCapacity commands) and compiles the lines (1251
// bytes each).
bool CompileEditorLines(const std::vector<std::string>& lines, SProgCommand* commands, int* count,
                        SProgramCompileError* error);

// The site's current "object.prg" from the compiled commands: with no
// commands the box "Программа не содержит команд !" and nothing written;
// otherwise the old file goes to the roll-back copies (moved) and the new one
// is written ("Ошибка записи в файл \"%s\" !" when it cannot be).
bool WriteProgramBinary(int site_index, const SProgCommand* commands, int count);

// The site's current "object.src" from the text (1251 bytes): the old file
// goes to the roll-back copies (moved), the text is written, the operator
// log gets "Выход из редактора программ с изменениями: %s" and the main
// window is asked to write the program into the controller
// (services::PostProgramWriteRequest). A failed write is shown with the path.
bool WriteProgramSource(int site_index, const std::string& text);

}  // namespace editors
