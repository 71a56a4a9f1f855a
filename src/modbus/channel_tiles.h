#pragma once
// The channel tiles of the Modbus tool without their window: what a tile is
// (TileRecord of the variable file), how many registers it reads, how its
// registers decode into the value its monitoring-server channel would carry,
// the order of the list and the check of its channel numbers, the value
// texts of the table's channel column and the recorder's description of the
// slave (DEVICE.INI text: section DIRECT, block MDBS, REG/WREG lines).
//
// Three numberings meet here and are not mixed: the register type code of
// the table (modbus::ModbusRegisterType), the register kind of a tile
// (TileKind) and the register type letter of a tile or table channel
// (TileRegType).

#include <cstdint>
#include <string>
#include <vector>

#include "modbus/variable_file.h"
#include "modbus/variable_table.h"

namespace modbus {

// Register kinds of a tile (items of its function list).
enum TileKind : int32_t { kTileDiscreteInputs = 0, kTileInputRegisters = 1, kTileHoldingRegisters = 2, kTileCoils = 3 };
// Register types of a tile or a table channel.
enum TileRegType : int32_t { kRegW = 0, kRegS = 1, kRegF = 2, kRegI = 3, kRegU = 4, kRegD = 5 };
// Channel types on the server.
enum TileChanType : int32_t {
  kChanWord = 0, kChanInteger = 1, kChanFloat = 2, kChanDouble = 3,
  kChanSFloat = 4, kChanSDouble = 5, kChanBit = 6, kChanBoolean = 7
};

inline constexpr int32_t kMaxChannelNumber = 1023;
// The last item of a tile's register kind, register type and channel type
// lists.
inline constexpr int32_t kHighestTileKind = kTileCoils;
inline constexpr int32_t kHighestTileRegType = kRegD;
inline constexpr int32_t kHighestTileChanType = kChanBoolean;
// The rule of the number check: at most this many tiles share one number
// (a pair of tiles forms one channel line of the recorder text).
inline constexpr int32_t kTilesPerNumber = 2;

// "W", "S", "F", "I", "U", "D"; empty for any other index.
std::string RegTypeLetter(int32_t reg_type);
// The register type of a letter (upper case only), -1 for anything else.
int32_t RegTypeFromLetter(const std::string& text);
// "WORD" .. "BOOLEAN"; "WORD" outside 0..7.
const char* ChanTypeName(int32_t chan_type);
// Read function of a tile kind: 2, 4, 3, 1 (3 outside 0..3).
uint8_t TileReadFunction(int32_t kind);
// The table's register type code of a tile kind and back (-1 when none).
int32_t TileKindFromRegisterType(int32_t code);
int32_t RegisterTypeFromTileKind(int32_t kind);
// Registers a tile reads: 1 for discrete inputs, else 1 (W, S), 2 (F, I, U)
// or 4 (D).
int32_t TileRegisterCount(const TileRecord& tile);
// The channel type that suits a register type: W WORD, S and I INTEGER, F
// and U FLOAT, D DOUBLE.
int32_t ChanTypeFromRegType(int32_t reg_type);
// A channel number set from outside: 0..1023.
int32_t ClampChannelNumber(int64_t number);

// Floats of the tiles and the recorder text: "0.0######" with a point.
std::string TileFloatText(double value);

// The value text of a tile from its register buffer (registers in read
// order, high byte first as received) with the window's byte orders.
std::string DecodeTileValue(const TileRecord& tile, const uint16_t registers[4], const ByteOrder& order);

// Sorts by number, equal numbers by address (stable).
void SortTiles(std::vector<TileRecord>& tiles);
// The number of a new tile: the greatest number + 1, at most 1023 (0 for an
// empty list).
int32_t NextChannelNumber(const std::vector<TileRecord>& tiles);
// The number check on a sorted list: empty when correct, else the text of
// the first fault.
std::string CheckChannelNumbers(const std::vector<TileRecord>& sorted);

// --- The table's channel column ---

// The 16-bit value of the table row at `address` (as shown in column 0) of
// register type code `code`; false when there is no such row, its last read
// failed or its value cell is empty.
bool FindRegisterValue(const VariableTable& table, int32_t address, int32_t code, uint16_t* value);
// The channel value text of a start address, a register type code and a
// register type (-1: empty text).
std::string ChannelValueText(const VariableTable& table, int32_t address, int32_t code, int32_t reg_type,
                             const ByteOrder& order);
// The register type of a row's column 5, -1 when none.
int32_t RowChannelType(const VariableTable& table, int32_t i);
// Column 6 of a row: the text it gets (empty when nothing is shown).
std::string RowChannelValueText(const VariableTable& table, int32_t i, const ByteOrder& order);

// --- The recorder's description of the slave ---

struct DeviceIniInputs {
  bool tcp = false;
  int32_t slave = 1;
  int32_t index = 1;
  int32_t baud = 19200;
  int32_t timeout = 500;
  ByteOrder order;
  bool offset = false;
  // The TCP serial converter of the current connection, when there is one.
  bool has_tcp_port = false;
  std::string tcp_host;
  int32_t tcp_port = 502;
};

// One channel line; `extra_letters` is empty for a single tile.
std::string TileDeviceIniLine(const TileRecord& tile, int32_t index, bool offset, const std::string& extra_letters);
// The whole text, line by line (tiles in list order).
std::vector<std::string> BuildDeviceIniText(const DeviceIniInputs& in, const std::vector<TileRecord>& tiles);
// The lines joined with CR LF (each line ends with it).
std::string JoinDeviceIniText(const std::vector<std::string>& lines);

}  // namespace modbus
