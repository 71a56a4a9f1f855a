/*
 * Supplies the texts and file writes behind a control-program editor: caption and status texts,
 * the hint for one program line, word lists, and the way from edited lines to stored files.
 * CompileEditorLines fills the command buffer that WriteProgramBinary formats and saves, while
 * WriteProgramSource saves the raw text and then posts a request to the main window. No state is
 * kept here between calls; tables, buffers and text come from the caller. Both writers show a
 * message box before they return false.
 */
#include "editors/program_editor_text.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "editors/editor_site_access.h"
#include "foundation/message_log.h"
#include "platform/safe_file.h"
#include "services/main_window_services.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/program_commands.h"
#include "site/site_list.h"

namespace {

// The part of a line the hint looks at.
constexpr size_t kHintLineLimit = 199;

// " (model.legend)" of an operand; each part empty when the operand names no
// device or no channel.
std::string DeviceText(int device, int channel, const TZVDList& table, const TLegendList& legends) {
  std::string model;
  std::string legend;
  if (device >= 0) {
    SZvdRow row;
    // A device that the table lacks still gets a text: the row is cleared so that the type name is
    // taken from defined fields.
    if (!table.GetRow(device, &row)) row.Clear();
    model = GetEquipmentTypeName(row);
    // Legend 0 is the device's own name, as ChannelCaption in the generator uses it, so an
    // operand's channel 0 reads legend 1.
    if (channel >= 0) legend = legends.GetText(static_cast<uint8_t>(device), static_cast<uint8_t>(channel + 1));
  }
  return " (" + model + "." + legend + ")";
}

void AppendForms(std::vector<std::string>* out, uint8_t kind, const char* tail) {
  for (const std::string& name : site::ProgramOperandNames(kind)) out->push_back(name + tail);
}

}  // namespace

std::string editors::ProgramEditorCaption(int level, const std::string& site_name, bool modified) {
  return "Программа" + LevelSuffix(level, true) + " объекта \"" + site_name + "\": object.src" + (modified ? " *" : "");
}

std::string editors::CaretPositionText(int line, int column) {
  return "  " + std::to_string(line) + ": " + std::to_string(column);
}

std::string editors::EditModeText(bool overwrite) { return overwrite ? "ЗАМЕНА" : "вставка"; }

std::string editors::CompiledCountText(int commands) {
  return "Программа создана успешно: " + std::to_string(commands) + " команд ФНВ";
}

editors::ProgramLineHint editors::DescribeProgramLine(const std::string& line, const TZVDList& table,
                                                      const TLegendList& legends) {
  std::string text = line.substr(0, std::min(line.size(), kHintLineLimit));
  // Anything after a zero byte is dropped, so that the string's length agrees with what the
  // parsers see through c_str().
  text = text.substr(0, std::strlen(text.c_str()));
  // The comment is cut off before any parser runs; a line that starts with ";" becomes empty here.
  if (const size_t semicolon = text.find(';'); semicolon != std::string::npos) text.resize(semicolon);
  ProgramLineHint result;
  if (IsProgramLabelLine(text.c_str())) {
    result.hint = "Метка.";
    return result;
  }
  if (IsProgramCommentLine(text.c_str())) {
    result.hint = "Пустая строка или комментарий.";
    return result;
  }
  SProgCommand command;
  result.has_command = true;
  // Only the result 2 counts as a jump; with any other result the same text is tried as an
  // ordinary command.
  if (ParseProgramJump(&command, text.c_str(), 1, nullptr, 0) == 2) {
    result.hint = "Переход на метку.";
  } else if (ParseProgramCommand(&command, text.c_str())) {
    std::string command_hint;
    // The result is the number of operands to describe. With 1, the second text stays empty and
    // the hint ends after the quoted command text and its blanks.
    const int parts = DescribeProgramCommand(command, &command_hint);
    std::string operand_text[2];
    for (int which = 1; which <= 2; ++which) {
      if (parts < which) continue;
      // Reset for each operand, so the second never inherits the first one's device. If both stay
      // -1, DeviceText adds " (.)".
      int device = -1;
      int channel = -1;
      const std::string hint = DescribeProgramOperand(ProgramOperand(command, which), &device, &channel);
      operand_text[which - 1] = hint + DeviceText(device, channel, table, legends);
    }
    result.hint = operand_text[0] + "   \"" + command_hint + "\"   " + operand_text[1];
  } else {
    result.hint = "Непонятная команда !";
  }
  // Also runs for a line that was not understood, so the panel has a text whenever has_command is
  // set.
  result.command = FormatProgramCommand(command);
  return result;
}

std::vector<std::string> editors::ProgramHelpMnemonics() {
  return {"END",  "JUMP+ ", "IF= ", "IF!= ", "IF> ", "IF< ", "IFS> ", "IFS< ", "IFP",    "ADDS", "SUBS ",
          "ADD ", "SUB ",   "AND ", "OR ",   "XOR ", "OPR ", "EVENT ", "MUL ", "DIV ", "MOV "};
}

std::vector<std::string> editors::ProgramHelpOperandForms() {
  std::vector<std::string> forms{"CONST()", "MEM()", "STAT()", "TEMP()"};
  AppendForms(&forms, 3, "()");
  AppendForms(&forms, 5, "()");
  AppendForms(&forms, 6, "()");
  forms.insert(forms.end(), {"PORL()", "PORR()"});
  AppendForms(&forms, 7, "()");
  AppendForms(&forms, 8, "()");
  for (uint8_t kind : {9, 10, 11, 12}) AppendForms(&forms, kind, "");
  for (uint8_t kind : {13, 14, 15}) AppendForms(&forms, kind, "()");
  return forms;
}

// Goes through all sixteen operand kinds, unlike the help list, which picks kinds one by one and
// spells out the others. Repeated names are not filtered out.
std::vector<std::string> editors::ProgramRegisterWords() {
  std::vector<std::string> words{"CONST", "MEM", "STAT", "TEMP", "PORL", "PORR"};
  for (uint8_t kind = 0; kind < 16; ++kind) AppendForms(&words, kind, "");
  return words;
}

std::vector<std::string> editors::ProgramReservedWords() {
  return {"ADD", "ADDS", "AND", "DIV", "END", "EVENT", "IF!=", "IF<", "IF=", "IF>", "IFP",
          "IFS<", "IFS>", "JUMP", "MOV", "MUL", "OPR", "OR", "SUB", "SUBS", "XOR"};
}

bool editors::CompileEditorLines(const std::vector<std::string>& lines, SProgCommand* commands, int* count,
                                 SProgramCompileError* error) {
  // The whole capacity is cleared, not just the part about to be filled, so no command of an
  // earlier compile remains. The caller's buffer must therefore hold kProgramCapacity commands.
  for (int i = 0; i < kProgramCapacity; ++i) commands[i] = SProgCommand();
  return CompileProgramLines(lines, commands, kProgramCapacity, count, error);
}

bool editors::WriteProgramBinary(int site_index, const SProgCommand* commands, int count) {
  if (count <= 0) {
    ShowErrorMessage("%s", "Программа не содержит команд !");
    return false;
  }
  const std::string path = GetObjectFilePath(site_index, "object.prg", 0);
  // An empty path skips the save and leaves a default result, which passes through the same check
  // as a real one.
  const services::FileSave saved =
      path.empty() ? services::FileSave{}
                   : services::SaveUserFile(path, site::FormatProgramFile(commands, count));
  if (!saved.ok) {
    ShowErrorMessage("Ошибка записи в файл \"%s\" !\n%s", path.c_str(), saved.reason.c_str());
    return false;
  }
  return true;
}

bool editors::WriteProgramSource(int site_index, const std::string& text) {
  const std::string path = GetObjectFilePath(site_index, "object.src", 0);
  const services::FileSave saved = path.empty() ? services::FileSave{} : services::SaveUserFile(path, text);
  if (!saved.ok) {
    ShowErrorMessage("Ошибка записи в файл \"%s\" !\n%s", path.c_str(), saved.reason.c_str());
    return false;
  }
  // Reached only after a successful save: a failed write is neither logged nor followed by the
  // request to the main window.
  LogOperator("Выход из редактора программ с изменениями: %s", SiteName(site_index).c_str());
  // The main window compiles the saved text and writes the program into the
  // controller.
  services::PostProgramWriteRequest();
  return true;
}
