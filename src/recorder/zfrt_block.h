#pragma once
// The body of a lift dispatch block (ZFRT) in DEVICE.INI: its key lines
// ("KEY = value") read into the block's settings and written back from them
// in one fixed order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recorder {

// The settings of one lift block as its editor shows them. Texts are file
// bytes (code page 1251).
struct ZfrtSettings {
  bool crc = false;
  bool move_enable = true;
  int userto = -1;  // -1: no item chosen
  bool stop_enable = true;
  bool door_enable = false;
  int userod = -1;
  bool passenger_enable = false;
  bool need_check_ohr = false;
  uint8_t alarm_xor = 0;
  uint8_t alarm_mask = 0;
  int max_idle = 30;  // 0..255
  bool need_out_call = false;
  std::array<std::string, 4> subscrib_ip;
  std::array<std::string, 4> subscrib_alias;
  std::string gate_ip;
  std::array<std::string, 4> cid;
  int gate_port = 0;  // 0..32767
  int debug = -1;     // -1: no item chosen; 0..2
  bool need_read_log = false;
  int max_temp = -1;  // -1..32767
};

// "KEY = hh h": the hexadecimal number after the '=' when the line begins
// with the key (case-insensitive).
bool MatchKeyHex(std::string_view key, std::string_view line, int32_t& value);

// Applies one trimmed body line; false when no key matched. A key whose
// value is no whole number of its range (flags -1..1, USERTO and USEROD
// 0..1, MAXIDLE 0..255, GATEPORT 0..32767, DEBUG -1..2, MAXTEMP -1..32767,
// ALARMXOR and ALARMMASK one hexadecimal byte "5Ah") changes nothing and
// sets `damaged`.
bool ApplyZfrtLine(ZfrtSettings& settings, std::string_view line, bool* damaged = nullptr);
// False when the body line holds a key whose value is damaged.
bool CheckZfrtLine(std::string_view line);
// The key lines in their fixed order (without the empty line after them).
std::vector<std::string> ZfrtKeyLines(const ZfrtSettings& settings);

struct ZfrtLoad {
  bool found = false;
  ZfrtSettings settings;
  std::vector<std::string> body;  // the body's non-empty lines as read, code page 1251
};
// Reads the block (the `ordinal`-th block line, at `address`, named ZFRT...).
ZfrtLoad LoadZfrtBlock(const std::string& file_bytes, int ordinal, int32_t address);
// The new file, or nothing when the block is not found.
std::optional<std::string> RewriteZfrtBlock(const std::string& file_bytes, int ordinal, int32_t address,
                                            const ZfrtSettings& settings);

}  // namespace recorder
