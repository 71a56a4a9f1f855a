#pragma once
// The instruction set of the controller's control program: the compiled
// 5-byte command (SProgCommand of site/controller_records.h: code, then two
// 2-byte operands, each kind/marker/index byte first and number byte
// second), the text form of commands and operands in both directions, the
// comment, label and jump lines, and the Russian hints of the editor.
//
// Texts are the program file's bytes (1251); mnemonics and operand names
// are ASCII. Hints are UTF-8. All functions are free of state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/controller_records.h"

inline constexpr int kProgramCommandCodes = 21;  // 0 .. 20
inline constexpr uint8_t kProgEnd = 0;
inline constexpr uint8_t kProgJump = 1;
inline constexpr size_t kProgLabelName = 50;

struct SProgOperand {
  uint8_t kind = 0;    // 0 .. 15
  bool marker = false; // "*" before the number
  uint8_t index = 0;   // position in the kind's name table
  uint8_t number = 0;

  // The two bytes as a command holds them.
  static SProgOperand FromBytes(const uint8_t bytes[2]);
  void ToBytes(uint8_t bytes[2]) const;
};

#pragma pack(push, 1)
struct SProgLabel {
  char name[kProgLabelName] = {};  // zero-terminated within the field
  int32_t command = 0;             // index of the command the label marks
};
#pragma pack(pop)
static_assert(sizeof(SProgLabel) == 54);

// Operand 1 or 2 of a command.
SProgOperand ProgramOperand(const SProgCommand& command, int which);
namespace site {

void SetProgramOperand(SProgCommand* command, int which, const SProgOperand& operand);
// The operand names of a kind in index order (kinds 0, 1, 2 and 4 have none
// and give an empty list; "PORL" and "PORR" are only read, not listed).
std::vector<std::string> ProgramOperandNames(uint8_t kind);

}  // namespace site

bool StartsWithNoCase(std::string_view prefix, std::string_view text);
bool IsProgramCommentLine(const char* line);
bool IsProgramLabelLine(const char* line);
bool ParseProgramLabel(SProgLabel* label, const char* line, int command_index);

// An operand's text; false (the operand unchanged) for none, or for a form
// whose number is not a whole decimal number of 0..255 (with its ')').
bool ParseProgramOperand(SProgOperand* operand, std::string_view text);
std::string FormatProgramOperand(const SProgOperand& operand);
// The hint, with the device and channel the operand names (-1 for none).
std::string DescribeProgramOperand(const SProgOperand& operand, int* device = nullptr, int* channel = nullptr);

bool ParseProgramCommand(SProgCommand* command, const char* line);
// 0 no jump line; 1 a jump whose target reads as an operand (an ordinary
// command); 2 a label that is not in the table; 3 the distance to the label
// written into operand 1 (modulo 256); `found` (when given) gets the index
// of the label in the table.
int ParseProgramJump(SProgCommand* command, const char* line, int next_index, const SProgLabel* labels,
                     int label_count, int* found = nullptr);
std::string FormatProgramCommand(const SProgCommand& command);
// The hint; the result is the hint count of the command.
int DescribeProgramCommand(const SProgCommand& command, std::string* text);
