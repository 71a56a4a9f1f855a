/*
 * Builds a site's control program from a list of macro files. GenerateProgram takes the device
 * numbers from the equipment table once, then for each macro sets that macro's own values, finds
 * its file and appends the text with the "%" parameters turned into numbers. The result is
 * gathered in memory and saved only after every macro has been expanded, so an error before that
 * leaves object.src untouched. ChannelHint and ChannelCaption stand apart from this and only give
 * readable names for a device and channel.
 */
#include "editors/program_generator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/message_log.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "site/site_list.h"

namespace editors {

// The order is tied to the fixed indexes in SetMacroValues (0 to 10) and SetTableValues (11 to
// 15), so a name and its value must move together. Names are matched as prefixes in this order; a
// longer name that begins with a shorter one would have to come first.
const std::array<const char*, kMacroValueCount> kMacroNames = {
    "%TML", "%ZONE", "%DA", "%DC", "%BA", "%BC", "%LA", "%LC", "%TIMER", "%USR1", "%USR2",
    "%OMVR", "%UVL", "%KZA1", "%KZA2", "%KZA3"};

// Leaves values 11 and up alone, so the table's device numbers, set once, hold for every macro in
// the list.
void SetMacroValues(const TProgTemplate& m, int position, MacroValues* v) {
  MacroValues& values = *v;
  values[0] = static_cast<uint8_t>(position);
  values[1] = static_cast<uint8_t>(m.ZONE);
  values[2] = m.DA;
  // The count is stored one lower, as the last index: a DC of 3 gives 2. A DC of 0 wraps to 255 in
  // the byte.
  values[3] = static_cast<uint8_t>(m.DC - 1);
  values[4] = m.BA;
  values[5] = static_cast<uint8_t>(m.BC - 1);
  values[6] = m.LA;
  values[7] = static_cast<uint8_t>(m.LC - 1);
  values[8] = m.TIMER;
  values[9] = m.USR1;
  values[10] = m.USR2;
}

void SetTableValues(const TZVDList& table, MacroValues* v) {
  MacroValues& values = *v;
  // Cleared first, so a device type that is missing from the table expands to 0.
  for (int i = 11; i < kMacroValueCount; ++i) values[i] = 0;
  bool omvr = false, uvl = false;
  int kza = 0;
  for (int i = 0; i < table.count(); ++i) {
    const SZvdRow& row = table.at(i);
    // The first row of this type in table order wins; the flag keeps later ones from replacing it.
    if (row.TYPE == kTypeOmvr && !omvr) {
      values[11] = row.number;
      omvr = true;
    } else if (row.TYPE == 6 && !uvl) {
      values[12] = row.number;
      uvl = true;
    } else if (row.TYPE == 17 && kza < 3) {
      // The first three rows of this type fill indexes 13, 14 and 15 in table order. The limit in
      // the condition keeps a fourth from writing past the end of the array.
      values[13 + kza++] = row.number;
    }
  }
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Tests whether the name stands at this position, whatever follows it. Text that ends before the
// name does is no match.
bool SameIgnoringCase(const std::string& text, size_t at, const char* name) {
  for (size_t i = 0; name[i]; ++i) {
    if (at + i >= text.size()) return false;
    const char a = text[at + i], b = name[i];
    // The casts are needed because std::toupper is undefined for negative values, which bytes
    // above 127 can be as plain char.
    if (std::toupper(static_cast<unsigned char>(a)) != std::toupper(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

}  // namespace

// Copies plain text through and replaces each known parameter, with the arithmetic written behind
// it, by one decimal number from 0 to 255. On failure, out keeps what was appended before the bad
// parameter, so the caller has to discard it.
bool ExpandMacros(const std::string& source, const MacroValues& values, std::string* out, std::string* bad) {
  size_t i = 0;
  while (i < source.size()) {
    if (source[i] != '%') {
      *out += source[i++];
      continue;
    }
    bool any = false;
    for (int n = 0; n < kMacroValueCount; ++n) {
      // The test is repeated for each name because a match moves i forward. A second parameter
      // directly behind the first is taken in this pass if its name comes later in the list,
      // otherwise in the next round of the outer loop.
      if (i >= source.size() || source[i] != '%' || !SameIgnoringCase(source, i, kMacroNames[n])) continue;
      const size_t start = i;
      // Blanks after the name are consumed even when no operator follows: with DA 7, "%DA , 5"
      // becomes "7, 5".
      i += std::char_traits<char>::length(kMacroNames[n]);
      while (i < source.size() && Blank(source[i])) ++i;
      int value = values[static_cast<size_t>(n)];
      // Each operator is tried once, in this order. With DA 5, "%DA*2+1" gives 11; an operator
      // outside the sequence ends the parameter and is copied as text.
      for (char op : {'*', '/', '+', '-'}) {
        if (i >= source.size() || source[i] != op) continue;
        ++i;
        while (i < source.size() && Blank(source[i])) ++i;
        // A signed decimal: its first character and the digits after it.
        const size_t number_start = i;
        if (i < source.size()) ++i;
        while (i < source.size() && std::isdigit(static_cast<unsigned char>(source[i]))) ++i;
        const long number = std::strtol(source.substr(number_start, i - number_start).c_str(), nullptr, 10);
        while (i < source.size() && Blank(source[i])) ++i;
        switch (op) {
          // Each step is cut to a byte at once, before the next operator sees it: 200*2 is 400 and
          // becomes 144, and 3-5 becomes 254.
          case '*': value = (value * number) & 0xFF; break;
          case '/':
            // A "/" without a number behind it also ends here, since strtol then returns 0.
            if (number == 0) {
              if (bad) *bad = source.substr(start, i - start);
              return false;
            }
            value = (value / number) & 0xFF;
            break;
          case '+': value = (value + number) & 0xFF; break;
          default: value = (value - number) & 0xFF; break;
        }
      }
      *out += std::to_string(value & 0xFF);
      any = true;
    }
    // A "%" that starts no known name is copied as it is; stepping over it also keeps the outer
    // loop from standing still.
    if (!any) *out += source[i++];
  }
  return true;
}

std::string ResolveMacroFile(int site_index, const std::string& name) {
  if (name.empty()) return name;
  if (IsFullPath(name)) return name;
  auto exists = [](const std::string& path) { return std::ifstream(path).good(); };
  // The site folder is searched first, so a site's own file takes precedence over one of the same
  // name in "program/".
  const std::string in_site = GetObjectFilePath(site_index, name, 0);
  if (exists(in_site)) return in_site;
  const std::string in_program = ProgramFolder + "program/" + name;
  if (exists(in_program)) return in_program;
  return name;
}

std::string ChannelHint(int row, int channel) {
  if (row == 255) return "нет";
  return "номер: " + std::to_string(row) + "  канал: " + std::to_string(channel);
}

// Prefers legends to model names: legend 0 names the device, and the channel's legend follows
// after a dot. With legend 0 "Hall" and no legend for channel 2 of row 4, the result is
// "Hall.[№4,2]". Without legend 0, the model from the table is used, or a note that the row is not
// configured.
std::string ChannelCaption(const TZVDList& table, const TLegendList& legends, int row, int channel) {
  char text[400];
  const auto r = static_cast<uint8_t>(row), c = static_cast<uint8_t>(channel);
  if (legends.Exists(r, 0)) {
    std::string caption = legends.GetText(r, 0);
    if (channel != 0) {
      if (legends.Exists(r, c)) {
        caption += "." + legends.GetText(r, c);
      } else if (channel == 255) {
        caption += ".Температура";
      } else {
        std::snprintf(text, sizeof text, ".[№%u,%u]", static_cast<unsigned>(row), static_cast<unsigned>(channel));
        caption += text;
      }
    }
    return caption;
  }
  SZvdRow device;
  if (table.GetRow(row, &device)) {
    std::snprintf(text, sizeof text, "%s №%u, %u", GetEquipmentTypeName(device).c_str(), static_cast<unsigned>(row),
                  static_cast<unsigned>(channel));
  } else {
    std::snprintf(text, sizeof text, "№%u, %u нет в конфигурации !", static_cast<unsigned>(row),
                  static_cast<unsigned>(channel));
  }
  return text;
}

namespace {

constexpr long kMacroFileLimit = 65535;
constexpr size_t kProgramLimit = 100000;

// The position of the start of the last line whose text before any ";"
// holds "END"; 0 without one.
size_t LastEndLine(const std::string& text) {
  size_t last = 0, at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The line end belongs to the line, so the next search starts at a line start; a last line
    // without one ends at the end of the text and so ends the loop.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.resize(comment);
    // For "A\nEND\nB" this gives 2, the offset where the END line begins.
    if (line.find("END") != std::string::npos) last = at;
    at = end;
  }
  return last;
}

}  // namespace

bool GenerateProgram(int site_index, const TZVDList& table, const TProgTemplateList& macros, bool append) {
  MacroValues values{};
  SetTableValues(table, &values);
  // The program's texts are kept in the site's code page (1251).
  std::string out;
  bool preamble = false;
  for (int i = 0; i < table.count(); ++i) {
    const SZvdRow& row = table.at(i);
    if (row.TYPE != 11) continue;
    // The heading is written once, before the first matching row, and left out when the table has
    // no such row.
    if (!preamble) {
      out += cp::Utf8ToCp1251(";*** Сгенерировано автоматически программой ORMIX ***\r\n; Выключение пищалок всех ЗМИ\r\n");
      preamble = true;
    }
    char line[80];
    std::snprintf(line, sizeof line, "MOV UPR7(%u), 0\r\nMOV MASK7(%u), 0\r\n", static_cast<unsigned>(row.number),
                  static_cast<unsigned>(row.number));
    out += line;
  }
  for (int i = 0; i < macros.count(); ++i) {
    SetMacroValues(macros.at(i), i, &values);
    const std::string path = ResolveMacroFile(site_index, macros.at(i).TAKTIKS);
    std::string source;
    if (path.empty() || !sys::ReadWholeFile(path, sys::kSiteTableLimit, source)) {
      ShowErrorMessage("Ошибка загрузки программы макроса ! (%s)", path.c_str());
      return false;
    }
    if (static_cast<long>(source.size()) >= kMacroFileLimit) {
      ShowErrorMessage("Слишком большая программа макроса: %ld байт ! (%s)", static_cast<long>(source.size()),
                       path.c_str());
      return false;
    }
    std::string bad;
    // The expansion is appended directly to the program, so the macros follow one another in list
    // order.
    if (!ExpandMacros(source, values, &out, &bad)) {
      // A division by zero in a parameter: the generation stops here.
      ShowErrorMessage("Деление на ноль в параметре макроса \"%s\" ! (%s)", cp::Cp1251ToUtf8(bad).c_str(),
                       path.c_str());
      return false;
    }
  }
  out += cp::Utf8ToCp1251("\r\n;***** КОНЕЦ ПРОГРАММЫ *****\r\nEND\r\n");
  if (out.size() >= kProgramLimit) {
    ShowErrorMessage("Получилась слишком большая программа !");
    return false;
  }
  const std::string src = GetObjectFilePath(site_index, "object.src", 0);
  std::string old;
  // A missing object.src is no error when appending: the old text just stays empty. One that
  // exists but cannot be read stops the generation, so it is not overwritten.
  if (append && sys::FileExists(src) && !sys::ReadWholeFile(src, sys::kSiteTableLimit, old)) {
    ShowErrorMessage("Ошибка загрузки программы ! (%s)", src.c_str());
    return false;
  }
  // The old text is kept up to the start of its last END line; that line and all behind it give
  // way to the new part, which brings its own END.
  const std::string text = append ? old.substr(0, LastEndLine(old)) + "\r\n" + out : out;
  const services::FileSave saved = services::SaveUserFile(src, text);
  if (!saved.ok) {
    ShowErrorMessage("Ошибка записи полученной программы ! (%s)\n%s", src.c_str(), saved.reason.c_str());
    return false;
  }
  // The compiled program no longer belongs to the new source: it goes to
  // "OLD/" only now, so a source that could not be written keeps it.
  BackupFileToOld(GetObjectFilePath(site_index, "object.prg", 0), false);
  return true;
}

}  // namespace editors
