#pragma once
// The MAGIKA heat meter through the RS232-RS232 gateway: the gateway keeps
// the meter's data in 16-bit cells and answers register requests framed
// '$' '#', a length, its address, the function (4 reads cells, 6 writes
// one), big-endian fields and the Modbus CRC low byte first. The daily
// archive comes through cells 1000 to 1251: a template of parameter names,
// then the records laid out by it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "heat/magika_session.h"

class TZVDConnection;

namespace heat {

inline constexpr uint8_t kGateAddress = 1;
inline constexpr uint16_t kGateMaxCells = 125;
inline constexpr uint32_t kGatePortTimeoutMs = 30000;

uint16_t GateCrc16(const uint8_t* bytes, size_t length);
// The 11-byte request of function 4 (count) or 6 (value).
std::vector<uint8_t> GateRequest(uint8_t address, uint8_t function, uint16_t cell, uint16_t word);

// Cell values at a byte offset of a read block; 0 when the bytes are not there.
double GateFloat(std::span<const uint8_t> bytes, size_t offset);
uint16_t GateUInt16(std::span<const uint8_t> bytes, size_t offset);
int32_t GateInt32(std::span<const uint8_t> bytes, size_t offset);

struct GateSeries {
  std::string text;
  int systems = 1;
  int channels = 3;
};
GateSeries GateSeriesOf(uint16_t config2, int64_t config3);
std::string GateGenerationText(uint16_t program_version);

// An archive parameter's kind (0..5), or none for an unknown name.
std::optional<int> FindArcParam(const std::string& name);
size_t GateArcKindSize(int kind);
std::vector<std::string> GateTemplateNames(const std::string& text);

struct GateArcRow {
  // Column 0 the record number, then one cell per template name.
  std::vector<std::string> cells;
  std::string unknown_name;  // the name that ended the row
  bool size_mismatch = false;
};
// One archive row decoded by the template (values beyond the record read as 0).
GateArcRow DecodeArcRec(const std::string& template_text, int row_number, std::span<const uint8_t> record);

class MagikaGateSession {
 public:
  MagikaGateSession(TZVDConnection* connection, MagikaHost* host, uint8_t port);

  bool OpenChannel();
  // Opens the channel again when its port was lost since it opened.
  void ReopenLostChannel();
  bool Obmen4(uint8_t address, uint16_t first_cell, uint16_t count, uint8_t* destination);
  bool Obmen6(uint8_t address, uint16_t cell, uint16_t value);

  void ReadIdentity();
  void ShowCurrentValues();
  // True when the end of the archive was reached.
  bool ObmenDayArchive();
  GateSeries Series() const { return GateSeriesOf(Config2, Config3); }
  std::string Caption() const;

  uint8_t Port;
  std::string PortText;
  std::string SerialNumber;
  uint16_t Version = 0;
  uint16_t Config2 = 0;
  int64_t Config3 = -1;
  uint16_t ProgramVersion = 0;
  double Thv = 0;
  double DTmin = 0;
  // Thv and DTmin came from the meter's last read of its settings: only
  // then are they shown among the current values.
  bool SettingsRead = false;
  std::string Template;
  int LastRecordLength = 0;
  // The pause after each exchange.
  int settle_ms = 20;

 private:
  bool ReadBlock(uint16_t first_cell, int length, std::vector<uint8_t>* block, const char* mark_one,
                 const char* mark_two, const char** mark);
  void QueueReport(const char* when, int function);
  std::string Elapsed() const;
  void Settle() const;

  TZVDConnection* connection_;
  MagikaHost* host_;
  uint64_t t0_ = 0;
};

}  // namespace heat
