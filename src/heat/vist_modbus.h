#pragma once
// The ВИСТ heat meter over Modbus RTU: the register map (holding and input
// register blocks, archive file records), decoded into name/value rows of
// the window's grid, and the session that reads them with COM_MODBUS on the
// current connection's pass-through, writes the clock correction and asks
// one address of a search.
//
// The answer image holds a block's registers in wire order: register k at
// bytes 2k (high) and 2k + 1 (low); every offset below is a byte offset in
// it. Values are big-endian.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;
class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace heat {

struct VistModbusRow {
  std::string name;
  std::string value;
  bool bold = false;
};

// The rows of one reading; the first (a bold title) lands in the grid's
// fixed row.
class VistModbusRows {
 public:
  void Clear() { rows_.clear(); }
  void Add(const std::string& name, const std::string& value, bool bold = false);
  // "0x" and eight upper-case hex digits in a bold row, then one row per set
  // bit (bit 0 first) with an empty name and the bit's name.
  void AddMask(const std::string& name, uint32_t mask, std::span<const char* const> bit_names);
  const std::vector<VistModbusRow>& rows() const { return rows_; }

 private:
  std::vector<VistModbusRow> rows_;
};

// The image of a block (missing bytes read as 0).
class VistImage {
 public:
  VistImage() = default;
  explicit VistImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // From registers in host order.
  static VistImage FromRegisters(std::span<const uint16_t> registers);

  uint8_t Byte(size_t offset) const;
  uint16_t Word(size_t offset) const;
  uint32_t Long(size_t offset) const;
  double Scaled(size_t offset, unsigned decimals) const;
  double Scaled64(size_t offset, unsigned decimals) const;
  std::string Text(size_t offset, size_t n) const;
  std::string Triple(size_t offset, unsigned decimals) const;
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

std::span<const char* const> VistSystemTypeBits();
std::span<const char* const> VistCriticalErrorBits();
std::span<const char* const> VistArchivedParamBits();
// The size in bytes of archived parameter `bit` in a record.
int VistArchivedParamSize(int bit);
std::string VistThermalConverterText(int code);
// The record size of a parameter mask.
int VistArchiveRecordSize(uint32_t mask);

// The decoders; each writes its rows. The common characteristics block gives the
// number of heat systems (byte 197).
int VistCommonSpecRows(const VistImage& image, VistModbusRows& rows);
void VistSystemSpecRows(int system, const VistImage& spec, const VistImage& archive_spec, VistModbusRows& rows);
void VistChannelSpecRows(const VistImage& spec, size_t c, VistModbusRows& rows);
void VistClockRows(const VistImage& image, VistModbusRows& rows);
void VistArchiveHeaderRows(int system, const VistImage& header, VistModbusRows& rows);
void VistArchiveRecordRows(int system, int record, const VistImage& header, const VistImage& data, VistModbusRows& rows);

// The first registers of heat system n's blocks.
uint16_t VistSystemSpecRegister(int system);   // 99, 284, 469
uint16_t VistArchiveSpecRegister(int system);  // 654, 658, 663
inline constexpr int kVistMaxRecord = 2375;

// The readings of the window, through COM_MODBUS; each failure goes to
// `report` with its text and ends the reading.
class VistModbusSession {
 public:
  VistModbusSession(TZVDConnection* connection, SERIAL_LOG* log);

  uint8_t address = 255;
  int timeout_ms = 300;
  // The pause between attempts (tests shorten it).
  int retry_pause_ms = 100;
  std::function<void(const std::string&)> report;
  VistModbusRows rows;
  int heat_systems = 0;

  bool ReadCommonSpec();
  bool ReadSystemSpec(int system);
  bool ReadCurrentAll();
  bool ReadArchiveHeader(int system);
  bool ReadArchiveRecord(int system, int record);
  // The password (two writes of register 0: high, then low 16 bits).
  bool WritePassword(uint32_t password);
  // The correction in seconds into register 2.
  bool WriteCorrection(int16_t seconds);
  // One search step: register 0 of `slave` answers.
  bool Probe(uint8_t slave);

 private:
  bool ReadHolding(uint16_t start, uint16_t count, VistImage* image);
  bool ReadInputs(int system, uint16_t start1, uint16_t start2, uint16_t start3, uint16_t count, VistImage* image);
  bool ReadFileRecord(uint16_t file, uint16_t record, uint16_t words, VistImage* image);
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool ReadCurrent(int system);
  void Fail(const std::string& text);
  void Rest();

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
};

// The VIST window's remembered choices (its section of "params.ini"): the
// clock correction's password "Pass" (0..2147483647, 0 when none is stored)
// and the record number "RecNum" (0..kVistMaxRecord, 0). A damaged password
// ("abc", empty, "7x", out of range) is not offered (the prompt stays
// empty), never sent as 0 or its leading digits; a damaged record number
// reads as 0. Each damage is refused in `check` (when given) naming its
// line.
struct VistModbusChoices {
  std::optional<int> password = 0;
  int record = 0;
};
VistModbusChoices LoadVistModbusChoices(const TFastIniFile& ini, const std::string& section,
                                        foundation::SavedFileCheck* check = nullptr);

}  // namespace heat
