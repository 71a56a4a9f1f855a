#pragma once
// TFILEConnection (connection kind 7, "Файл"): a controller replaced by a
// recorded file. The equipment-table, device-state and link-statistics reads
// are answered from the file; every other controller operation is refused
// with error 55.
//
// Recorded file: 10-byte records, one per equipment-table row in row order
// (the row number is the record's position, counted from 0):
//   bytes 0..6  ADDR, TYPE, STATE, TEMP, ADD, LEFT, RIGHT of the row
//   byte  7     the row's link-statistics value
//   bytes 8..9  the row's link-statistics count, low byte first
// The number of rows is the file size divided by 10; a remainder is ignored.
// The file is read as it is at each call (another program may be writing
// it), so reads stop quietly wherever the records end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_handle.h"
#include "link/controller_connection.h"

class TFILEConnection final : public TZVDConnection {
 public:
  static constexpr int32_t kKind = 7;
  static constexpr uint32_t kRecordSize = 10;
  // The path field holds 260 characters with its terminator.
  static constexpr size_t kPathSize = 260;

  explicit TFILEConnection(const std::string& path);
  ~TFILEConnection() override;

  bool SetPortString(const std::string& text) override;
  bool Open() override;
  bool Close() override;
  bool Ping() override;
  // Opens the recorded file for reading (existing file only; other programs
  // may go on reading and writing it).
  bool Connect() override;

  bool ReadDeviceCount(int32_t* count) override;
  bool ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read, bool progress) override;
  bool ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                        bool progress) override;
  bool ReadLinkStatistics(SLinkStatRecord* entries, int32_t count, int32_t* entries_read, bool progress) override;

  // What a file cannot answer: last error 55, false, out counts 0. The
  // other transfers (table writes, zones, links, legends, journal) are
  // refused by the base class in the same way.
  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) override;
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) override;
  bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t answer_length,
                int32_t tries) override;
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  bool LineExchangeList(uint8_t address, uint8_t value, const uint8_t* pairs, int32_t pair_count,
                        uint8_t* answers, int32_t attempts, int32_t tries) override;
  bool PollDevices(const uint8_t* triples, int32_t triple_count, uint8_t* answers, int32_t* done,
                   bool progress) override;
  bool AdapterReadChecked(uint8_t address, uint8_t value, uint8_t* buffer, int32_t length, int32_t attempts,
                          int32_t tries, bool checksum) override;

  const std::string& path() const { return path_; }

 private:
  // Whole records in the file as it is now (0 when it is not open).
  uint32_t RecordCount();
  // Positions the file at record `index`; false when that fails.
  bool SeekRecord(uint32_t index);
  // The next whole record; false at the end of the file or on a read error.
  bool ReadRecord(uint8_t* record);
  enum class ReadStart { kFail, kNothing, kRead };
  // The common start of the record reads: the out count set to 0; a first
  // row outside the recorded rows (when `row_must_exist`) or a missing
  // buffer for a positive count fail with the undefined error (kFail); no
  // count or a file that cannot be positioned read nothing and succeed
  // (kNothing); otherwise the file stands at `first_row` (kRead).
  ReadStart StartRead(int32_t first_row, bool row_must_exist, int32_t count, const void* buffer,
                      int32_t* out_count);
  // Last error 55 and false, with the out count (when given) set to 0.
  bool Unsupported(int32_t* out_count = nullptr);

  std::string path_;
  TFile file_{false};
};
