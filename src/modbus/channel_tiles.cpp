/*
 * Turns 16-bit Modbus registers into channel texts and writes the recorder's ini description of
 * the slave. DecodeTileValue serves tiles, with their scale and channel type, while
 * ChannelValueText serves the variable table, where a row's letter selects the type. Both collect
 * one, two or four registers, apply the byte-order flags and assemble the bits. Tiles should pass
 * through SortTiles before CheckChannelNumbers and BuildDeviceIniText, since both compare only
 * neighbours or running numbers.
 */
#include "modbus/channel_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"

namespace modbus {
namespace {

uint16_t TileSwapBytes(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

float TileFloatOf(uint32_t bits) {
  float f = 0;
  // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double TileDoubleOf(uint64_t bits) {
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The low 32 bits of a value truncated toward zero, as a signed number
// (what an INTEGER channel carries); no undefined conversion for values
// beyond 64 bits or not finite.
int32_t TileTruncated32(double value) {
  if (!std::isfinite(value)) return 0;
  // Reducing modulo 2^32 first keeps the conversion in range. -1.5 truncates to -1, becomes
  // 4294967295 and is returned as -1; 3000000000 comes back as -1294967296.
  double t = std::fmod(std::trunc(value), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

std::string TileHex(uint32_t value, int digits) {
  char buffer[16];
  // digits is a minimum width, so 255 with 4 digits gives "00FF".
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

std::string MissingRegisterText(int32_t address) {
  return "Нет регистра " + std::to_string(address) + " (0x" + TileHex(static_cast<uint32_t>(address) & 0xFFFF, 4) +
         ")";
}

}  // namespace

std::string RegTypeLetter(int32_t reg_type) {
  // Indexed by the register type code, so the order of the letters must follow the numbering of
  // the codes. An unknown code gives an empty text, which can be appended without harm.
  static const char* const kLetters[] = {"W", "S", "F", "I", "U", "D"};
  return reg_type >= 0 && reg_type <= 5 ? kLetters[reg_type] : "";
}

int32_t RegTypeFromLetter(const std::string& text) {
  if (text.empty()) return -1;
  // Only the first character counts, and only in upper case.
  switch (text[0]) {
    case 'W': return kRegW;
    case 'S': return kRegS;
    case 'F': return kRegF;
    case 'I': return kRegI;
    case 'U': return kRegU;
    case 'D': return kRegD;
    default: return -1;
  }
}

const char* ChanTypeName(int32_t chan_type) {
  static const char* const kNames[] = {"WORD", "INTEGER", "FLOAT", "DOUBLE", "SFLOAT", "SDOUBLE", "BIT", "BOOLEAN"};
  // An unknown channel type is named WORD, matching the default branch of DecodeTileValue.
  return chan_type >= 0 && chan_type <= 7 ? kNames[chan_type] : kNames[0];
}

// Returns the standard Modbus read function for the tile; an unknown kind is read as holding
// registers.
uint8_t TileReadFunction(int32_t kind) {
  switch (kind) {
    case kTileDiscreteInputs: return 2;
    case kTileInputRegisters: return 4;
    case kTileCoils: return 1;
    default: return 3;
  }
}

int32_t TileKindFromRegisterType(int32_t code) {
  switch (code) {
    case kCoils: return kTileCoils;
    case kDiscreteInputs: return kTileDiscreteInputs;
    case kHoldingRegisters: return kTileHoldingRegisters;
    case kInputRegisters: return kTileInputRegisters;
    default: return -1;
  }
}

int32_t RegisterTypeFromTileKind(int32_t kind) {
  switch (kind) {
    case kTileCoils: return kCoils;
    case kTileDiscreteInputs: return kDiscreteInputs;
    case kTileHoldingRegisters: return kHoldingRegisters;
    case kTileInputRegisters: return kInputRegisters;
    default: return -1;
  }
}

int32_t TileRegisterCount(const TileRecord& tile) {
  // A discrete input is a single bit, so its register type is ignored here.
  if (tile.func_type == kTileDiscreteInputs) return 1;
  switch (tile.reg_type) {
    case kRegF:
    case kRegI:
    case kRegU: return 2;
    case kRegD: return 4;
    default: return 1;
  }
}

int32_t ChanTypeFromRegType(int32_t reg_type) {
  switch (reg_type) {
    case kRegS:
    case kRegI: return kChanInteger;
    case kRegF:
    // U goes to FLOAT because an INTEGER channel is a signed 32-bit number: 4294967295 would show
    // as -1.
    case kRegU: return kChanFloat;
    case kRegD: return kChanDouble;
    default: return kChanWord;
  }
}

int32_t ClampChannelNumber(int64_t number) {
  // Takes 64 bits so that a huge number is limited before it is narrowed, not wrapped into a
  // valid-looking channel.
  return static_cast<int32_t>(std::clamp<int64_t>(number, 0, kMaxChannelNumber));
}

std::string TileFloatText(double value) { return foundation::FormatFloatPattern("0.0######", value); }

// Reorders a local copy of the registers, builds the number by register type, then formats it by
// channel type. Four registers are always copied, so the caller's array needs four elements even
// for a one-register tile.
std::string DecodeTileValue(const TileRecord& tile, const uint16_t registers[4], const ByteOrder& order) {
  uint16_t r[4] = {registers[0], registers[1], registers[2], registers[3]};
  const int32_t n = TileRegisterCount(tile);
  if (n == 4 || n == 2) {
    if (order.leb) {
      for (int32_t k = 0; k < n; ++k) r[k] = TileSwapBytes(r[k]);
    }
    // After this step r[0] holds the least significant word. With ler off, registers 3F80 0000
    // become 0000 3F80 and assemble to 0x3F800000, the float 1.0. For four registers the words
    // swap within each pair and the pairs keep their places.
    if (!order.ler) {
      std::swap(r[0], r[1]);
      if (n == 4) std::swap(r[2], r[3]);
    }
  } else if (order.lebw) {
    r[0] = TileSwapBytes(r[0]);
  }
  const uint32_t low32 = static_cast<uint32_t>(r[0]) | (static_cast<uint32_t>(r[1]) << 16);
  const uint64_t all64 = low32 | (static_cast<uint64_t>(r[2]) << 32) | (static_cast<uint64_t>(r[3]) << 48);
  // A double holds every 16-bit and 32-bit integer and every float exactly, so one variable serves
  // all the register types.
  double value = 0;
  switch (tile.reg_type) {
    case kRegS: value = static_cast<int16_t>(r[0]); break;
    case kRegF: value = TileFloatOf(low32); break;
    case kRegI: value = static_cast<int32_t>(low32); break;
    case kRegU: value = low32; break;
    case kRegD: value = TileDoubleOf(all64); break;
    default: value = r[0]; break;
  }
  switch (tile.chan_type) {
    // INTEGER ignores mul and add; the scale applies only to the floating-point channel types.
    case kChanInteger: return std::to_string(TileTruncated32(value));
    case kChanFloat:
    case kChanDouble:
    case kChanSFloat:
    case kChanSDouble: {
      // Raw 250 with mul 0.1 and add -5 shows as 20. The result is checked after scaling, so an
      // overflow in the scaling is reported as well.
      const double shown = value * tile.mul + tile.add;
      if (!std::isfinite(shown)) return tile.reg_type == kRegD ? "DOUBLE ERROR" : "FLOAT ERROR";
      return TileFloatText(shown);
    }
    // Only the first word is examined and the bit number wraps at 16, so 17 selects bit 1. BOOLEAN
    // below tests the whole value instead.
    case kChanBit: return (r[0] >> (tile.bit_num & 15)) & 1 ? "1" : "0";
    case kChanBoolean: return value != 0 ? "1" : "0";
    default: return std::to_string(r[0]) + " (0x" + TileHex(r[0], 4) + ")";
  }
}

void SortTiles(std::vector<TileRecord>& tiles) {
  // Ordering by address within a number puts adjoining registers next to each other, which is what
  // BuildDeviceIniText needs to join them. Full ties keep their previous order.
  std::stable_sort(tiles.begin(), tiles.end(), [](const TileRecord& a, const TileRecord& b) {
    return a.number != b.number ? a.number < b.number : a.address < b.address;
  });
}

int32_t NextChannelNumber(const std::vector<TileRecord>& tiles) {
  // Starting at -1 makes the first channel 0. Gaps are not filled: numbers 0 and 2 give 3. At the
  // upper limit the greatest number itself is returned.
  int32_t greatest = -1;
  for (const TileRecord& t : tiles) greatest = std::max(greatest, t.number);
  return std::min(greatest + 1, kMaxChannelNumber);
}

// Returns an empty text when the numbers run from 0 without gaps and none is used more than
// kTilesPerNumber times; otherwise describes the first problem met. The input must be sorted by
// number.
std::string CheckChannelNumbers(const std::vector<TileRecord>& sorted) {
  if (sorted.empty()) return "Нет каналов...";
  if (sorted.front().number != 0) return "Нет нулевого канала...";
  int32_t expected = 0;
  int32_t on_number = 0;
  for (const TileRecord& t : sorted) {
    // A new number may be only one step ahead. For 0, 0, 1, 3 the last tile raises expected to 2,
    // and since 3 is still greater, channel 2 is reported missing.
    if (t.number > expected) {
      ++expected;
      if (t.number > expected) return "Нет канала с номером " + std::to_string(expected) + " ...";
      on_number = 0;
    }
    if (++on_number > kTilesPerNumber) return "Много каналов с номером " + std::to_string(t.number) + " ...";
  }
  return "";
}

// --- The table's channel column ---

bool FindRegisterValue(const VariableTable& table, int32_t address, int32_t code, uint16_t* value) {
  for (int32_t i = 0; i < table.Count(); ++i) {
    if (table.VariableType(i) != code || table.VariableAddress(i) != address) continue;
    const VariableRow& row = table.Row(i);
    // The first row with this type and address decides: if it is unread or empty the search fails,
    // and later duplicates are not tried.
    if (row.mark < 0 || row.value.empty()) return false;
    *value = static_cast<uint16_t>(foundation::ParseNumberText(row.value, nullptr));
    return true;
  }
  return false;
}

std::string ChannelValueText(const VariableTable& table, int32_t address, int32_t code, int32_t reg_type,
                             const ByteOrder& order) {
  // Also guarantees that n below is 1, 2 or 4, within the bounds of r.
  if (reg_type < 0 || reg_type > 5) return "";
  uint16_t r[4] = {};
  const int32_t n = reg_type == kRegD ? 4 : (reg_type == kRegW || reg_type == kRegS ? 1 : 2);
  for (int32_t k = 0; k < n; ++k) {
    if (FindRegisterValue(table, address + k, code, &r[k])) continue;
    // A multi-register value names the register that is missing, not the first one: type F at 100
    // without 101 reports 101 (0x0065).
    if (n > 1) return MissingRegisterText(address + k);
    const char* what = code == kCoils ? "Нет coil " : code == kDiscreteInputs ? "Нет входа " : "Нет регистра ";
    return what + std::to_string(address) + " (0x" + TileHex(static_cast<uint32_t>(address) & 0xFFFF, 4) + ")";
  }
  if (n == 1) {
    const uint16_t v = order.lebw ? TileSwapBytes(r[0]) : r[0];
    // The same bits read as signed for S: 0xFFFE is 65534 as W and -2 as S.
    return reg_type == kRegW ? std::to_string(v) : std::to_string(static_cast<int16_t>(v));
  }
  if (n == 2) {
    if (order.leb) {
      r[0] = TileSwapBytes(r[0]);
      r[1] = TileSwapBytes(r[1]);
    }
    if (!order.ler) std::swap(r[0], r[1]);
    const uint32_t bits = static_cast<uint32_t>(r[0]) | (static_cast<uint32_t>(r[1]) << 16);
    if (reg_type == kRegI) return std::to_string(static_cast<int32_t>(bits));
    if (reg_type == kRegU) return std::to_string(bits) + " (0x" + TileHex(bits, 8) + ")";
    const float f = TileFloatOf(bits);
    return std::isfinite(f) ? TileFloatText(f) : "FLOAT ERROR";
  }
  uint64_t bits = 0;
  // Four-register values follow led alone; leb and ler are not consulted. For 1.0, the word 3FF0
  // is expected in the first register with led on and in the last one with it off.
  if (order.led) {
    // Register a is the most significant word.
    for (int32_t k = 0; k < 4; ++k) bits = (bits << 16) | r[k];
  } else {
    for (int32_t k = 3; k >= 0; --k) bits = (bits << 16) | r[k];
  }
  const double d = TileDoubleOf(bits);
  return std::isfinite(d) ? TileFloatText(d) : "DOUBLE ERROR";
}

int32_t RowChannelType(const VariableTable& table, int32_t i) {
  if (!table.IsVariable(i)) return -1;
  return RegTypeFromLetter(table.Row(i).channel);
}

std::string RowChannelValueText(const VariableTable& table, int32_t i, const ByteOrder& order) {
  // Rows that are no variables, were not read or have no type letter stay blank; the question
  // texts appear only for a row that has a type but lacks a usable address or register type.
  if (!table.IsVariable(i) || table.ReadMark(i) < 0) return "";
  const int32_t type = RowChannelType(table, i);
  if (type < 0) return "";
  const int32_t address = table.VariableAddress(i);
  if (address < 0) return "Адрес?";
  if (table.VariableType(i) < 0) return "Тип?";
  return ChannelValueText(table, address, table.VariableType(i), type, order);
}

// --- The recorder's description of the slave ---

std::string TileDeviceIniLine(const TileRecord& tile, int32_t index, bool offset, const std::string& extra_letters) {
  // offset keeps the address as it is, otherwise numbering starts at 1: holding register 10 is
  // written as 400011, or as 400010 with offset.
  const int32_t n = offset ? tile.address : tile.address + 1;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", n);
  std::string address;
  switch (tile.func_type) {
    case kTileDiscreteInputs: address = std::string("1") + digits; break;
    case kTileInputRegisters: address = std::string("3") + digits; break;
    case kTileCoils: address = "\"C" + std::to_string(n) + "\""; break;
    default: address = std::string("4") + digits; break;
  }
  std::string line = (tile.func_type == kTileCoils ? "WREG" : "REG") + std::to_string(index) + "." +
                     std::to_string(tile.number) + "=";
  // A plain word needs no conversion, so its line has neither quotes nor a type part.
  if (tile.reg_type == kRegW && tile.chan_type == kChanWord) {
    return line + address + "\t\t\t\t\t;" + tile.comment;
  }
  // A float in holding register 10, index 1, channel 2, no offset and no scaling gives
  // REG1.2="400011,F->FLOAT" before the comment.
  line += "\"" + address + "," + RegTypeLetter(tile.reg_type) + extra_letters;
  if (tile.write) line += "<";
  line += "->";
  line += ChanTypeName(tile.chan_type);
  switch (tile.chan_type) {
    case kChanFloat:
    case kChanDouble:
    case kChanSFloat:
    case kChanSDouble:
      // The parameters are positional, so a non-zero add forces mul to be written even when it is
      // 1; with add 0, a mul of 1 is left out.
      if (tile.add != 0) {
        line += "," + TileFloatText(tile.mul) + "," + TileFloatText(tile.add);
      } else if (tile.mul != 1) {
        line += "," + TileFloatText(tile.mul);
      }
      break;
    case kChanBit:
    case kChanBoolean: line += "," + std::to_string(tile.bit_num); break;
    default: break;
  }
  return line + "\"\t\t\t;" + tile.comment;
}

std::vector<std::string> BuildDeviceIniText(const DeviceIniInputs& in, const std::vector<TileRecord>& tiles) {
  std::vector<std::string> lines;
  lines.push_back("<INCLUDE defines.inc>");
  lines.push_back(in.tcp ? ";Работа с устройством MODBUS TCP" : ";Работа с устройством MODBUS");
  lines.push_back("[DIRECT]");
  lines.push_back("#MDBS");
  lines.push_back("AUTO=1");
  lines.push_back("ADDR0=" + std::to_string(in.slave));
  if (in.tcp) {
    lines.push_back("USETCP=1");
    if (in.has_tcp_port) {
      std::string port = "PORT=\"TCP:" + in.tcp_host.substr(0, 99);
      // 502 is the standard Modbus TCP port and is left implicit.
      if (in.tcp_port != 502) port += ":" + std::to_string(in.tcp_port);
      lines.push_back(port + "\"");
    }
  } else {
    lines.push_back("SPEED=" + std::to_string(in.baud));
  }
  lines.push_back("PERIOD=1");
  lines.push_back("TIMEOUT=" + std::to_string(in.timeout));
  lines.push_back(std::string("LEB=") + (in.order.leb ? "1" : "0"));
  lines.push_back(std::string("LER=") + (in.order.ler ? "1" : "0"));
  lines.push_back(std::string("LEBW=") + (in.order.lebw ? "1" : "0"));
  lines.push_back(std::string("LED=") + (in.order.led ? "1" : "0"));
  for (size_t i = 0; i < tiles.size();) {
    const TileRecord& t = tiles[i];
    if (i + 1 < tiles.size()) {
      const TileRecord& next = tiles[i + 1];
      // Two neighbouring tiles share a line when they have the same number and kind and the second
      // starts right after the first. F at 10 takes two registers, so a partner at 12 is joined
      // and adds its letter. At most two are joined; a third tile starts again.
      if (next.number == t.number && next.func_type == t.func_type &&
          next.address == t.address + TileRegisterCount(t)) {
        lines.push_back(TileDeviceIniLine(t, in.index, in.offset, RegTypeLetter(next.reg_type)));
        i += 2;
        continue;
      }
    }
    lines.push_back(TileDeviceIniLine(t, in.index, in.offset, ""));
    ++i;
  }
  return lines;
}

std::string JoinDeviceIniText(const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends in CR LF, the last one included.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace modbus
