#pragma once
// The Modbus variable file ("*.modbus", and "Default.modbus" in the data
// folder): an ini-style file with the section SETUP (byte-order and view
// flags), one section per variable named by its index ("0", "1", ...) and one
// per channel tile ("Chan0", "Chan1", ...). Sections are looked up by name,
// so their order does not matter when reading; a gap in the numbering ends
// the list; missing keys take their defaults.

#include <cstdint>
#include <string>
#include <vector>

#include "modbus/variable_table.h"

namespace modbus {

// Byte-order flags, 1 = little-endian.
struct ByteOrder {
  bool leb = false;
  bool ler = false;
  bool lebw = false;
  bool led = true;
};

// The stored fields of one channel tile; the defaults are a new tile's.
struct TileRecord {
  std::string comment = "Описание канала";
  int32_t number = 1023;
  int32_t address = 1;
  int32_t reg_type = 0;
  int32_t func_type = 2;
  int32_t chan_type = 0;
  double mul = 1.0;
  double add = 0.0;
  int32_t bit_num = 0;
  bool compact = false;
  // "Запись в канал" (not stored in the file).
  bool write = false;
};

// At most this many tiles.
inline constexpr size_t kMaxTiles = 1024;

struct VariableFile {
  ByteOrder order;
  std::vector<TileRecord> tiles;
};

// Writes the file whole (the old file is deleted first). The Var key is
// written only when `channel_columns` is set. False when the file could not
// be written.
bool SaveVariables(const std::string& path, const VariableTable& table, const VariableFile& extra,
                   bool channel_columns);

// Reads the file into the table and `extra`; the current flags are the
// defaults of the SETUP keys, a missing key takes its default.
// `channel_columns` is set when a variable carries a Var key (the caller
// shows the channel columns then). False, with nothing changed: when the
// file does not exist (`error` untouched), cannot be read, or holds a number
// that is damaged or out of its field's range (the operator's text naming
// the file and the line in `error`).
bool LoadVariables(const std::string& path, VariableTable* table, VariableFile* extra, bool* channel_columns,
                   std::string* error = nullptr);

// The same from the file's bytes (`path` names the file in a refusal).
bool LoadVariablesFromBytes(const std::string& bytes, const std::string& path, VariableTable* table,
                            VariableFile* extra, bool* channel_columns, std::string* error = nullptr);

}  // namespace modbus
