#include "network/key_loop_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/convert_error.h"
#include "foundation/param_sets.h"
#include "foundation/typed_number.h"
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

// A key place without a key: all zeros (as a cleared table is written) or
// all 0xFF (an erased key).
bool IsEmptyKeyPlace(const uint8_t code[8]) {
  return std::all_of(code, code + 8, [](uint8_t b) { return b == 0; }) ||
         std::all_of(code, code + 8, [](uint8_t b) { return b == 0xFF; });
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
    // A damaged code would clear the key in the block, and one whose check
    // byte is wrong is no key (a typed one is refused too): the file is
    // refused. An empty place is all zeros or, erased, all 0xFF.
    SDs1990Key key;
    if (!IsCodeText(text) || !(ParseDs1990Code(key.code, text) || IsEmptyKeyPlace(key.code))) {
      if (error) *error = BadValueText(file_name, bytes, kKeys, std::to_string(i));
      return false;
    }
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
                  std::string* error, std::array<std::string, 8>* refused) {
  std::string bytes;
  if (!ReadBlockFile(file_name, bytes, error)) return false;
  LoopRecord read = loops;
  std::array<std::string, 8> read_names = names;
  std::array<std::string, 8> read_refused{};
  TSaveParamsINI ini(file_name, false);
  const char* section = "";
  std::string key;
  // The byte of a key into `value` (the present value when the key is
  // missing); false, with the loop's refusal, for a number no byte holds.
  auto byte = [&](const char* in, int index, int loop, uint8_t& value) {
    section = in;
    key = std::to_string(index);
    if (!ini.ValueExists(in, key)) return true;
    const std::string text = ini.ReadString(in, key, std::string());
    // A text that is no number at all (empty included) refuses the file.
    if (!foundation::ReadFieldInteger(text, INT64_MIN, INT64_MAX)) throw EConvertError(key);
    if (const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 255)) {
      value = static_cast<uint8_t>(*number);
      return true;
    }
    std::string& why = read_refused[static_cast<size_t>(loop)];
    if (!why.empty()) why += "; ";
    why += "[" + std::string(in) + "] " + key + ": " +
           foundation::FieldRangeMessage(text, 0, 255);
    return false;
  };
  try {
    for (int i = 0; i < 8; ++i) {
      // A loop whose file values do not all fit a byte keeps what it has:
      // never a value cut to its low 8 bits, nor half a loop from the file.
      LoopRecord loop = read;
      bool whole = byte("OhrMask", 2 * i, i, loop.OhrMask[2 * i]);
      whole = byte("OhrMask", 2 * i + 1, i, loop.OhrMask[2 * i + 1]) && whole;
      whole = byte("SkMask", i, i, loop.SkMask[i]) && whole;
      whole = byte("ShType", i, i, loop.ShType[i]) && whole;
      if (whole) {
        read.OhrMask[2 * i] = loop.OhrMask[2 * i];
        read.OhrMask[2 * i + 1] = loop.OhrMask[2 * i + 1];
        read.SkMask[i] = loop.SkMask[i];
        read.ShType[i] = loop.ShType[i];
      }
      read_names[static_cast<size_t>(i)] = ini.ReadString("ShName", std::to_string(i), "");
    }
  } catch (const EConvertError&) {
    if (error) *error = BadValueText(file_name, bytes, section, key);
    return false;
  }
  loops = read;
  names = read_names;
  if (refused) *refused = read_refused;
  loops.ohr_changed = loops.sk_changed = loops.type_changed = 1;
  return true;
}

}  // namespace network
