#include "network/key_loop_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/convert_error.h"
#include "foundation/param_sets.h"
#include "network/eth_block_exchange.h"

namespace network {
namespace {

bool KeyLoopFileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void Fresh(const std::string& path) {
  if (KeyLoopFileExists(path)) std::remove(path.c_str());
}

}  // namespace

void SaveKeyFile(const std::string& file_name, const std::array<SDs1990Key, kKeyCount>& keys) {
  Fresh(file_name);
  TSaveParamsINI ini(file_name, true);
  for (int i = 0; i < kKeyCount; ++i)
    ini.WriteString("Keys", std::to_string(i), Ds1990CodeToHex(keys[static_cast<size_t>(i)].code));
}

bool LoadKeyFile(const std::string& file_name, std::array<SDs1990Key, kKeyCount>& keys,
                 std::array<uint8_t, kKeyCount>& changed) {
  if (!KeyLoopFileExists(file_name)) return false;
  try {
    TSaveParamsINI ini(file_name, false);
    for (int i = 0; i < kKeyCount && ini.ValueExists("Keys", std::to_string(i)); ++i) {
      const std::string text = ini.ReadString("Keys", std::to_string(i), "");
      if (text.empty()) continue;
      SDs1990Key key;
      ParseDs1990Code(key.code, text);
      SDs1990Key& present = keys[static_cast<size_t>(i)];
      if (std::memcmp(key.code, present.code, 8) == 0) continue;
      FindKeyName(key);
      present = key;
      changed[static_cast<size_t>(i)] = 1;
    }
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

void SaveLoopFile(const std::string& file_name, const LoopRecord& loops, const std::array<std::string, 8>& names) {
  Fresh(file_name);
  TSaveParamsINI ini(file_name, true);
  for (int i = 0; i < 16; ++i) ini.WriteInteger("OhrMask", std::to_string(i), loops.OhrMask[i]);
  for (int i = 0; i < 8; ++i) {
    ini.WriteInteger("SkMask", std::to_string(i), loops.SkMask[i]);
    ini.WriteInteger("ShType", std::to_string(i), loops.ShType[i]);
    ini.WriteString("ShName", std::to_string(i), names[static_cast<size_t>(i)]);
  }
}

bool LoadLoopFile(const std::string& file_name, LoopRecord& loops, std::array<std::string, 8>& names) {
  if (!KeyLoopFileExists(file_name)) return false;
  try {
    TSaveParamsINI ini(file_name, false);
    for (int i = 0; i < 16; ++i)
      loops.OhrMask[i] = static_cast<uint8_t>(ini.ReadInteger("OhrMask", std::to_string(i), loops.OhrMask[i]));
    for (int i = 0; i < 8; ++i) {
      loops.SkMask[i] = static_cast<uint8_t>(ini.ReadInteger("SkMask", std::to_string(i), loops.SkMask[i]));
      loops.ShType[i] = static_cast<uint8_t>(ini.ReadInteger("ShType", std::to_string(i), loops.ShType[i]));
      names[static_cast<size_t>(i)] = ini.ReadString("ShName", std::to_string(i), "");
    }
  } catch (const EConvertError&) {
    return false;
  }
  loops.ohr_changed = loops.sk_changed = loops.type_changed = 1;
  return true;
}

}  // namespace network
