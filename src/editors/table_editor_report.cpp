/*
 * Builds texts from the equipment table and its legends, and applies bulk changes to contact hubs,
 * without talking to a controller. The report writes one tab-separated line per row found,
 * followed by indented detail lines for some types; the row's TYPE decides how LEFT, RIGHT, ADD
 * and TEMP are read. The gatekeeper text depends on table order, because a controller row claims
 * rows that come after it. The bulk functions change the table in memory.
 */
#include "editors/table_editor_report.h"

#include <algorithm>

#include "foundation/text_file_functions.h"

namespace editors {

namespace {

const char* const kPositions[] = {"нормальный", "инверсный", "левый", "правый"};
constexpr const char* kTriggered = "<СРАБАТЫВАНИЕ>";

bool Bit(unsigned value, int bit) { return (value >> bit) & 1; }

// The first `chars` characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t chars) {
  size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a letter and are not counted. The loop stops at the lead
    // byte of the first letter past the limit, so the cut does not split a letter.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == chars) break;
      ++count;
    }
  }
  return text.substr(0, i);
}

// A mode line of types 29, 31 (channel 8) and 32.
std::string ModeLine(int n, int mode, const std::string& legend, bool add, bool matching_as_fourth) {
  const char* const kModes[] = {nullptr, "ОХР", "ПОЖ", matching_as_fourth ? "СОГЛ" : "ДЫМ"};
  // Mode 0 has to leave here: its table entry is a null pointer that must not reach the format
  // call.
  if (mode == 0) return std::string();
  // For type 32 an active channel in mode 3 is reported as switched on, not as triggered.
  const char* state = add ? ((matching_as_fourth && mode == 3) ? "<ВКЛЮЧЕНО>" : kTriggered) : "";
  return FormatText("\t\t\t\t\t%u. %s %s %s\r\n", static_cast<unsigned>(n), kModes[mode], legend.c_str(), state);
}

std::string DetailLines(const SZvdRow& row, const TLegendList& legends) {
  std::string out;
  auto legend = [&](int channel) { return legends.GetText(row.number, static_cast<uint8_t>(channel)); };
  auto has = [&](int channel) { return legends.Exists(row.number, static_cast<uint8_t>(channel)); };
  switch (row.TYPE) {
    case 3:
      for (int n = 1; n <= 5; ++n) {
        // A channel out of use is still listed, marked "_", when it has a legend; without one it
        // is skipped.
        if (!Bit(row.LEFT, n - 1) && !has(n)) continue;
        out += FormatText("\t\t\t\t\t%u. %s %s %s %s\r\n", static_cast<unsigned>(n), Bit(row.LEFT, n - 1) ? "X" : "_",
                      legend(n).c_str(), Bit(row.RIGHT, n - 1) ? "[ПОЖ]" : "", Bit(row.ADD, n - 1) ? kTriggered : "");
      }
      if (row.LEFT & 0x20)
        out += FormatText("\t\t\t\t\t%s %s Обрыв дымового шлейфа\r\n", "X", (row.ADD & 0x20) ? kTriggered : "");
      if ((row.LEFT & 0x40) || has(7))
        out += FormatText("\t\t\t\t\t%s %s Сработка дыма %s\r\n", (row.LEFT & 0x40) ? "X" : "_",
                      (row.ADD & 0x40) ? kTriggered : "", legend(7).c_str());
      break;
    case 9:
      out += "\t\t\t\t\tОбъект: " + legend(1) + "\r\n";
      out += "\t\t\t\t\tПароль: " + legend(2) + "\r\n";
      out += "\t\t\t\t\tТелефон 1: " + legend(3) + "\r\n";
      out += "\t\t\t\t\tТелефон 2: " + legend(4) + "\r\n";
      break;
    case 24: {
      // LEFT holds channels 1 to 8 and RIGHT 9 to 16: LEFT 0x01 with RIGHT 0x80 gives 0x8001,
      // channels 1 and 16. ADD and TEMP combine the same way for the states.
      const unsigned zones = row.LEFT + 256u * row.RIGHT;
      const unsigned states = row.ADD + 256u * static_cast<uint8_t>(row.TEMP);
      for (int n = 1; n <= 16; ++n) {
        if (!Bit(zones, n - 1) && !has(n)) continue;
        out += FormatText("\t\t\t\t\t%u. %s %s %s\r\n", static_cast<unsigned>(n), Bit(zones, n - 1) ? "X" : "_",
                      legend(n).c_str(), Bit(states, n - 1) ? kTriggered : "");
      }
      break;
    }
    case 29:
      for (int n = 1; n <= 8; ++n)
        out += ModeLine(n, Bit(row.LEFT, n - 1) + 2 * Bit(row.RIGHT, n - 1), legend(n), Bit(row.ADD, n - 1), false);
      break;
    case 30:
    case 31: {
      const int last = row.TYPE == 30 ? 8 : 7;
      for (int n = 1; n <= last; ++n) {
        if (!Bit(row.LEFT, n - 1) && !has(n)) continue;
        out += FormatText("\t\t\t\t\t%u. %s %s %s\r\n", static_cast<unsigned>(n), Bit(row.RIGHT, n - 1) ? "ПОЖ" : "ОХР",
                      legend(n).c_str(), Bit(row.ADD, n - 1) ? kTriggered : "");
      }
      if (row.TYPE == 31) out += ModeLine(8, Bit(row.LEFT, 7) + 2 * Bit(row.RIGHT, 7), legend(8), Bit(row.ADD, 7), false);
      break;
    }
    case 32:
      for (int n = 1; n <= 4; ++n)
        out += ModeLine(n, Bit(row.LEFT, n - 1) + 2 * Bit(row.RIGHT, n - 1), legend(n), Bit(row.ADD, n - 1), true);
      break;
    default: break;
  }
  return out;
}

}  // namespace

std::string ReportNote(const SZvdRow& row) {
  switch (row.TYPE) {
    case 2:
    case 18: return FormatText("Л: %u  П: %u", row.LEFT, row.RIGHT);
    case 3: {
      std::string note;
      if (row.RIGHT & 0x20) note += "Фильтр контактов ";
      if (row.RIGHT & 0x40) note += "Фильтр дым ";
      if (row.RIGHT & 0x80) note += "Контакт вместо дыма ";
      return note;
    }
    case 8: return FormatText("Устр.: %u", row.LEFT);
    case 9: return FormatText("Диспетчерская: %u Пункт: %u", row.LEFT, row.RIGHT);
    case 14: return FormatText("Гистер., в 0.2%% НКПР: %u", row.LEFT);
    case 17: return FormatText("Сигн.: %u  Пункт: %u", row.LEFT, row.RIGHT);
    case 19: return FormatText("Гистер. с шагом 0.1%% НКПР: %u", row.LEFT);
    // The top two bits give 0 to 3, which stays inside the four positions: RIGHT 0x85 is zone 5,
    // "левый".
    case 22: return FormatText("Зона: %u  Расположение: %s", row.RIGHT & 0x3F, kPositions[row.RIGHT >> 6]);
    default: return std::string();
  }
}

std::string TableReport(const TableEditorData& data, const std::vector<int>& order, const std::string& now) {
  std::string text = FormatText("Конфигурация ФНВ объекта \"%s\" [%d устройств РУФ47]  (%s ORMIX®)\r\n\r\n",
                            data.SiteName().c_str(), data.Table.count(), now.c_str());
  text += "№\tАдрес\tТип\tСтатус\tНазвание\tПримечание\tТемпература\tСвязь%\tСбоев\r\n";
  // Taking the smaller count keeps the lookup within the first LinkStatCount records.
  const int search = std::min(data.Table.count(), data.LinkStatCount);
  for (int number : order) {
    SZvdRow row;
    if (!data.Table.GetRow(number, &row)) continue;
    const SLinkStatRecord* stat = FindLinkStat(data.LinkStats, search, row.number);
    // Quality is scaled from 255 to a percentage and rounded down, so 128 prints 50; a row without
    // statistics prints zeros.
    text += FormatText("%u\t%u\t%s\t%s\t%s\t%s\t%d\t%u\t%u\r\n", row.number, row.ADDR, GetEquipmentTypeName(row).c_str(),
                   row.StateLetters().c_str(), data.Legends.GetText(row.number, 0).c_str(), ReportNote(row).c_str(),
                   static_cast<int>(row.TEMP), stat ? stat->quality * 100u / 255u : 0u,
                   stat ? static_cast<unsigned>(stat->failures) : 0u);
    text += DetailLines(row, data.Legends);
  }
  return text;
}

// A controller row's LEFT tells how many of the following rows stand behind it. With LEFT 2 the
// next two rows are considered and later ones ignored until another controller row. Cancelling
// returns before `out` is touched, so the caller keeps its old text.
bool GatekeeperConfig(const TableEditorData& data, const PrefixQuestion& ask, std::string* out) {
  std::string aliases, incoming, outgoing, prefix;
  int counter = 1;
  int left = 0;
  for (int i = 0; i < data.Table.count(); ++i) {
    const SZvdRow& row = data.Table.at(i);
    if (row.TYPE == kTypeController) {
      if (!ask(prefix)) return false;
      left = row.LEFT;
      continue;
    }
    if (left <= 0) continue;
    // Rows of other types use up a place too, so the count drops before the type is looked at.
    --left;
    std::string alias;
    if (row.TYPE == 22) {
      // The counter runs on from one controller to the next instead of restarting with a new
      // prefix: prefix "12" and counter 3 give "1203".
      alias = "\"" + prefix + FormatText("%02d", counter) + "\"";
      ++counter;
    } else if (row.TYPE == 26) {
      alias = "\"" + prefix + "00\"";
    } else {
      continue;
    }
    const std::string legend = data.Legends.GetText(row.number, 0);
    const std::string address = std::to_string(row.ADDR);
    aliases += "  alias " + alias + "; // " + legend + "\r\n";
    incoming += "  translate incoming callee alias " + alias + " to \"1*" + address + "\"; // " + legend + "\r\n";
    outgoing += "  translate outgoing caller alias \"1*" + address + "*0\" to " + alias + "; // " + legend + "\r\n";
  }
  out->clear();
  if (!aliases.empty()) *out = aliases + "\r\n" + incoming + "\r\n" + outgoing;
  return true;
}

void ApplyHubFilters(TableEditorData& data, uint8_t filters) {
  for (int i = 0; i < data.Table.count(); ++i) {
    SZvdRow& row = data.Table.rows()[i];
    // 0x9F clears bits 0x20 and 0x40 and keeps the rest: 0xE5 with filters 0x20 becomes 0xA5.
    // Other bits in `filters` would be set as well, so the caller must pass just these two.
    if (row.TYPE == 3) row.RIGHT = static_cast<uint8_t>((row.RIGHT & 0x9F) | filters);
  }
  // The rows were edited in place, so the table is marked here, even if it holds no type 3 row.
  data.Table.SetModified(true);
}

void ApplyFireFlagByName(TableEditorData& data, const std::string& text, bool fire) {
  if (text.empty()) return;
  for (int i = 0; i < data.Table.count(); ++i) {
    SZvdRow row = data.Table.at(i);
    if (row.TYPE != 3) continue;
    for (int n = 1; n <= 5; ++n) {
      const uint8_t channel = static_cast<uint8_t>(n);
      // A channel whose LEFT bit is clear, or that has no legend, keeps its fire flag as it was.
      if (!Bit(row.LEFT, n - 1) || !data.Legends.Exists(row.number, channel)) continue;
      if (FirstChars(data.Legends.GetText(row.number, channel), 100).find(text) == std::string::npos) continue;
      const uint8_t mask = static_cast<uint8_t>(1u << (n - 1));
      row.RIGHT = fire ? static_cast<uint8_t>(row.RIGHT | mask) : static_cast<uint8_t>(row.RIGHT & ~mask);
    }
    // The edits went to a copy, so they reach the table here; a hub without a match is written
    // back unchanged.
    data.Table.UpdateRow(row.number, row);
  }
}

}  // namespace editors
