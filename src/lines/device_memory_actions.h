#pragma once
// What the line search does to a found device's memory besides its
// address: the serial numbers in the devices' memory (read with command
// 100, written with 100 and 101), the clearing of the ГПН-2 counting
// channels (commands 30 to 34) with its report, and the report files these
// actions leave in the data folder.

#include <cstdint>
#include <span>
#include <cstdio>
#include <string>
#include <vector>

#include "lines/memory_cells.h"
#include "site/found_device.h"

class TRUFSearchList;
class TZVDConnection;

namespace lines {

// A report file of the data folder ("report.txt", "procha.txt"), made
// anew; texts are written in the program's code page (1251). The file is
// not touched when the report starts: each text written replaces it with
// the whole report so far (a temporary file renamed over it), so it never
// holds half a report, and a full disk leaves the last whole one.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Starts an empty report for `path`.
  bool Create(const std::string& path);
  void Write(const std::string& utf8_text);
  // printf-style; the text is UTF-8.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // False once a write of the report has failed; later texts are then kept
  // in memory only.
  bool ok() const { return !failed_; }
  // Ends the report: false when the file does not hold all of it.
  bool Close();
  const std::string& path() const { return path_; }

 private:
  std::string bytes_;
  std::string path_;
  bool failed_ = false;
};

// The operator's message for a report that could not be written whole.
std::string ReportFailureText(const std::string& path);

// DataFolder + `name`.
std::string DataFolderFile(const char* name);

// Prefix or number not zero, and the check byte the negated sum of the
// other three.
// Fewer than four bytes are no serial number.
bool IsValidSerialNumber(std::span<const uint8_t> serial);

// The four bytes at `memory_address` .. + 3 (modulo 256) by command 100,
// 10 attempts and 10 tries each. False when an exchange fails or the bytes
// are not a valid serial number.
bool ReadEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address, std::span<uint8_t, 4> serial);

// The same read told apart by what came of it: the device holds a valid
// number, it answered with bytes that are none, or an exchange failed (the
// device's memory is unknown, and nothing may be written over it).
enum class EepromSerial { kValid, kNotValid, kReadFailed };
EepromSerial CheckEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address,
                               std::span<uint8_t, 4> serial);

// The four bytes into `memory_address` .. + 3 (modulo 256), whole or not
// at all (WriteCellsWhole): per cell command 100 with its address, then 101
// with the byte (10 attempts and 10 tries each); the answers of 101 say
// nothing, so each cell is read back.
CellsWrite WriteEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address,
                             std::span<const uint8_t, 4> serial);

// "Показать серийные номера": every record's serial number becomes four
// 0xFF and then, where the device keeps one, the number read.
void ReadAllSerialNumbers(TZVDConnection& connection, TRUFSearchList& list);

// "Обнулить каналы ГПН-2" after the operator's two questions: the devices
// at `addresses` (the selected rows in list order) with ID 92 or 95 get
// their eight channels cleared, the others are skipped. Writes "report.txt"
// (false, nothing sent, when its first line cannot be written; a later
// failed write is told in a box once the clearing is done), runs under the
// progress window with Esc, and switches the controller's line poll off
// meanwhile.
bool ClearGpn2Channels(TZVDConnection& connection, const TRUFSearchList& list, const std::vector<uint8_t>& addresses,
                       std::string* report_path);

}  // namespace lines
