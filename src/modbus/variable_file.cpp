#include "modbus/variable_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "foundation/my_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "modbus/channel_tiles.h"
#include "lines/line_test_conventions.h"
#include "platform/safe_file.h"

namespace modbus {
namespace {

const char kSetup[] = "SETUP";

std::string TileSection(size_t k) { return "Chan" + std::to_string(k); }

void WriteFlag(TMYIniFile& ini, const std::string& section, const std::string& key, bool flag) {
  ini.WriteString(section, key, flag ? "1" : "0");
}

// Floating values in the "%f" form, with a point whatever the locale.
void WriteFloatText(TMYIniFile& ini, const std::string& section, const std::string& key, double value) {
  ini.WriteString(section, key, foundation::CFormat("%f", value));
}

// The stored numbers' ranges: register addresses as column 0 shows them,
// a value cell a register's 16 bits (signed or not), the tile fields the
// items of their lists.
constexpr int64_t kLowestValue = -32768;
constexpr int64_t kHighestValue = 65535;
constexpr double kTileFloatLimit = std::numeric_limits<double>::max();

// Every number of the file is checked before anything changes: a damaged
// one ("abc", empty, "7x", out of its range) would become a register 0 or
// its leading digits, and a row's write starts from its stored value.
// False with the first refusal in `check`; the table and `extra` are then
// as they were.
bool ReadFrom(TMYIniFile& ini, foundation::SavedFileCheck& check, VariableTable* table_out, VariableFile* extra_out,
              bool* channel_columns) {
  VariableTable table = *table_out;
  VariableFile extra = *extra_out;
  bool columns = *channel_columns;
  // A missing key takes its default; a present one must hold its number.
  auto integer = [&](const std::string& section, const std::string& key, int64_t fallback, int64_t min,
                     int64_t max) -> int64_t {
    if (!ini.ValueExists(section, key)) return fallback;
    return check.IniInteger(section, key, ini.ReadString(section, key, ""), min, max).value_or(fallback);
  };
  auto flag = [&](const std::string& key, bool fallback) { return integer(kSetup, key, fallback ? 1 : 0, 0, 1) != 0; };
  ByteOrder& order = extra.order;
  order.leb = flag("LEB", order.leb);
  order.ler = flag("LER", order.ler);
  order.lebw = flag("LEBW", order.lebw);
  order.led = flag("LED", order.led);
  table.offset = flag("OFFSET", table.offset);
  table.hex_value = flag("HEXREG", table.hex_value);
  table.hex_address = flag("HEXADR", table.hex_address);

  table.Clear();
  for (int32_t i = 0; check.ok(); ++i) {
    const std::string section = std::to_string(i);
    if (!ini.SectionExists(section)) break;
    // With the +1 offset column 0 shows register 65535 as 65536.
    const auto address = static_cast<int32_t>(integer(section, "Adr", 0, 0, table.offset ? 65536 : 65535));
    const auto type = static_cast<int32_t>(integer(section, "Type", 0, kCoils, kInputRegisters));
    table.Append(address, type, ini.ReadString(section, "Des", ""));
    if (ini.ValueExists(section, "Val"))
      table.SetVariableValue(i, static_cast<int32_t>(integer(section, "Val", 0, kLowestValue, kHighestValue)));
    const std::string var = ini.ReadString(section, "Var", "");
    if (!var.empty()) {
      columns = true;
      table.MutableRow(i).channel = var;
    }
  }

  extra.tiles.clear();
  for (size_t k = 0; check.ok() && extra.tiles.size() < kMaxTiles; ++k) {
    const std::string section = TileSection(k);
    if (!ini.SectionExists(section)) break;
    TileRecord tile;
    // A new tile takes the next channel number after the highest one.
    int32_t highest = -1;
    for (const TileRecord& t : extra.tiles) highest = std::max(highest, t.number);
    tile.number = highest >= kMaxChannelNumber ? kMaxChannelNumber : highest + 1;
    tile.comment = ini.ReadString(section, "Cmnts", tile.comment);
    tile.number = static_cast<int32_t>(integer(section, "Number", tile.number, 0, kMaxChannelNumber));
    tile.address = static_cast<int32_t>(integer(section, "Adr", tile.address, 0, 65535));
    tile.reg_type = static_cast<int32_t>(integer(section, "RegType", tile.reg_type, 0, kHighestTileRegType));
    tile.func_type = static_cast<int32_t>(integer(section, "FuncType", tile.func_type, 0, kHighestTileKind));
    tile.chan_type = static_cast<int32_t>(integer(section, "ChanType", tile.chan_type, 0, kHighestTileChanType));
    for (auto [key, value] : {std::pair{"Mul", &tile.mul}, std::pair{"Add", &tile.add}})
      if (ini.ValueExists(section, key))
        *value = check.IniDecimal(section, key, ini.ReadString(section, key, ""), -kTileFloatLimit, kTileFloatLimit)
                     .value_or(*value);
    tile.bit_num = static_cast<int32_t>(integer(section, "BitNum", tile.bit_num, 0, 15));
    tile.compact = integer(section, "Compact", tile.compact ? 1 : 0, 0, 1) != 0;
    extra.tiles.push_back(tile);
  }
  if (!check.ok()) return false;
  *table_out = std::move(table);
  *extra_out = std::move(extra);
  *channel_columns = columns;
  return true;
}

}  // namespace

bool SaveVariables(const std::string& path, const VariableTable& table, const VariableFile& extra,
                   bool channel_columns) {
  // Built from nothing and written over the old file in one step: a failed
  // write leaves the old list.
  TMYIniFile ini(path, true);
  WriteFlag(ini, kSetup, "LEB", extra.order.leb);
  WriteFlag(ini, kSetup, "LER", extra.order.ler);
  WriteFlag(ini, kSetup, "LEBW", extra.order.lebw);
  WriteFlag(ini, kSetup, "LED", extra.order.led);
  WriteFlag(ini, kSetup, "OFFSET", table.offset);
  WriteFlag(ini, kSetup, "HEXREG", table.hex_value);
  WriteFlag(ini, kSetup, "HEXADR", table.hex_address);
  for (int32_t i = 0; i < table.Count(); ++i) {
    const std::string section = std::to_string(i);
    const VariableRow& row = table.Row(i);
    ini.WriteInteger(section, "Adr", table.VariableAddress(i));
    ini.WriteString(section, "Des", row.description);
    ini.WriteInteger(section, "Type", row.type);
    if (!row.value.empty()) ini.WriteInteger(section, "Val", table.VariableValue(i));
    if (channel_columns && !row.channel.empty()) ini.WriteString(section, "Var", row.channel);
  }
  for (size_t k = 0; k < extra.tiles.size(); ++k) {
    const std::string section = TileSection(k);
    const TileRecord& tile = extra.tiles[k];
    ini.WriteString(section, "Cmnts", tile.comment);
    ini.WriteInteger(section, "Number", tile.number);
    ini.WriteInteger(section, "Adr", tile.address);
    ini.WriteInteger(section, "RegType", tile.reg_type);
    ini.WriteInteger(section, "FuncType", tile.func_type);
    ini.WriteInteger(section, "ChanType", tile.chan_type);
    WriteFloatText(ini, section, "Mul", tile.mul);
    WriteFloatText(ini, section, "Add", tile.add);
    ini.WriteInteger(section, "BitNum", tile.bit_num);
    WriteFlag(ini, section, "Compact", tile.compact);
  }
  return ini.UpdateFile();
}

bool LoadVariables(const std::string& path, VariableTable* table, VariableFile* extra, bool* channel_columns,
                   std::string* error) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return LoadVariablesFromBytes(bytes, path, table, extra, channel_columns, error);
}

bool LoadVariablesFromBytes(const std::string& bytes, const std::string& path, VariableTable* table,
                            VariableFile* extra, bool* channel_columns, std::string* error) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  const bool read = ReadFrom(ini, check, table, extra, channel_columns);
  ini.ClearModified();
  if (!read && error) *error = check.error();
  return read;
}

}  // namespace modbus
