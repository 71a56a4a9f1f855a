/*
 * Reads the key lines of one ZFRT block of DEVICE.INI into ZfrtSettings and writes them back. Both
 * directions walk the file to the block that matches ordinal and address and treat what follows,
 * up to the next block or section line, as its body. Loading passes the non-empty body lines to
 * the key matcher, which updates the settings in place, so an absent key keeps its default.
 * Rewriting copies the file up to the block line, keeps body lines that begin with ';', '<' or
 * '>', adds newly built key lines and copies the rest.
 */
#include "recorder/zfrt_block.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "recorder/block_rewrite.h"
#include "recorder/device_ini.h"

namespace recorder {

namespace {

// Two digits and an 'h', which ZfrtHexByte reads back: 5 gives "05h", 90 gives "5Ah".
std::string ZfrtHexText(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(value));
  return text;
}

// The text after the '=' without the blanks that follow it.
std::optional<std::string> ZfrtTextValue(std::string_view key, std::string_view line) {
  const auto value = MatchKey(key, line);
  if (!value) return std::nullopt;
  std::string_view text = *value;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

bool IsZfrtBlock(const DI_LINE& line, int ordinal, int32_t address) {
  return IsTargetBlock(line, ordinal, address, "ZFRT");
}

}  // namespace

bool MatchKeyHex(std::string_view key, std::string_view line, int32_t& value) {
  if (!StartsWithNoCase(line, key)) return false;
  const size_t equals = line.find('=', key.size());
  if (equals == std::string_view::npos) return false;
  uint32_t result = 0;
  for (size_t i = equals + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') continue;
    if (c == 'h' || c == 'H') break;
    // Unsigned arithmetic wraps, so beyond eight digits the leading ones are lost. "1Fh" gives 1 *
    // 16 + 15 = 31.
    result = result * 16 + HexCharToNibble(c);  // a stray character counts as 0
  }
  value = static_cast<int32_t>(result);
  return true;
}

namespace {

// "5Ah", "5A" or "5A h": one or two hexadecimal digits, an 'h' after them
// if any; nothing else.
std::optional<uint8_t> ZfrtHexByte(std::string_view text) {
  text = TrimText(text);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text = TrimText(text.substr(0, text.size() - 1));
  // Two digits at most keep the result within 0..255, so the cast below loses nothing; a lone "h"
  // is refused as empty.
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return std::nullopt;
    value = value * 16 + HexCharToNibble(c);
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

// Tries the known keys in turn and stops at the first match. A matched key returns true even when
// its value is unusable, so the line is not offered to later keys and the setting keeps its
// earlier value.
bool ApplyZfrtLine(ZfrtSettings& s, std::string_view line, bool* damaged) {
  // A value that is no whole number of its key's range is taken for
  // nothing and reported in `damaged`: the block is refused, never read as
  // 0, as its leading digits or limited to the range.
  const auto whole = [&](const char* key, int low, int high) -> std::optional<std::optional<int>> {
    // Outer empty: the line has another key. Inner empty: the key matched but its value is
    // unusable.
    const auto text = MatchKey(key, line);
    if (!text) return std::nullopt;
    const std::optional<int64_t> value = foundation::ReadFieldInteger(TrimText(*text), low, high);
    if (!value && damaged) *damaged = true;
    return value ? std::optional<int>(static_cast<int>(*value)) : std::optional<int>();
  };
  const auto flag = [&](const char* key, bool& target) {
    // -1 and 1 both turn the flag on; 2 is out of range and leaves it as it was.
    const auto v = whole(key, -1, 1);
    if (!v) return false;
    if (*v) target = **v != 0;
    return true;
  };
  const auto number = [&](const char* key, int& target, int low, int high) {
    const auto v = whole(key, low, high);
    if (!v) return false;
    if (*v) target = **v;
    return true;
  };
  const auto bits = [&](const char* key, uint8_t& target) {
    const auto text = MatchKey(key, line);
    if (!text) return false;
    const std::optional<uint8_t> value = ZfrtHexByte(*text);
    if (value) target = *value;
    else if (damaged) *damaged = true;
    return true;
  };
  const auto text = [&](const std::string& key, std::string& target) {
    auto value = ZfrtTextValue(key, line);
    if (!value) return false;
    target = std::move(*value);
    return true;
  };
  if (flag("CRC", s.crc) || flag("MOVEENABLE", s.move_enable) || number("USERTO", s.userto, 0, 1) ||
      flag("STOPENABLE", s.stop_enable) || flag("DOORENABLE", s.door_enable) || number("USEROD", s.userod, 0, 1) ||
      flag("PASSENGERENABLE", s.passenger_enable) || flag("NEEDCHECKOHR", s.need_check_ohr) ||
      bits("ALARMXOR", s.alarm_xor) || bits("ALARMMASK", s.alarm_mask) || number("MAXIDLE", s.max_idle, 0, 255) ||
      flag("NEEDOUTCALL", s.need_out_call))
    return true;
  for (int i = 0; i < 4; ++i) {
    if (text("SUBSCRIBIP" + std::to_string(i), s.subscrib_ip[static_cast<size_t>(i)])) return true;
  }
  for (int i = 0; i < 4; ++i) {
    if (text("SUBSCRIBALIAS" + std::to_string(i), s.subscrib_alias[static_cast<size_t>(i)])) return true;
  }
  if (text("GATEIP", s.gate_ip)) return true;
  for (int i = 0; i < 4; ++i) {
    if (text("CID" + std::to_string(i), s.cid[static_cast<size_t>(i)])) return true;
  }
  if (number("GATEPORT", s.gate_port, 0, 32767)) return true;
  if (number("DEBUG", s.debug, -1, 2)) return true;
  // -1 must be accepted for MAXTEMP: ZfrtKeyLines writes that default out, and a narrower range
  // would mark the line as damaged.
  return flag("NEEDREADLOG", s.need_read_log) || number("MAXTEMP", s.max_temp, -1, 32767);
}

bool CheckZfrtLine(std::string_view line) {
  ZfrtSettings scratch;
  bool damaged = false;
  // The match result is not used: a line with no known key leaves damaged false and passes.
  ApplyZfrtLine(scratch, line, &damaged);
  return !damaged;
}

std::vector<std::string> ZfrtKeyLines(const ZfrtSettings& s) {
  std::vector<std::string> lines;
  const auto put = [&](const std::string& key, const std::string& value) { lines.push_back(key + " = " + value); };
  const auto flag = [&](const char* key, bool value) { put(key, value ? "1" : "0"); };
  flag("CRC", s.crc);
  flag("MOVEENABLE", s.move_enable);
  // -1 gets no line; on the next load the missing key leaves the default -1 in place.
  if (s.userto >= 0) put("USERTO", std::to_string(s.userto));
  flag("STOPENABLE", s.stop_enable);
  flag("DOORENABLE", s.door_enable);
  if (s.userod >= 0) put("USEROD", std::to_string(s.userod));
  flag("PASSENGERENABLE", s.passenger_enable);
  flag("NEEDCHECKOHR", s.need_check_ohr);
  put("ALARMXOR", ZfrtHexText(s.alarm_xor));
  put("ALARMMASK", ZfrtHexText(s.alarm_mask));
  put("MAXIDLE", std::to_string(s.max_idle));
  flag("NEEDOUTCALL", s.need_out_call);
  for (int i = 0; i < 4; ++i) {
    const std::string& ip = s.subscrib_ip[static_cast<size_t>(i)];
    // Texts of up to three characters are left out; the same limit holds for GATEIP below.
    if (ip.size() > 3) put("SUBSCRIBIP" + std::to_string(i), ip);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string& alias = s.subscrib_alias[static_cast<size_t>(i)];
    if (!alias.empty()) put("SUBSCRIBALIAS" + std::to_string(i), alias);
  }
  if (s.gate_ip.size() > 3) put("GATEIP", s.gate_ip);
  for (int i = 0; i < 4; ++i) {
    const std::string& cid = s.cid[static_cast<size_t>(i)];
    if (!cid.empty()) put("CID" + std::to_string(i), cid);
  }
  if (s.gate_port != 0) put("GATEPORT", std::to_string(s.gate_port));
  if (s.debug >= 0) put("DEBUG", std::to_string(s.debug));
  flag("NEEDREADLOG", s.need_read_log);
  put("MAXTEMP", std::to_string(s.max_temp));
  return lines;
}

ZfrtLoad LoadZfrtBlock(const std::string& file_bytes, int ordinal, int32_t address) {
  ZfrtLoad load;
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  while (ReadDeviceIniLine(line, input)) {
    if (IsZfrtBlock(line, ordinal, address)) {
      load.found = true;
      break;
    }
  }
  if (!load.found) return load;
  // The body ends at the next block line or at a section line.
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_block || line.is_section) break;
    std::string text(TrimText(line.text));
    if (text.empty()) continue;
    // Converted before both uses, so the body list and the text settings hold the same code page.
    DosToWin(text);
    load.body.push_back(text);
    // Damage is not reported here; CheckZfrtLine can be run over the collected body for that. When
    // a key occurs twice, its last valid value stays.
    ApplyZfrtLine(load.settings, text);
  }
  return load;
}

std::optional<std::string> RewriteZfrtBlock(const std::string& file_bytes, int ordinal, int32_t address,
                                            const ZfrtSettings& settings) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  std::string out;
  out.reserve(file_bytes.size() + 1024);
  bool found = false;
  while (ReadDeviceIniLine(line, input)) {
    // Written before the test so that the block's own line is already in the output when the loop
    // stops.
    WriteDeviceIniLine(line, out);
    if (IsZfrtBlock(line, ordinal, address)) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  bool ended = false;
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_block || line.is_section) {
      ended = true;
      break;
    }
    const std::string_view text = TrimText(line.text);
    if (text.empty()) continue;
    // Body lines with other first characters are dropped; the key lines built from the settings
    // take their place.
    if (text.front() == ';' || text.front() == '<' || text.front() == '>') WriteDeviceIniLine(line, out);
  }
  for (const std::string& key_line : ZfrtKeyLines(settings)) out += key_line + input.LineEnd();
  // Old empty lines were skipped above, so repeated saves leave one empty line here instead of
  // adding more.
  out += input.LineEnd();
  // The line that ended the body has already been taken from the input; without this the next
  // block or section would lose its first line. At the end of the file there is no such line.
  if (ended) WriteDeviceIniLine(line, out);
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  return out;
}

}  // namespace recorder
