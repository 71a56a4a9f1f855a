#include "modbus/variable_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/my_ini_file.h"
#include "foundation/number_text.h"
#include "lines/line_test_conventions.h"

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

void ReadFrom(TMYIniFile& ini, VariableTable* table, VariableFile* extra, bool* channel_columns) {
  ByteOrder& order = extra->order;
  order.leb = ini.ReadBool(kSetup, "LEB", order.leb);
  order.ler = ini.ReadBool(kSetup, "LER", order.ler);
  order.lebw = ini.ReadBool(kSetup, "LEBW", order.lebw);
  order.led = ini.ReadBool(kSetup, "LED", order.led);
  table->offset = ini.ReadBool(kSetup, "OFFSET", table->offset);
  table->hex_value = ini.ReadBool(kSetup, "HEXREG", table->hex_value);
  table->hex_address = ini.ReadBool(kSetup, "HEXADR", table->hex_address);

  table->Clear();
  for (int32_t i = 0;; ++i) {
    const std::string section = std::to_string(i);
    if (!ini.SectionExists(section)) break;
    table->Append(ini.ReadInteger(section, "Adr", 0), ini.ReadInteger(section, "Type", 0),
                  ini.ReadString(section, "Des", ""));
    if (ini.ValueExists(section, "Val")) table->SetVariableValue(i, ini.ReadInteger(section, "Val", 0));
    const std::string var = ini.ReadString(section, "Var", "");
    if (!var.empty()) {
      *channel_columns = true;
      table->MutableRow(i).channel = var;
    }
  }

  extra->tiles.clear();
  for (size_t k = 0; extra->tiles.size() < kMaxTiles; ++k) {
    const std::string section = TileSection(k);
    if (!ini.SectionExists(section)) break;
    TileRecord tile;
    // A new tile takes the next channel number after the highest one.
    int32_t highest = -1;
    for (const TileRecord& t : extra->tiles) highest = std::max(highest, t.number);
    // (A stored number may be as large as an int holds.)
    tile.number = highest >= 1023 ? 1023 : highest + 1;
    tile.comment = ini.ReadString(section, "Cmnts", tile.comment);
    tile.number = ini.ReadInteger(section, "Number", tile.number);
    tile.address = ini.ReadInteger(section, "Adr", tile.address);
    tile.reg_type = ini.ReadInteger(section, "RegType", tile.reg_type);
    tile.func_type = ini.ReadInteger(section, "FuncType", tile.func_type);
    tile.chan_type = ini.ReadInteger(section, "ChanType", tile.chan_type);
    tile.mul = ini.ReadFloat(section, "Mul", tile.mul);
    tile.add = ini.ReadFloat(section, "Add", tile.add);
    tile.bit_num = ini.ReadInteger(section, "BitNum", tile.bit_num);
    tile.compact = ini.ReadBool(section, "Compact", tile.compact);
    extra->tiles.push_back(tile);
  }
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

bool LoadVariables(const std::string& path, VariableTable* table, VariableFile* extra, bool* channel_columns) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  TMYIniFile ini(path);
  ReadFrom(ini, table, extra, channel_columns);
  ini.ClearModified();
  return true;
}

void LoadVariablesFromBytes(const std::string& bytes, VariableTable* table, VariableFile* extra,
                            bool* channel_columns) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  ReadFrom(ini, table, extra, channel_columns);
  ini.ClearModified();
}

}  // namespace modbus
