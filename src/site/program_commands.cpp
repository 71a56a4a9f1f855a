/*
 * Turns a line of control program text into a 5-byte command and back, driven by constant tables:
 * mnemonics for reading, commands by code for writing, operand names by kind and index for both. A
 * line being read is cut to its limit, matched against the mnemonics and split at commas into
 * fields, which the operand reader turns into kind, marker, index and number. Jumps to labels take
 * a separate path that searches a label table the caller has filled beforehand. Writing and
 * describing start from the stored bytes and look up the same tables by number, so an entry's
 * position is part of the stored format.
 */
#include "site/program_commands.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/typed_number.h"

namespace {

// Longer lines are cut, not refused: what stands past character 199 of a command line is not read.
constexpr size_t kLineLimit = 199;
// Only the first character that is not a blank matters here, so a line that opens with 99 blanks
// counts as empty.
constexpr size_t kMarkLineLimit = 99;
constexpr size_t kOperandKept = 50;
constexpr size_t kOperandUsed = 49;

// The position in `names` is the 3-bit index stored in the command, so entries must not be
// reordered. Names are filled from the front, because the search stops at the first nullptr.
struct KindTable {
  std::array<const char*, 8> names;  // nullptr past the table
  std::array<const char*, 8> texts;  // hint texts, where the kind has them
};

// Name tables by kind; kinds 0, 1, 2 and 4 have none.
const KindTable kTables[16] = {
    {},
    {},
    {},
    {{"STt0", "STt1", "STt2", "STt3", "STohr", "SToff", "STcru", "STwar"},
     {"бит 0 статуса", "бит 1 статуса", "тревога", "есть непереданная инф.", "на охране", "выключен", "неисправен",
      "сработал"}},
    {},
    {{"UPR0", "UPR1", "UPR2", "UPR3", "UPR4", "UPR5", "UPR6", "UPR7"}, {}},
    {{"INP0", "INP1", "INP2", "INP3", "INP4", "INP5", "INP6", "INP7"}, {}},
    {{"PAR0", "PAR1", "PAR2", "PAR3"}, {}},
    {{"MASK0", "MASK1", "MASK2", "MASK3", "MASK4", "MASK5", "MASK6", "MASK7"}, {}},
    {{"CLOCK", "SECOND", "MINUTE", "HOUR", "DAY", "DATE", "MONTH", "YEAR"},
     {"контроль записи в часы", "секунды", "минуты", "часы", "день недели", "дни", "месяцы", "годы"}},
    {{"TICKL", "TICKH", "CYCLE"},
     {"Число системных тиков мл. часть", "Число системных тиков ст. часть", "Сколько тиков занял опрос датчиков"}},
    {{"OPTopros", "OPTsboi", "OPTiegz", "OPTcontur", "OPTblock", "OPTcruwar", "OPTgister", "OPTohr"},
     {"Опрос датчиков", "Информация о сбоях", "Дополнительная информация от ЕГЗ", "Использовать зонность",
      "Блокировка тревоги", "Тревога при неисправности", "Гистерезис 2 градуса", "Система на охране"}},
    {{"GAS", "BlockGAS", "MaskedGAS", "ErrSendKey", "SendKey", "Fire", "MGasFall", "GasCh"},
     {"газ", "блокировка газа", "газ с учетом блокировки", "ошибка посылки запроса кнопок в пульт",
      "запрос информации управления из пультов", "пожар", "Ошибка газа", "изменилось состояние газа"}},
    {{"SRC0", "SRC1", "SRC2", "SRC3", "SRC4", "SRC5", "SRC6", "SRC7"}, {}},
    {{"ZOHR", "ZSRAB", "ZTREV", "ZNSP"}, {"Охрана зоны", "Сработка в зоне", "Тревога в зоне", "Неисправность в зоне"}},
    {{"SIG0", "SIG1", "SIG2", "SIG3", "SIG4", "SIG5", "SIG6", "SIG7"}, {}},
};

// Kinds whose operand has no number.
bool NameAlone(uint8_t kind) { return kind >= 9 && kind <= 12; }

// The fixed forms of kinds without a table.
const char* FixedForm(uint8_t kind) {
  // These words must stay the same as the forms ParseProgramOperand tries, or written text no
  // longer reads back. For nullptr the caller uses the name tables.
  switch (kind) {
    case 0: return "CONST";
    case 1: return "MEM";
    case 2: return "STAT";
    case 4: return "TEMP";
    default: return nullptr;
  }
}

// `ops` is how many operands must be readable before a line is accepted.
struct Command {
  const char* written;
  int ops;
  const char* hint;
  int hint_count;
};

// The row number is the command code, so rows must keep their places. A code taken from stored
// bytes has to be checked against kProgramCommandCodes before it is used here.
const Command kCommands[kProgramCommandCodes] = {
    {"END", 0, "Конец программы", 0},
    {"JUMP+", 1, "строк пропустить", 1},
    {"IF=", 2, "IF =", 2},
    {"IF!=", 2, "IF !=", 2},
    {"IF>", 2, "IF >", 2},
    {"IF<", 2, "IF <", 2},
    {"IFS>", 2, "IF S>", 2},
    {"IFS<", 2, "IF S<", 2},
    {"IFP", 0, "IF P", 0},
    {"ADDS", 2, "+", 2},
    {"SUBS", 2, "-", 2},
    {"ADD", 2, "+", 2},
    {"SUB", 2, "-", 2},
    {"AND", 2, "AND", 2},
    {"OR", 2, "OR", 2},
    {"XOR", 2, "XOR", 2},
    {"OPR", 2, "ОПРОС устройства RUF-47", 2},
    {"EVENT", 1, "регистрация в журнале события", 1},
    {"MUL", 2, "*", 2},
    {"DIV", 2, "/", 2},
    {"MOV", 2, "=", 2},
};

// The order in which mnemonics are recognised: a longer mnemonic before the
// shorter one it begins with.
struct Mnemonic {
  const char* text;
  uint8_t code;
};
// The first match wins. With ADD ahead of ADDS, "ADDS MEM(1), 2" would be taken as code 11 with
// the operand "SMEM(1)" and refused. Both spellings of JUMP give code 1.
const Mnemonic kMnemonics[] = {
    {"END", 0},  {"JUMP+", 1}, {"JUMP", 1},   {"IF=", 2},  {"IF!=", 3}, {"IF>", 4},  {"IF<", 5},  {"IFS>", 6},
    {"IFS<", 7}, {"IFP", 8},   {"ADDS", 9},   {"SUBS", 10}, {"ADD", 11}, {"SUB", 12}, {"AND", 13}, {"OR", 14},
    {"XOR", 15}, {"OPR", 16},  {"EVENT", 17}, {"MUL", 18},  {"DIV", 19}, {"MOV", 20},
};

// Only A-Z is folded. Letters of the upper half of 1251 stay as they are, so Cyrillic label names
// have to agree in case as well.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool ProgramIsBlank(char c) { return c == ' ' || c == '\t'; }
bool ProgramIsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The view points into the caller's buffer and ends at the zero or at `limit`, whichever comes
// first. A null line becomes an empty view.
std::string_view Limited(const char* line, size_t limit) {
  if (!line) return {};
  return std::string_view(line, strnlen(line, limit));
}

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && ProgramIsBlank(s[i])) ++i;
  return s.substr(i);
}

// Characters up to the first ',' (or the end) with blanks, tabs and line
// ends dropped, at most `kept` of them; `rest` gets what follows the field.
std::string Field(std::string_view s, size_t kept, std::string_view* rest) {
  // Blanks inside the field go too, so "CONST ( 5 )" becomes "CONST(5)". Past `kept` characters
  // the scan still runs on to the comma, so that `rest` begins at the right place.
  std::string out;
  size_t i = 0;
  for (; i < s.size() && s[i] != ','; ++i) {
    const char c = s[i];
    if (ProgramIsBlank(c) || c == '\r' || c == '\n') continue;
    if (out.size() < kept) out.push_back(c);
  }
  // `rest` begins with the comma itself and is empty when there was none; the caller has to step
  // over it.
  if (rest) *rest = s.substr(i);
  return out;
}

// Marker and number after a matched form: an optional '*', a whole decimal
// number of 0..255 and, for a form with a parenthesis (`closed`), the ')'
// that ends the operand (blanks and tabs aside). False for anything else: a
// number never becomes its leading digits or its low byte in the program.
bool ReadNumber(std::string_view rest, SProgOperand* operand, bool closed) {
  std::string text;
  for (const char c : rest) {
    if (!ProgramIsBlank(c)) text.push_back(c);
  }
  // For "INP3(*12)" the text here is "*12)": the '*' sets the marker, the ')' is taken off and 12
  // is left as the number.
  const bool marker = !text.empty() && text[0] == '*';
  if (marker) text.erase(0, 1);
  if (closed) {
    if (text.empty() || text.back() != ')') return false;
    text.pop_back();
  }
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 255);
  if (!number) return false;
  operand->marker = marker;
  operand->number = static_cast<uint8_t>(*number);
  return true;
}

// A table name of the kind at the start of `text`: its index, or -1.
int MatchName(uint8_t kind, std::string_view text) {
  // `kind` must be below 16. The name only has to begin the text; what follows it is left to the
  // caller.
  const KindTable& table = kTables[kind];
  // "GasCh" before "GAS", so that each written name reads back as itself.
  if (kind == 12 && StartsWithNoCase(table.names[7], text)) return 7;
  for (int i = 0; i < 8 && table.names[i]; ++i) {
    if (StartsWithNoCase(table.names[i], text)) return i;
  }
  return -1;
}

}  // namespace

// Bits 0-3 of the first byte are the kind, bit 4 the marker and bits 5-7 the index. For example
// 0x76 is kind 6 with the marker and index 3, which is "INP3(*n)".
SProgOperand SProgOperand::FromBytes(const uint8_t bytes[2]) {
  SProgOperand o;
  o.kind = bytes[0] & 0x0F;
  o.marker = (bytes[0] & 0x10) != 0;
  o.index = static_cast<uint8_t>(bytes[0] >> 5);
  o.number = bytes[1];
  return o;
}

void SProgOperand::ToBytes(uint8_t bytes[2]) const {
  // The masks keep an oversized kind or index from spilling into the neighbouring bits; its high
  // bits are dropped.
  bytes[0] = static_cast<uint8_t>((kind & 0x0F) | (marker ? 0x10 : 0) | ((index & 7) << 5));
  bytes[1] = number;
}

// Operand 1 lies in bytes 1-2 and operand 2 in bytes 3-4, after the code byte. Any `which` other
// than 2 means operand 1.
SProgOperand ProgramOperand(const SProgCommand& command, int which) {
  return SProgOperand::FromBytes(command.bytes + (which == 2 ? 3 : 1));
}

void site::SetProgramOperand(SProgCommand* command, int which, const SProgOperand& operand) {
  operand.ToBytes(command->bytes + (which == 2 ? 3 : 1));
}

bool StartsWithNoCase(std::string_view prefix, std::string_view text) {
  // An empty prefix matches nothing, unlike the usual meaning of a prefix test.
  if (prefix.empty() || text.empty() || text.size() < prefix.size()) return false;
  return EqualNoCase(prefix, text.substr(0, prefix.size()));
}

bool IsProgramCommentLine(const char* line) {
  // Skipping blanks before the null test works because Limited turns a null line into an empty
  // view.
  const std::string_view s = SkipBlanks(Limited(line, kMarkLineLimit));
  if (!line) return true;
  return s.empty() || s[0] == ';' || s[0] == '\r' || s[0] == '\n';
}

bool IsProgramLabelLine(const char* line) {
  const std::string_view s = SkipBlanks(Limited(line, kMarkLineLimit));
  return !s.empty() && s[0] == ':';
}

// Drops blanks within the name just as Field does for a jump target, so ":my label" is reached by
// "JUMP my label" and "JUMP mylabel" alike. The caller passes the index of the command that
// follows the label.
bool ParseProgramLabel(SProgLabel* label, const char* line, int command_index) {
  if (!label || !line) return false;
  std::string_view s = SkipBlanks(Limited(line, 259));
  if (s.empty() || s[0] != ':') return false;
  s.remove_prefix(1);
  *label = SProgLabel();
  size_t n = 0;
  for (char c : s) {
    if (ProgramIsBlank(c) || c == '\r' || c == '\n') continue;
    // Stops at 49 characters, so the last byte of the zeroed field stays 0 and ends the name.
    if (n < kProgLabelName - 1) label->name[n++] = c;
  }
  label->command = command_index;
  return true;
}

// Builds the result in a local operand and copies it out only at the end, which keeps the caller's
// operand unchanged on every false return.
bool ParseProgramOperand(SProgOperand* operand, std::string_view text) {
  if (!operand || text.empty()) return false;
  if (text.size() > kOperandUsed) text = text.substr(0, kOperandUsed);
  SProgOperand out;
  // A form that matches with a damaged number refuses the operand.
  bool damaged = false;
  auto fixed = [&](const char* form, uint8_t kind) {
    if (!StartsWithNoCase(form, text)) return false;
    out.kind = kind;
    damaged = !ReadNumber(text.substr(std::strlen(form)), &out, true);
    return true;
  };
  auto named = [&](uint8_t kind) {
    const int index = MatchName(kind, text);
    if (index < 0) return false;
    out.kind = kind;
    out.index = static_cast<uint8_t>(index);
    if (!NameAlone(kind)) {
      // The name and the character after it, the opening parenthesis.
      const size_t skip = std::strlen(kTables[kind].names[index]) + 1;
      // A bare "INP3" passes an empty view on; it lacks the ')' and so the operand is refused.
      damaged = !ReadNumber(skip < text.size() ? text.substr(skip) : std::string_view(), &out, true);
    }
    return true;
  };
  // Two further spellings for kind 7: PORL is index 0 and PORR index 1, so they are written back
  // as PAR0 and PAR1. The 5 is the four letters and the parenthesis.
  auto port = [&]() {
    for (int i = 0; i < 2; ++i) {
      const char* form = i == 0 ? "PORL" : "PORR";
      if (!StartsWithNoCase(form, text)) continue;
      out.kind = 7;
      out.index = static_cast<uint8_t>(i);
      damaged = !ReadNumber(text.size() > 5 ? text.substr(5) : std::string_view(), &out, true);
      return true;
    }
    return false;
  };
  // The chain ends at the first form that matches, even when its number is damaged, so `out` and
  // `damaged` come from one form only.
  const bool matched = fixed("CONST(", 0) || fixed("MEM(", 1) || fixed("STAT(", 2) || named(3) || fixed("TEMP(", 4) ||
                       named(5) || named(6) || port() || named(7) || named(8) || named(9) || named(10) ||
                       named(11) || named(12) || named(13) || named(14) || named(15);
  if (!matched) {
    // A bare number is short for kind 0: "12" reads like "CONST(12)" and "*12" like "CONST(*12)",
    // with no parenthesis expected.
    if (text[0] != '*' && !ProgramIsDigit(text[0])) return false;
    out.kind = 0;
    damaged = !ReadNumber(text, &out, false);
  }
  if (damaged) return false;
  *operand = out;
  return true;
}

namespace {
std::string Marker(const SProgOperand& o) { return o.marker ? "*" : ""; }

// The name of a table entry; entries a reader never produces (a damaged
// file) are written as the kind's letter code and index.
std::string TableName(const SProgOperand& o) {
  const char* name = o.index < 8 ? kTables[o.kind].names[o.index] : nullptr;
  if (name) return name;
  char text[16];
  std::snprintf(text, sizeof text, "K%u_%u", o.kind, o.index);
  return text;
}

std::string TableText(const SProgOperand& o) {
  const char* text = o.index < 8 ? kTables[o.kind].texts[o.index] : nullptr;
  return text ? text : TableName(o);
}
}  // namespace

// For kinds 9 to 12 only the name is written, so a marker or number held in the stored bytes does
// not show in the text.
std::string FormatProgramOperand(const SProgOperand& o) {
  const std::string number = Marker(o) + std::to_string(o.number);
  if (const char* form = FixedForm(o.kind)) return std::string(form) + "(" + number + ")";
  if (NameAlone(o.kind)) return TableName(o);
  return TableName(o) + "(" + number + ")";
}

// Kinds 2 to 8 and 13 give a device, and of these only 6, 8 and 13 a channel; otherwise the
// outputs are set to -1. The device is the plain number byte even when the marker is set.
std::string DescribeProgramOperand(const SProgOperand& o, int* device, int* channel) {
  int d = -1;
  int c = -1;
  const std::string m = Marker(o);
  const std::string n = std::to_string(o.number);
  const std::string index = std::to_string(o.index);
  std::string hint;
  switch (o.kind) {
    case 0: hint = "Непосредственные данные " + m + n; break;
    case 1: hint = "Данные из памяти переменных по адресу [" + m + n + "]"; break;
    case 2: hint = "Статус устройства №" + m + n; d = o.number; break;
    case 3: hint = "Статус устройства №" + m + n + ": " + TableText(o); d = o.number; break;
    case 4: hint = "Температура устройства №" + m + n; d = o.number; break;
    case 5: hint = "Канал управления №" + index + " устройства №" + m + n; d = o.number; break;
    case 6: hint = "Канал контроля №" + index + " устройства №" + m + n; d = o.number; c = o.index; break;
    case 7: hint = "Параметр №" + index + " устройства №" + m + n + ", " + TableName(o); d = o.number; break;
    case 8: hint = "Маска канала контроля №" + index + " устройства №" + m + n; d = o.number; c = o.index; break;
    case 9: hint = "Реальное время: " + TableText(o); break;
    case 10:
    case 11:
    case 12: hint = TableText(o); break;
    case 13:
      hint = "Канал контроля №" + index + " устройства №" + m + n + " без учета масок";
      d = o.number;
      c = o.index;
      break;
    case 14: hint = TableText(o) + " №" + m + n; break;
    // The index is stored from 0 but shown from 1.
    default: hint = "КЗА " + std::to_string(o.index + 1) + " сигнал №" + m + n; break;
  }
  if (device) *device = d;
  if (channel) *channel = c;
  return hint;
}

bool ParseProgramCommand(SProgCommand* command, const char* line) {
  if (!command || !line) return false;
  std::string_view s = Limited(line, kLineLimit);
  // The length is tested before leading blanks are skipped, so they count towards it.
  if (s.size() <= 2) return false;
  s = SkipBlanks(s);
  const Mnemonic* found = nullptr;
  for (const Mnemonic& m : kMnemonics) {
    if (StartsWithNoCase(m.text, s)) {
      found = &m;
      break;
    }
  }
  if (!found) return false;
  // The operands begin right after the mnemonic's own characters.
  s.remove_prefix(std::strlen(found->text));
  s = SkipBlanks(s);
  std::string_view rest;
  const std::string first = Field(s, kOperandKept, &rest);
  // A run of commas and blanks counts as one separator, so an empty field between two commas is
  // passed over.
  size_t i = 0;
  while (i < rest.size() && (ProgramIsBlank(rest[i]) || rest[i] == ',')) ++i;
  const std::string second = Field(rest.substr(i), kOperandKept, nullptr);

  // The code, and each operand that can be read, is stored before the result is known, so after
  // false the command may be partly filled. "MOV MEM(3), 7" gives the bytes 20, 1, 3, 0, 7.
  // Operand bytes the line does not supply keep their former values.
  command->bytes[0] = found->code;
  const int needed = kCommands[found->code].ops;
  SProgOperand o;
  const bool read1 = ParseProgramOperand(&o, first);
  if (read1) site::SetProgramOperand(command, 1, o);
  const bool read2 = ParseProgramOperand(&o, second);
  if (read2) site::SetProgramOperand(command, 2, o);
  return (needed < 1 || read1) && (needed < 2 || read2);
}

int ParseProgramJump(SProgCommand* command, const char* line, int next_index, const SProgLabel* labels,
                     int label_count, int* found) {
  if (!command || !line) return 0;
  std::string_view s = Limited(line, kLineLimit);
  if (s.size() < 3) return 0;
  s = SkipBlanks(s);
  size_t skip = 0;
  if (StartsWithNoCase("JUMP+", s)) skip = 5;
  else if (StartsWithNoCase("JUMP", s)) skip = 4;
  else return 0;
  command->bytes[0] = kProgJump;
  const std::string target = Field(SkipBlanks(s.substr(skip)), kLineLimit, nullptr);
  // Such a target is left to ParseProgramCommand. A label can therefore not be reached if its name
  // begins with a digit or '*'.
  if (target.empty() || target[0] == '*' || ProgramIsDigit(target[0]) || StartsWithNoCase("CONST(", target)) return 1;
  for (int i = 0; labels && i < label_count; ++i) {
    const std::string_view name(labels[i].name, strnlen(labels[i].name, kProgLabelName));
    // Of several labels with the same name the first in the table is taken.
    if (name.empty() || !EqualNoCase(name, target)) continue;
    SProgOperand o;
    // The distance counts from the command after the jump. With the label at command 2 and
    // next_index 6 it is -4, stored as 252; with the label at 9 it is 3. The operand is of kind 0
    // without a marker.
    const int target_index = static_cast<int16_t>(labels[i].command & 0xFFFF);
    o.number = static_cast<uint8_t>((target_index - next_index) & 0xFF);
    site::SetProgramOperand(command, 1, o);
    if (found) *found = i;
    return 3;
  }
  return 2;
}

std::string FormatProgramCommand(const SProgCommand& command) {
  const uint8_t code = command.bytes[0];
  const std::string a = FormatProgramOperand(ProgramOperand(command, 1));
  const std::string b = FormatProgramOperand(ProgramOperand(command, 2));
  if (code >= kProgramCommandCodes) return "НЕИЗВЕСТНАЯ КОМАНДА " + a + ", " + b;
  const Command& c = kCommands[code];
  // The codes listed here and in the next line must agree with the `ops` column: 0 and 8 take no
  // operand, 1 and 17 take one, the others two.
  if (code == 0 || code == 8) return c.written;
  if (code == 1 || code == 17) return std::string(c.written) + " " + a;
  return std::string(c.written) + " " + a + ", " + b;
}

int DescribeProgramCommand(const SProgCommand& command, std::string* text) {
  const uint8_t code = command.bytes[0];
  if (code >= kProgramCommandCodes) {
    if (text) *text = "Э-Э-Э... Типа... Нет слов.";
    return 0;
  }
  if (text) *text = kCommands[code].hint;
  return kCommands[code].hint_count;
}

std::vector<std::string> site::ProgramOperandNames(uint8_t kind) {
  std::vector<std::string> names;
  // The name table has 16 rows, so a larger kind must be turned away before the lookup.
  if (kind >= 16) return names;
  for (const char* name : kTables[kind].names) {
    if (name) names.emplace_back(name);
  }
  return names;
}
