#include "network/key_loop_files.h"

#include <cctype>
#include <cstring>

#include "foundation/convert_error.h"
#include "foundation/param_sets.h"
#include "network/block_file_texts.h"
#include "network/eth_block_exchange.h"

namespace network {
namespace {

constexpr const char* kKeys = "Keys";

// A code as the key files hold it: sixteen hexadecimal digits (blanks after
// them are tolerated, as a hand edit leaves them).
bool IsCodeText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() != 16) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool SaveKeyFile(const std::string& file_name, const std::array<SDs1990Key, kKeyCount>& keys, std::string* error) {
  TSaveParamsINI ini(file_name, true);
  for (int i = 0; i < kKeyCount; ++i)
    ini.WriteString(kKeys, std::to_string(i), Ds1990CodeToHex(keys[static_cast<size_t>(i)].code));
  return WriteBlockFileNow(ini, error);
}

bool LoadKeyFile(const std::string& file_name, std::array<SDs1990Key, kKeyCount>& keys,
                 std::array<uint8_t, kKeyCount>& changed, std::string* error) {
  std::string bytes;
  if (!ReadBlockFile(file_name, bytes, error)) return false;
  std::array<SDs1990Key, kKeyCount> read_keys = keys;
  std::array<uint8_t, kKeyCount> read_changed = changed;
  TSaveParamsINI ini(file_name, false);
  for (int i = 0; i < kKeyCount && ini.ValueExists(kKeys, std::to_string(i)); ++i) {
    const std::string text = ini.ReadString(kKeys, std::to_string(i), "");
    if (text.empty()) continue;
    // A damaged code would clear the key in the block: the file is refused.
    if (!IsCodeText(text)) {
      if (error) *error = BadValueText(file_name, bytes, kKeys, std::to_string(i));
      return false;
    }
    SDs1990Key key;
    ParseDs1990Code(key.code, text);
    SDs1990Key& present = read_keys[static_cast<size_t>(i)];
    if (std::memcmp(key.code, present.code, 8) == 0) continue;
    FindKeyName(key);
    present = key;
    read_changed[static_cast<size_t>(i)] = 1;
  }
  keys = read_keys;
  changed = read_changed;
  return true;
}

bool SaveLoopFile(const std::string& file_name, const LoopRecord& loops, const std::array<std::string, 8>& names,
                  std::string* error) {
  TSaveParamsINI ini(file_name, true);
  for (int i = 0; i < 16; ++i) ini.WriteInteger("OhrMask", std::to_string(i), loops.OhrMask[i]);
  for (int i = 0; i < 8; ++i) {
    ini.WriteInteger("SkMask", std::to_string(i), loops.SkMask[i]);
    ini.WriteInteger("ShType", std::to_string(i), loops.ShType[i]);
    ini.WriteString("ShName", std::to_string(i), names[static_cast<size_t>(i)]);
  }
  return WriteBlockFileNow(ini, error);
}

bool LoadLoopFile(const std::string& file_name, LoopRecord& loops, std::array<std::string, 8>& names,
                  std::string* error) {
  std::string bytes;
  if (!ReadBlockFile(file_name, bytes, error)) return false;
  LoopRecord read = loops;
  std::array<std::string, 8> read_names = names;
  TSaveParamsINI ini(file_name, false);
  const char* section = "";
  std::string key;
  // The byte of a key, the present value when the key is missing.
  auto byte = [&](const char* in, int index, uint8_t& value) {
    section = in;
    key = std::to_string(index);
    value = static_cast<uint8_t>(ini.ReadInteger(in, key, value));
  };
  try {
    for (int i = 0; i < 16; ++i) byte("OhrMask", i, read.OhrMask[i]);
    for (int i = 0; i < 8; ++i) {
      byte("SkMask", i, read.SkMask[i]);
      byte("ShType", i, read.ShType[i]);
      read_names[static_cast<size_t>(i)] = ini.ReadString("ShName", std::to_string(i), "");
    }
  } catch (const EConvertError&) {
    if (error) *error = BadValueText(file_name, bytes, section, key);
    return false;
  }
  loops = read;
  names = read_names;
  loops.ohr_changed = loops.sk_changed = loops.type_changed = 1;
  return true;
}

}  // namespace network
