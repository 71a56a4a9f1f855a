#pragma once
// The EZM-GSM logger's configuration record, 1552 bytes little-endian as
// the logger keeps it: the main block (240 bytes, commands C and W), the
// interface block (96 bytes, E and X) and sixteen Modbus channel records
// (76 bytes each, M and U). Texts are Windows Cyrillic on the wire and
// UTF-8 through the accessors, which always end a text inside its field.
// The pin state record of command S and the ".uspd" settings file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "services/file_backup.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace logger {

#pragma pack(push, 1)
struct KVF_CHANNEL {
  uint16_t Adr;
  uint8_t RegSetup;
  uint8_t ChanSetup;
  char Name[8];
  char Comments[32];
  char Unit[8];
  char Format[16];
  double Mul;

  std::string GetName();
  void SetName(const std::string& text);
  std::string GetComments();
  void SetComments(const std::string& text);
  std::string GetUnit();
  void SetUnit(const std::string& text);
  std::string GetFormat();
  void SetFormat(const std::string& text);
  void SetDefaults();
};
#pragma pack(pop)
static_assert(sizeof(KVF_CHANNEL) == 76);

inline constexpr size_t kKvfMainBlockSize = 240;
// The meter type (DeviceType) of an AKRON-01 heat meter.
inline constexpr uint16_t kKvfDeviceAkron = 4;
inline constexpr size_t kKvfInterfaceBlockSize = 96;
inline constexpr size_t kKvfChannelCount = 16;
inline constexpr uint32_t kKvfNotSet = 0xFFFFFFFFu;

struct KVF_CONFIG {
  // Main block.
  uint32_t SerNum;
  uint32_t ProdTime;
  uint32_t Period;
  uint32_t SrvPort;
  char Prefix[16];
  char SrvName[64];
  char Login[40];
  char Password[20];
  uint32_t Flags;
  uint8_t Type[8];
  uint8_t Attrib[8];
  int16_t AnZero[2];
  float AnDiv[2];
  float AnHighLimit[2];
  float AnLowLimit[2];
  float AnDelta[2];
  uint16_t AnPeriod;
  uint16_t AnU24OnTime;
  int8_t THighLimit;
  int8_t TLowLimit;
  int8_t TRegHigh;
  int8_t TRegLow;
  uint16_t TPeriod;
  uint16_t TDelta;
  float MulU3;
  float MulU4;
  uint8_t OutType;
  uint8_t OutHistory;
  uint8_t Reserved1[6];
  // Interface block.
  uint16_t DeviceType;
  uint8_t Parity;
  uint8_t StopBits;
  uint32_t BaudRate;
  uint32_t DevicePeriod;
  uint32_t DeviceAdr;
  char DevicePassword[32];
  uint8_t DeviceData[32];
  uint8_t Reserved2[16];
  KVF_CHANNEL Channels[kKvfChannelCount];

  // The record's three pieces as the logger sends and takes them.
  std::span<uint8_t> MainBlock();
  std::span<uint8_t> InterfaceBlock();
  std::span<uint8_t> ChannelBytes(size_t n);

  std::string GetPrefix();
  void SetPrefix(const std::string& text);
  std::string GetSrvName();
  void SetSrvName(const std::string& text);
  std::string GetLogin();
  void SetLogin(const std::string& text);
  std::string GetPassword();
  void SetPassword(const std::string& text);
  std::string GetDevicePassword();
  void SetDevicePassword(const std::string& text);
  std::string GetCE303Adr();
  void SetCE303Adr(const std::string& text);
  uint16_t GetAkronFlags() const;
  void SetAkronFlags(uint16_t mask);
  void ClearChannels();

  // The settings file: the whole file through the safe save.
  services::FileSave SaveToFile(const std::string& path);
  // Nothing changes when the file does not exist (false, `error`
  // untouched), cannot be read, or holds a number that is damaged or does
  // not fit its field (false, the text naming the file and the line in
  // `error`): a value bound for the logger is never cut to its width.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // The file's bytes, and the record from them (`path` names the file in a
  // refusal; false with nothing changed as above).
  std::string SettingsFileBytes();
  bool LoadSettingsBytes(std::string_view bytes, const std::string& path = std::string(),
                         std::string* error = nullptr);
};
static_assert(sizeof(KVF_CONFIG) == 1552);
static_assert(offsetof(KVF_CONFIG, Flags) == 156 && offsetof(KVF_CONFIG, AnZero) == 176 &&
              offsetof(KVF_CONFIG, AnPeriod) == 212 && offsetof(KVF_CONFIG, THighLimit) == 216 &&
              offsetof(KVF_CONFIG, MulU3) == 224 && offsetof(KVF_CONFIG, OutType) == 232 &&
              offsetof(KVF_CONFIG, DeviceType) == 240 && offsetof(KVF_CONFIG, BaudRate) == 244 &&
              offsetof(KVF_CONFIG, DevicePassword) == 256 && offsetof(KVF_CONFIG, DeviceData) == 288 &&
              offsetof(KVF_CONFIG, Channels) == 336);

// The record to write back: each field (each flag of Flags, each loop's
// use and attribute) as the operator left it where it differs from the
// record last read (`base`), else as the logger holds it now (`present`,
// read again just before the write), so a field changed in the logger
// behind the window's back and not edited here is not put back to its
// older value. The AKRON-01 flags (the first two bytes of the meter's
// data while the meter type is AKRON-01 in all three records) go flag by
// flag, as the page shows them.
KVF_CONFIG KvfMergeRecord(const KVF_CONFIG& base, const KVF_CONFIG& edited, const KVF_CONFIG& present);

// Use codes of the loops.
enum KvfUse : uint8_t {
  kKvfRe485 = 244,
  kKvfDe485 = 245,
  kKvfDtr = 246,
  kKvfRsLine = 247,
  kKvfOutU24 = 248,
  kKvfOutRegulator = 249,
  kKvfOutGeneral = 250,
  kKvfCounter = 251,
  kKvfTemperature = 252,
  kKvfAnalog = 253,
  kKvfDryContact = 254,
  kKvfUnused = 255,
};

// One loop's state from command S.
struct KVF_PIN_STATE {
  uint8_t Use = kKvfUnused;
  uint8_t Alarm = 0;
  uint8_t Value[4] = {};
  float AsFloat() const;
  int32_t AsInteger() const;
};
inline constexpr size_t kKvfPinStateSize = 6;

// The save word the "write to FLASH" command carries, from the window's
// settings ("FormKvf", "SaveWord"): a whole number 0..65535, kKvfSaveWord
// when none is stored. A damaged one ("abc", empty, "7x", beyond a word) is
// never sent as 0, as its leading digits or cut to 16 bits: the default
// goes, and the damage is refused in `check` (when given) naming its line.
uint32_t KvfStoredSaveWord(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace logger
