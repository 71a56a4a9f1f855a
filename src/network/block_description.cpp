/*
 * Keeps the settings of an Ethernet block as named values in an ini file, reads them back with
 * strict checks, and lists where a block differs from such a file. Saving and loading use the same
 * key names, so a key changed in one must be changed in the other. Loading works on a copy of the
 * caller's record and hands it over only when every value has been read. The comparison loads the
 * file through the same function, so a damaged file gives a refusal rather than a list of false
 * differences.
 */
#include "network/block_description.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "foundation/convert_error.h"
#include "foundation/param_sets.h"
#include "foundation/typed_number.h"
#include "network/block_file_texts.h"

namespace network {
namespace {

constexpr const char* kData = "DATA";

// Keys count from 1 while the record's networks count from 0: kind "NetMask" with k = 3 gives
// "NetMask4".
std::string NetKey(const char* kind, int k) { return std::string(kind) + std::to_string(k + 1); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tests only that the path exists, not that it can be read. The comparison uses it to tell a
// missing file from a damaged one.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A MAC as the files hold it: six pairs of hexadecimal digits joined by '-'
// (or ':').
bool IsMacText(const std::string& text) {
  // With 17 characters the joints fall where i % 3 is 2, at 2, 5, 8, 11 and 14, and the other
  // twelve must be hexadecimal digits. The cast to unsigned char is needed because isxdigit is
  // undefined for negative values.
  if (text.size() != 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool joint = i % 3 == 2;
    if (joint ? text[i] != '-' && text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

// The values are gathered in the store, and WriteBlockFileNow at the end puts them on disk and
// gives the result. Not every field of the record is kept: Dhcp and the temperature thresholds,
// for example, have no key here.
bool SaveBlockDescription(const ZIB_FIND_INFO_DRBF& r, const std::string& file_name, bool by_ip, std::string* error) {
  TSaveParamsINI ini(file_name, true);
  ini.WriteString(kData, "Ip", IpToStr(r.Ip));
  ini.WriteString(kData, "Mac", MacToStr(r.Mac));
  ini.WriteString(kData, "SubNetMask", IpToStr(r.SubNetMask));
  ini.WriteString(kData, "GateWay", IpToStr(r.GateWay));
  ini.WriteInteger(kData, "SerNum", r.SerNum);
  ini.WriteInteger(kData, "SymbolGap", r.SymbolGap);
  ini.WriteInteger(kData, "NetFlag", r.NetFlag);
  ini.WriteInteger(kData, "Strategy", r.Strategy);
  ini.WriteInteger(kData, "TcpActivity", r.TcpActivity);
  ini.WriteInteger(kData, "BaudVal", r.BaudVal);
  ini.WriteInteger(kData, "Flags", r.Flags);
  ini.WriteInteger(kData, "UseDallas", r.NetFlag);
  // Text fields up to their first zero byte.
  ini.WriteString(kData, "Text", FieldText(r.Text, 16));
  ini.WriteString(kData, "Login", FieldText(r.Login, 8));
  ini.WriteString(kData, "Password", FieldText(r.Password, 8));
  for (int k = 0; k < 4; ++k) {
    ini.WriteString(kData, NetKey("NetIp", k), IpToStr(r.NetIp(k)));
    ini.WriteString(kData, NetKey("NetMask", k), IpToStr(r.NetMask(k)));
  }
  ini.WriteInteger(kData, "VersionL", r.VersionL);
  ini.WriteInteger(kData, "VersionH", r.VersionH);
  ini.WriteInteger(kData, "FlashAdrH", r.FlashAdrH);
  ini.WriteBool(kData, "ByIP", by_ip);
  return WriteBlockFileNow(ini, error);
}

bool LoadBlockDescription(const std::string& file_name, ZIB_FIND_INFO_DRBF& record, bool& by_ip, std::string* error) {
  std::string bytes;
  if (!ReadBlockFile(file_name, bytes, error)) return false;
  // Starting from the caller's record keeps the fields that have no key in the file, while a
  // failure halfway leaves the caller's own record untouched.
  ZIB_FIND_INFO_DRBF r = record;
  bool read_by_ip = false;
  std::string key;
  try {
    TSaveParamsINI ini(file_name, false);
    // Notes the key before reading it, so that the handler below can name the value that was
    // refused.
    auto text = [&](const std::string& name) {
      key = name;
      return ini.ReadString(kData, name, "");
    };
    // A missing key reads as 0.0.0.0; a present one must be a dotted quad.
    auto ip = [&](const std::string& name) {
      const std::string value = text(name);
      IpAddress address;
      if (!value.empty() && !TryStrToIp(value, address)) throw EConvertError(name);
      return address;
    };
    auto mac = [&](const std::string& name) {
      const std::string value = text(name);
      if (!value.empty() && !IsMacText(value)) throw EConvertError(name);
      return StrToMac(value);
    };
    // A missing key reads as 0; a present one must be one whole number of
    // its field (an empty or damaged one is never taken as 0).
    auto number = [&](const char* name, int high) {
      key = name;
      if (!ini.ValueExists(kData, name)) return 0;
      const std::optional<int64_t> value = foundation::ReadFieldInteger(ini.ReadString(kData, name, ""), 0, high);
      if (!value) throw EConvertError(name);
      return static_cast<int>(*value);
    };
    r.Ip = ip("Ip");
    r.Mac = mac("Mac");
    r.SubNetMask = ip("SubNetMask");
    r.GateWay = ip("GateWay");
    r.SerNum = static_cast<uint16_t>(number("SerNum", 0xFFFF));
    r.SymbolGap = static_cast<uint8_t>(number("SymbolGap", 0xFF));
    r.NetFlag = static_cast<uint8_t>(number("NetFlag", 0xFF));
    r.Strategy = static_cast<uint8_t>(number("Strategy", 0xFF));
    r.TcpActivity = static_cast<uint16_t>(number("TcpActivity", 0xFFFF));
    r.BaudVal = static_cast<uint16_t>(number("BaudVal", 0xFFFF));
    r.Flags = static_cast<uint8_t>(number("Flags", 0xFF));
    r.NetFlag = static_cast<uint8_t>(number("UseDallas", 0xFF));
    // The fields still hold the caller's texts. Clearing them first means a shorter text from the
    // file leaves no tail of the old one.
    std::fill(std::begin(r.Text), std::end(r.Text), '\0');
    std::fill(std::begin(r.Login), std::end(r.Login), '\0');
    std::fill(std::begin(r.Password), std::end(r.Password), '\0');
    SetFieldText(r.Text, 16, text("Text"), 16);
    SetFieldText(r.Login, 8, text("Login"), 8);
    SetFieldText(r.Password, 8, text("Password"), 8);
    for (int k = 0; k < 4; ++k) {
      r.NetIp(k) = ip(NetKey("NetIp", k));
      r.NetMask(k) = ip(NetKey("NetMask", k));
    }
    r.VersionL = static_cast<uint8_t>(number("VersionL", 0xFF));
    r.VersionH = static_cast<uint8_t>(number("VersionH", 0xFF));
    r.FlashAdrH = static_cast<uint8_t>(number("FlashAdrH", 0xFF));
    key = "ByIP";
    read_by_ip = ini.ReadBool(kData, "ByIP", false);
  } catch (const EConvertError&) {
    // The raw bytes read at the start serve here, to point the operator to the damaged value in
    // the file.
    if (error) *error = BadValueText(file_name, bytes, kData, key);
    return false;
  }
  // Reached only when no value was refused; the record and the mark change together or not at all.
  record = r;
  by_ip = read_by_ip;
  return true;
}

// Zero means the file was read and nothing differs, while -1 means no comparison took place, so
// callers must not treat every nonzero result as a count. NetFlag, Strategy, FlashAdrH and the
// ByIP mark are loaded but not compared.
int CompareWithDescription(const ZIB_FIND_INFO_DRBF& r, const std::string& file_name, const std::string& name,
                           const std::function<void(const std::string&)>& message) {
  message(std::string(62, '-'));
  message("Сравнение " + name + ": " + MacToStr(r.Mac) + "  с файлом: " + BaseName(file_name));
  if (!Exists(file_name)) {
    message("Не найден файл: " + file_name);
    return -1;
  }
  ZIB_FIND_INFO_DRBF f;
  bool by_ip = false;
  std::string why;
  if (!LoadBlockDescription(file_name, f, by_ip, &why)) {
    message("Не удалось прочитать из файла: " + file_name);
    if (!why.empty()) message(why);
    return -1;
  }
  int count = 0;
  // Compares the values as they are displayed, not their bytes. Text fields are cut at the first
  // zero byte, so leftovers behind it do not count as a difference.
  auto differ = [&](const std::string& label, const std::string& block, const std::string& file) {
    if (block == file) return;
    message(label + block + " в файле: " + file);
    ++count;
  };
  auto n = [](unsigned v) { return std::to_string(v); };
  differ("IP:  ", IpToStr(r.Ip), IpToStr(f.Ip));
  differ("Mac:  ", MacToStr(r.Mac), MacToStr(f.Mac));
  differ("Маска подсети:  ", IpToStr(r.SubNetMask), IpToStr(f.SubNetMask));
  differ("IP адрес шлюза:  ", IpToStr(r.GateWay), IpToStr(f.GateWay));
  differ("Серийный номер:  ", n(r.SerNum), n(f.SerNum));
  differ("Время активности TCP соединения (мин):  ", n(r.TcpActivity), n(f.TcpActivity));
  differ("Делитель скорости:  ", n(r.BaudVal), n(f.BaudVal));
  differ("Настройки :  ", n(r.Flags), n(f.Flags));
  differ("Межблочный интервал :  ", n(r.SymbolGap), n(f.SymbolGap));
  differ("Текст:  ", FieldText(r.Text, 16), FieldText(f.Text, 16));
  differ("Login:  ", FieldText(r.Login, 8), FieldText(f.Login, 8));
  differ("Password:  ", FieldText(r.Password, 8), FieldText(f.Password, 8));
  for (int k = 0; k < 4; ++k) {
    differ("Сеть " + std::to_string(k + 1) + " IP: ", IpToStr(r.NetIp(k)), IpToStr(f.NetIp(k)));
    differ("Сеть " + std::to_string(k + 1) + " маска: ", IpToStr(r.NetMask(k)), IpToStr(f.NetMask(k)));
  }
  differ("Младший номер версии:  ", n(r.VersionL), n(f.VersionL));
  differ("Старший номер версии:  ", n(r.VersionH), n(f.VersionH));
  message(count ? "Найдено отличий:  " + std::to_string(count) : std::string("Отличия не найдены..."));
  return count;
}

}  // namespace network
