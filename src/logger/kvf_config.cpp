/*
 * Converts a KVF_CONFIG record between its fixed binary layout, UTF-8 text for the program and an
 * INI settings file, and merges edits made to copies of it. Text passes through KvfFieldText and
 * KvfSetField, which translate code page 1251 and keep each field within its size. SaveToFile
 * writes what SettingsFileBytes builds; LoadFromFile hands the bytes to LoadSettingsBytes, which
 * fills a copy and replaces the record only if the whole file passed its checks. The two
 * directions share section and key names, so a key must be changed in both.
 */
#include "logger/kvf_config.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "logger/kvf_frames.h"
#include "platform/folders.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace logger {

namespace {

// A zero-terminated text field: the last byte is made zero first.
std::string KvfFieldText(char* field, size_t size) {
  // This writes into the record itself, which is why the text getters are not const. It bounds
  // strlen for a field that holds no zero, at the price of the field's last byte.
  field[size - 1] = 0;
  return cp::Cp1251ToUtf8(std::string_view(field, std::strlen(field)));
}

void KvfSetField(char* field, size_t size, const std::string& text) {
  const std::string bytes = cp::Utf8ToCp1251(text);
  const size_t n = std::min(bytes.size(), size - 1);
  // The whole field is cleared, not just terminated, so nothing of a longer old text stays behind
  // the new one. KvfMergeRecord compares complete fields byte by byte and would take such remains
  // for a change. Text is cut to size - 1 bytes; the code page has one byte per character, so no
  // character is split.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), n);
}

}  // namespace

// Three leading 0xFF bytes mark an erased name, and the field is then zeroed in the record. One
// 0xFF alone is an ordinary letter in code page 1251. Unlike the other texts, Name may fill its
// field without a terminating zero, hence strnlen with the field size.
std::string KVF_CHANNEL::GetName() {
  if (static_cast<uint8_t>(Name[0]) == 0xFF && static_cast<uint8_t>(Name[1]) == 0xFF &&
      static_cast<uint8_t>(Name[2]) == 0xFF)
    std::memset(Name, 0, sizeof Name);
  return cp::Cp1251ToUtf8(std::string_view(Name, strnlen(Name, sizeof Name)));
}

void KVF_CHANNEL::SetName(const std::string& text) {
  // All of the field may be used, so no byte is kept back for a zero; GetName copes with that.
  const std::string bytes = cp::Utf8ToCp1251(text);
  std::memset(Name, 0, sizeof Name);
  std::memcpy(Name, bytes.data(), std::min(bytes.size(), sizeof Name));
}

std::string KVF_CHANNEL::GetComments() { return KvfFieldText(Comments, sizeof Comments); }
void KVF_CHANNEL::SetComments(const std::string& text) { KvfSetField(Comments, sizeof Comments, text); }
std::string KVF_CHANNEL::GetUnit() { return KvfFieldText(Unit, sizeof Unit); }
void KVF_CHANNEL::SetUnit(const std::string& text) { KvfSetField(Unit, sizeof Unit, text); }
std::string KVF_CHANNEL::GetFormat() { return KvfFieldText(Format, sizeof Format); }
void KVF_CHANNEL::SetFormat(const std::string& text) { KvfSetField(Format, sizeof Format, text); }

void KVF_CHANNEL::SetDefaults() {
  RegSetup = 3;
  // Replaces the low three bits with 2 and keeps the upper five: 0xAD becomes 0xA8 | 2 = 0xAA.
  ChanSetup = static_cast<uint8_t>((ChanSetup & 0xF8) | 2);
  Mul = 1.0;
}

namespace {

// The record's fields as (offset, size): the unit that is taken whole from
// either side of a merge.
std::vector<std::pair<size_t, size_t>> KvfRecordFields() {
  std::vector<std::pair<size_t, size_t>> fields;
#define KVF_FIELD(f) fields.emplace_back(offsetof(KVF_CONFIG, f), sizeof(KVF_CONFIG::f))
// Lists each array element separately, so that editing one input's setting does not carry the
// other elements of the array along.
#define KVF_EACH(f)                                                                  \
  for (size_t i = 0; i < sizeof(KVF_CONFIG::f) / sizeof(KVF_CONFIG::f[0]); ++i)      \
  fields.emplace_back(offsetof(KVF_CONFIG, f) + i * sizeof(KVF_CONFIG::f[0]), sizeof(KVF_CONFIG::f[0]))
  KVF_FIELD(SerNum);
  KVF_FIELD(ProdTime);
  KVF_FIELD(Period);
  KVF_FIELD(SrvPort);
  KVF_FIELD(Prefix);
  KVF_FIELD(SrvName);
  KVF_FIELD(Login);
  KVF_FIELD(Password);
  KVF_EACH(Type);
  KVF_EACH(Attrib);
  KVF_EACH(AnZero);
  KVF_EACH(AnDiv);
  KVF_EACH(AnHighLimit);
  KVF_EACH(AnLowLimit);
  KVF_EACH(AnDelta);
  KVF_FIELD(AnPeriod);
  KVF_FIELD(AnU24OnTime);
  KVF_FIELD(THighLimit);
  KVF_FIELD(TLowLimit);
  KVF_FIELD(TRegHigh);
  KVF_FIELD(TRegLow);
  KVF_FIELD(TPeriod);
  KVF_FIELD(TDelta);
  KVF_FIELD(MulU3);
  KVF_FIELD(MulU4);
  KVF_FIELD(OutType);
  KVF_FIELD(OutHistory);
  KVF_FIELD(Reserved1);
  KVF_FIELD(DeviceType);
  KVF_FIELD(Parity);
  KVF_FIELD(StopBits);
  KVF_FIELD(BaudRate);
  KVF_FIELD(DevicePeriod);
  KVF_FIELD(DeviceAdr);
  KVF_FIELD(DevicePassword);
  // Listed as one unit, so a change to one byte takes the whole array from the edited record. The
  // two Akron flag bytes inside it are merged again afterwards.
  KVF_FIELD(DeviceData);
  KVF_FIELD(Reserved2);
#undef KVF_EACH
#undef KVF_FIELD
  for (size_t n = 0; n < kKvfChannelCount; ++n) {
    // Offsets run from the start of the whole record: the start of Channels, plus n whole
    // channels, plus the field's place in its channel. Each channel's fields can therefore be
    // merged independently.
    const size_t at = offsetof(KVF_CONFIG, Channels) + n * sizeof(KVF_CHANNEL);
#define KVF_CHANNEL_FIELD(f) fields.emplace_back(at + offsetof(KVF_CHANNEL, f), sizeof(KVF_CHANNEL::f))
    KVF_CHANNEL_FIELD(Adr);
    KVF_CHANNEL_FIELD(RegSetup);
    KVF_CHANNEL_FIELD(ChanSetup);
    KVF_CHANNEL_FIELD(Name);
    KVF_CHANNEL_FIELD(Comments);
    KVF_CHANNEL_FIELD(Unit);
    KVF_CHANNEL_FIELD(Format);
    KVF_CHANNEL_FIELD(Mul);
#undef KVF_CHANNEL_FIELD
  }
  return fields;
}

}  // namespace

// A three-way merge: base is what the editing started from, edited is the result, and present is
// the record as it stands now. The output starts as present and takes each field in which edited
// differs from base. Changes made elsewhere survive, but where both sides changed the same field,
// edited wins.
KVF_CONFIG KvfMergeRecord(const KVF_CONFIG& base, const KVF_CONFIG& edited, const KVF_CONFIG& present) {
  KVF_CONFIG out = present;
  const auto* b = reinterpret_cast<const uint8_t*>(&base);
  const auto* e = reinterpret_cast<const uint8_t*>(&edited);
  auto* o = reinterpret_cast<uint8_t*>(&out);
  for (const auto& [at, size] : KvfRecordFields())
    if (std::memcmp(b + at, e + at, size) != 0) std::memcpy(o + at, e + at, size);
  // Each flag on its own: the pages show them one by one.
  out.Flags = (present.Flags & ~(base.Flags ^ edited.Flags)) | (edited.Flags & (base.Flags ^ edited.Flags));
  // All three records must be of this device type, because DeviceData is shared: GetCE303Adr reads
  // the same bytes as text, and merging single bits of that would garble it.
  if (base.DeviceType == kKvfDeviceAkron && edited.DeviceType == kKvfDeviceAkron &&
      present.DeviceType == kKvfDeviceAkron) {
    const uint16_t changed = base.GetAkronFlags() ^ edited.GetAkronFlags();
    // Overwrites the two flag bytes that the field pass may have taken whole. With base 0011,
    // edited 0001 and present 0111, the changed bit is 0010, so present keeps 0101, edited adds
    // nothing, and the result is 0101.
    out.SetAkronFlags(static_cast<uint16_t>((present.GetAkronFlags() & ~changed) | (edited.GetAkronFlags() & changed)));
  }
  return out;
}

// The three spans point into the record itself: writing through them changes it, and they must not
// outlive it. The interface block begins directly where the main block ends.
std::span<uint8_t> KVF_CONFIG::MainBlock() { return {reinterpret_cast<uint8_t*>(this), kKvfMainBlockSize}; }
std::span<uint8_t> KVF_CONFIG::InterfaceBlock() {
  return {reinterpret_cast<uint8_t*>(this) + kKvfMainBlockSize, kKvfInterfaceBlockSize};
}
std::span<uint8_t> KVF_CONFIG::ChannelBytes(size_t n) {
  // The index wraps instead of running past the array: n equal to kKvfChannelCount gives channel 0
  // again.
  return {reinterpret_cast<uint8_t*>(&Channels[n % kKvfChannelCount]), sizeof(KVF_CHANNEL)};
}

std::string KVF_CONFIG::GetPrefix() { return KvfFieldText(Prefix, sizeof Prefix); }
void KVF_CONFIG::SetPrefix(const std::string& text) { KvfSetField(Prefix, sizeof Prefix, text); }
std::string KVF_CONFIG::GetSrvName() { return KvfFieldText(SrvName, sizeof SrvName); }
void KVF_CONFIG::SetSrvName(const std::string& text) { KvfSetField(SrvName, sizeof SrvName, text); }
std::string KVF_CONFIG::GetLogin() { return KvfFieldText(Login, sizeof Login); }
void KVF_CONFIG::SetLogin(const std::string& text) { KvfSetField(Login, sizeof Login, text); }
std::string KVF_CONFIG::GetPassword() { return KvfFieldText(Password, sizeof Password); }
void KVF_CONFIG::SetPassword(const std::string& text) { KvfSetField(Password, sizeof Password, text); }
std::string KVF_CONFIG::GetDevicePassword() { return KvfFieldText(DevicePassword, sizeof DevicePassword); }
void KVF_CONFIG::SetDevicePassword(const std::string& text) {
  KvfSetField(DevicePassword, sizeof DevicePassword, text);
}
// The address text occupies DeviceData, the same bytes that hold the Akron flags and the numbered
// DATA keys. Setting it clears the whole array first.
std::string KVF_CONFIG::GetCE303Adr() { return KvfFieldText(reinterpret_cast<char*>(DeviceData), sizeof DeviceData); }
void KVF_CONFIG::SetCE303Adr(const std::string& text) {
  KvfSetField(reinterpret_cast<char*>(DeviceData), sizeof DeviceData, text);
}
// Low byte first: the bytes 0x34, 0x12 give 0x1234. SetAkronFlags splits the mask in the same
// order and leaves the remaining bytes alone.
uint16_t KVF_CONFIG::GetAkronFlags() const { return static_cast<uint16_t>(DeviceData[0] | DeviceData[1] << 8); }
void KVF_CONFIG::SetAkronFlags(uint16_t mask) {
  DeviceData[0] = static_cast<uint8_t>(mask);
  DeviceData[1] = static_cast<uint8_t>(mask >> 8);
}
// A zeroed channel has an empty name, which SettingsFileBytes takes as the end of the channel
// list. Its Mul is 0 then, not the 1.0 of SetDefaults.
void KVF_CONFIG::ClearChannels() { std::memset(static_cast<void*>(Channels), 0, sizeof Channels); }

// AsFloat and AsInteger read the same stored bytes in two ways and convert nothing, so the caller
// must know which kind the value is. On a little-endian machine 00 00 80 3F is 1.0 as a float but
// 1065353216 as an integer. Copying avoids alignment and aliasing trouble.
float KVF_PIN_STATE::AsFloat() const {
  float value = 0;
  std::memcpy(&value, Value, sizeof value);
  return value;
}
int32_t KVF_PIN_STATE::AsInteger() const {
  int32_t value = 0;
  std::memcpy(&value, Value, sizeof value);
  return value;
}

namespace {
constexpr const char* kKvfCfg = "CFG";
constexpr const char* kKvfData = "DATA";
// Sections are numbered from 0 without gaps; loading stops at the first number that is missing.
std::string KvfChannelSection(size_t n) { return "MODBUS_" + std::to_string(n); }
}  // namespace

// SerNum, ProdTime, OutType and OutHistory are not written, so a settings file does not carry them
// from one logger to another. The method is not const because the text getters may write
// terminators into the record.
std::string KVF_CONFIG::SettingsFileBytes() {
  TFastIniFile ini(std::string(), true);
  // The cast turns a 32-bit value above INT_MAX into a negative number, so 4294967295 is saved as
  // -1. The u32 reader in LoadSettingsBytes accepts that form and restores it.
  ini.WriteInteger(kKvfCfg, "Period", static_cast<int>(Period));
  ini.WriteInteger(kKvfCfg, "SrvPort", static_cast<int>(SrvPort));
  ini.WriteString(kKvfCfg, "Prefix", GetPrefix());
  ini.WriteString(kKvfCfg, "SrvName", GetSrvName());
  ini.WriteString(kKvfCfg, "Login", GetLogin());
  ini.WriteString(kKvfCfg, "Password", GetPassword());
  ini.WriteInteger(kKvfCfg, "Flags", static_cast<int>(Flags));
  for (int i = 0; i < 8; ++i) {
    ini.WriteInteger(kKvfCfg, "Type" + std::to_string(i), Type[i]);
    ini.WriteInteger(kKvfCfg, "Attrib" + std::to_string(i), Attrib[i]);
  }
  ini.WriteInteger(kKvfCfg, "AnZero0", AnZero[0]);
  ini.WriteInteger(kKvfCfg, "AnZero1", AnZero[1]);
  for (int i = 0; i < 2; ++i) ini.WriteFloat(kKvfCfg, "AnDiv" + std::to_string(i), AnDiv[i]);
  for (int i = 0; i < 2; ++i) ini.WriteFloat(kKvfCfg, "AnHighLimit" + std::to_string(i), AnHighLimit[i]);
  for (int i = 0; i < 2; ++i) ini.WriteFloat(kKvfCfg, "AnLowLimit" + std::to_string(i), AnLowLimit[i]);
  for (int i = 0; i < 2; ++i) ini.WriteFloat(kKvfCfg, "AnDelta" + std::to_string(i), AnDelta[i]);
  ini.WriteInteger(kKvfCfg, "AnPeriod", AnPeriod);
  ini.WriteInteger(kKvfCfg, "AnU24OnTime", AnU24OnTime);
  ini.WriteInteger(kKvfCfg, "THighLimit", THighLimit);
  ini.WriteInteger(kKvfCfg, "TLowLimit", TLowLimit);
  ini.WriteInteger(kKvfCfg, "TRegHigh", TRegHigh);
  ini.WriteInteger(kKvfCfg, "TRegLow", TRegLow);
  ini.WriteInteger(kKvfCfg, "TPeriod", TPeriod);
  ini.WriteInteger(kKvfCfg, "TDelta", TDelta);
  ini.WriteFloat(kKvfCfg, "MulU3", MulU3);
  ini.WriteFloat(kKvfCfg, "MulU4", MulU4);
  ini.WriteInteger(kKvfCfg, "DeviceType", DeviceType);
  ini.WriteInteger(kKvfCfg, "Parity", Parity);
  ini.WriteInteger(kKvfCfg, "StopBits", StopBits);
  ini.WriteInteger(kKvfCfg, "BaudRate", static_cast<int>(BaudRate));
  ini.WriteInteger(kKvfCfg, "DevicePeriod", static_cast<int>(DevicePeriod));
  ini.WriteInteger(kKvfCfg, "DeviceAdr", static_cast<int>(DeviceAdr));
  const std::string device_password = GetDevicePassword();
  // Left out when empty, because loading gives a missing key the same empty text. The optional
  // channel texts below follow the same rule.
  if (!device_password.empty()) ini.WriteString(kKvfCfg, "DevicePassword", device_password);
  ini.AddSection(kKvfData);
  // Only non-zero bytes are stored, each under its index as the key; loading fills the others with
  // 0. A new non-zero default there would break this.
  for (size_t i = 0; i < sizeof DeviceData; ++i)
    if (DeviceData[i] != 0) ini.WriteInteger(kKvfData, std::to_string(i), DeviceData[i]);
  // A name of erased FLASH (FF FF FF...) reads as none and ends the list.
  for (size_t n = 0; n < kKvfChannelCount && !Channels[n].GetName().empty(); ++n) {
    KVF_CHANNEL& channel = Channels[n];
    const std::string section = KvfChannelSection(n);
    ini.WriteInteger(section, "Adr", channel.Adr);
    ini.WriteInteger(section, "RegSetup", channel.RegSetup);
    ini.WriteInteger(section, "ChanSetup", channel.ChanSetup);
    ini.WriteString(section, "Name", channel.GetName());
    const std::string unit = channel.GetUnit();
    if (!unit.empty()) ini.WriteString(section, "Unit", unit);
    const std::string format = channel.GetFormat();
    if (!format.empty()) ini.WriteString(section, "Format", format);
    const std::string comments = channel.GetComments();
    if (!comments.empty()) ini.WriteString(section, "Comments", comments);
    ini.WriteFloat(section, "Mul", channel.Mul);
  }
  return ini.ToFileBytes();
}

services::FileSave KVF_CONFIG::SaveToFile(const std::string& path) {
  return services::SaveUserFile(path, SettingsFileBytes());
}

// A file that does not exist returns false and leaves error untouched, unlike a file that was read
// but refused. The record keeps its contents whenever false is returned.
bool KVF_CONFIG::LoadFromFile(const std::string& path, std::string* error) {
  std::string bytes;
  if (!sys::FileExists(path)) return false;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return LoadSettingsBytes(bytes, path, error);
}

// Numbers go through check, which remembers a bad value while the fallback stands in for it, so
// reading runs to the end and the verdict is taken once. Texts are not range-checked; the setters
// cut them to their fields.
bool KVF_CONFIG::LoadSettingsBytes(std::string_view bytes, const std::string& path, std::string* error) {
  TFastIniFile ini(std::string(), true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // A missing key takes its default; a present one must be one number of
  // its field: these go into the logger, never cut to their width.
  const auto number = [&](const std::string& section, const std::string& key, int64_t fallback, int64_t min,
                          int64_t max) {
    if (!ini.ValueExists(section, key)) return fallback;
    return check.IniInteger(section, key, ini.ReadString(section, key, ""), min, max).value_or(fallback);
  };
  // 32-bit fields are saved as signed numbers.
  const auto u32 = [&](const char* key, int64_t fallback) {
    // The range spans both signed and unsigned forms: -1 and 4294967295 give the same stored bits.
    return static_cast<uint32_t>(number(kKvfCfg, key, fallback, INT32_MIN, UINT32_MAX));
  };
  const auto u16 = [&](const char* key, int64_t fallback) {
    // A value such as 70000 is refused; a bare cast would have turned it into 4464 unnoticed.
    return static_cast<uint16_t>(number(kKvfCfg, key, fallback, 0, UINT16_MAX));
  };
  const auto i8 = [&](const char* key, int64_t fallback) {
    return static_cast<int8_t>(number(kKvfCfg, key, fallback, INT8_MIN, INT8_MAX));
  };
  const auto real = [&](const std::string& section, const std::string& key, double fallback) {
    if (!ini.ValueExists(section, key)) return fallback;
    // Slightly below the largest float, so that the later casts from double to float cannot
    // overflow.
    constexpr double kFloatLimit = 3.4e38;
    return check.IniDecimal(section, key, ini.ReadString(section, key, ""), -kFloatLimit, kFloatLimit)
        .value_or(fallback);
  };
  // Starting from the current record preserves the fields that the file does not hold, such as
  // SerNum and ProdTime. Working on a copy keeps a half-read file out of the record.
  KVF_CONFIG r = *this;
  r.Period = u32("Period", 3600);
  r.SrvPort = u32("SrvPort", 3000);
  r.SetPrefix(ini.ReadString(kKvfCfg, "Prefix", "Kvf"));
  r.SetSrvName(ini.ReadString(kKvfCfg, "SrvName", "server.example.net"));
  r.SetLogin(ini.ReadString(kKvfCfg, "Login", "Login"));
  r.SetPassword(ini.ReadString(kKvfCfg, "Password", "password"));
  r.Flags = u32("Flags", 0);
  for (int i = 0; i < 8; ++i) {
    r.Type[i] = static_cast<uint8_t>(number(kKvfCfg, "Type" + std::to_string(i), 255, 0, 255));
    r.Attrib[i] = static_cast<uint8_t>(number(kKvfCfg, "Attrib" + std::to_string(i), 0, 0, 255));
  }
  for (int i = 0; i < 2; ++i)
    r.AnZero[i] = static_cast<int16_t>(number(kKvfCfg, "AnZero" + std::to_string(i), 0, INT16_MIN, INT16_MAX));
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    r.AnDiv[i] = static_cast<float>(real(kKvfCfg, "AnDiv" + n, 1.0));
    r.AnHighLimit[i] = static_cast<float>(real(kKvfCfg, "AnHighLimit" + n, 200.0));
    r.AnLowLimit[i] = static_cast<float>(real(kKvfCfg, "AnLowLimit" + n, 100.0));
    r.AnDelta[i] = static_cast<float>(real(kKvfCfg, "AnDelta" + n, 1.0));
  }
  r.AnPeriod = u16("AnPeriod", 120);
  r.AnU24OnTime = u16("AnU24OnTime", 1000);
  r.THighLimit = i8("THighLimit", 50);
  r.TLowLimit = i8("TLowLimit", 0);
  r.TRegHigh = i8("TRegHigh", 25);
  r.TRegLow = i8("TRegLow", 10);
  r.TPeriod = u16("TPeriod", 60);
  r.TDelta = u16("TDelta", 20);
  r.MulU3 = static_cast<float>(real(kKvfCfg, "MulU3", 1.0));
  r.MulU4 = static_cast<float>(real(kKvfCfg, "MulU4", 1.0));
  r.DeviceType = u16("DeviceType", 0);
  r.Parity = static_cast<uint8_t>(number(kKvfCfg, "Parity", 0, 0, 255));
  r.StopBits = static_cast<uint8_t>(number(kKvfCfg, "StopBits", 0, 0, 255));
  r.BaudRate = u32("BaudRate", 19200);
  r.DevicePeriod = u32("DevicePeriod", 14400);
  r.DeviceAdr = u32("DeviceAdr", 0);
  r.SetDevicePassword(ini.ReadString(kKvfCfg, "DevicePassword", ""));
  for (size_t i = 0; i < sizeof DeviceData; ++i)
    r.DeviceData[i] = static_cast<uint8_t>(number(kKvfData, std::to_string(i), 0, 0, 255));
  // Channels absent from the file must end up empty, not keep the settings they had before
  // loading.
  r.ClearChannels();
  // With sections MODBUS_0 and MODBUS_2 only channel 0 is loaded, since the search ends at the
  // missing MODBUS_1.
  for (size_t n = 0; n < kKvfChannelCount && ini.SectionExists(KvfChannelSection(n)); ++n) {
    KVF_CHANNEL& channel = r.Channels[n];
    const std::string section = KvfChannelSection(n);
    channel.Adr = static_cast<uint16_t>(number(section, "Adr", 0, 0, UINT16_MAX));
    channel.RegSetup = static_cast<uint8_t>(number(section, "RegSetup", 0, 0, 255));
    channel.ChanSetup = static_cast<uint8_t>(number(section, "ChanSetup", 0, 0, 255));
    channel.SetName(ini.ReadString(section, "Name", ""));
    channel.SetUnit(ini.ReadString(section, "Unit", ""));
    channel.SetFormat(ini.ReadString(section, "Format", ""));
    channel.SetComments(ini.ReadString(section, "Comments", ""));
    // The multiplier is a double in the record: never narrowed on the way.
    channel.Mul = real(section, "Mul", 1.0);
  }
  ini.LoadFromBytes("");
  // One refused number rejects the whole file: the copy is discarded and the record stays as it
  // was.
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  *this = r;
  return true;
}

// The range 0 to 0xFFFF limits the word to 16 bits, so the cast to uint32_t loses nothing.
uint32_t KvfStoredSaveWord(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  return static_cast<uint32_t>(
      foundation::ReadStoredNumber(ini, "FormKvf", "SaveWord", kKvfSaveWord, 0, 0xFFFF, check));
}

}  // namespace logger
