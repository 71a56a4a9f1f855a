// The controller's journal, link statistics and signal changes.
//
// Journal and signal changes are read with Transact: the controller answers
// every byte of the request with one byte of its answer. Controllers from
// version 222 on (and every signal-change read outside classes 4 and 2) use
// an alternating command byte: the same byte asks for the same record again,
// the other byte acknowledges the record received and asks for the next one.
// The connection's journal toggle says which byte goes out next; it flips
// only after a record or change has been accepted.

#include <cstring>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "link/transfer_progress.h"
#include "site/controller_records.h"

namespace {

constexpr int32_t kTries = 10;
constexpr int32_t kEntryTries = 5;

constexpr uint8_t kCmdClearJournal = 68;
constexpr uint8_t kCmdSelectRow = 133;
constexpr uint8_t kCmdReadStatistics = 134;
constexpr uint8_t kCmdCloseStatistics = 135;

constexpr uint8_t kJournalPlain = 0x45;      // below version 222
constexpr uint8_t kJournalToggle0 = 0x47;    // alternating, toggle 0
constexpr uint8_t kJournalToggle1 = 0x46;    // alternating, toggle 1
constexpr uint8_t kSignalsPlain = 0x40;      // classes 4 and 2
constexpr uint8_t kSignalsToggle0 = 0x48;    // 0x48 + toggle
constexpr int kFirstAlternatingVersion = 222;
// A record that keeps coming back wrong is given up after this many tries.
constexpr int kJournalRepeats = 5;

const char* const kJournalCaption = "Чтение журнала: %d записей... (Esc - прервать)";
const char* const kStatisticsCaption = "Чтение статистики по качеству связи... (Esc - прервать)";

void SetCount(int32_t* out, int32_t value) {
  if (out) *out = value;
}

uint8_t Sum8(const uint8_t* data, int count) {
  uint8_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

bool TZVDConnection::ReadJournal(int32_t, int32_t, SJurRecord*, int32_t* records_read, bool) {
  SetCount(records_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadLinkStatistics(SLinkStatRecord*, int32_t, int32_t* entries_read, bool) {
  SetCount(entries_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadLinkStatisticsEntry(SLinkStatRecord*, int32_t) {
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadSignalChanges(uint8_t* changes) {
  if (!changes) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const int model = GetModel();
  const bool alternating = model != 4 && model != 2;
  const uint8_t command =
      alternating ? static_cast<uint8_t>(kSignalsToggle0 + (journal_toggle_ ? 1 : 0)) : kSignalsPlain;
  uint8_t request[6] = {command, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t answer[6] = {};
  if (!Transact(request, 6, answer, 6, kTries)) return false;
  if (answer[0] != command) {
    last_error_ = zvderr::kNoSignalChanges;
    return false;
  }
  if (Sum8(answer + 1, 4) != answer[5]) {
    last_error_ = zvderr::kChecksumMismatch;
    return false;
  }
  if (alternating) journal_toggle_ ^= 1;
  // The callers keep bytes 1 and 2 of their buffer for themselves.
  changes[0] = answer[1];
  changes[4] = answer[2];
  changes[3] = answer[3];
  changes[5] = answer[4];
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::ClearJournal() {
  journal_toggle_ = 0;
  return WriteBlock(kCmdClearJournal, nullptr, 0, kTries);
}

// ---------------------------------------------------------------------------
// Serial connection

bool TRS232Connection::ReadJournal(int32_t first_record, int32_t count, SJurRecord* records,
                                   int32_t* records_read, bool progress) {
  last_error_ = zvderr::kOk;
  SetCount(records_read, 0);
  if (count > 0 && first_record < count && !records) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress && count > 0, count, CaptionWithNumber(kJournalCaption, count));
  const bool alternating = GetVersionNumber() >= kFirstAlternatingVersion;
  const int model = GetModel();
  static const uint8_t kFill[11] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int32_t stored = 0;
  int repeats = 1;
  for (int32_t n = 0; n < count; ++n) {
    const uint8_t command = alternating ? (journal_toggle_ ? kJournalToggle1 : kJournalToggle0) : kJournalPlain;
    // answer[0]: 0 end, 255 or the command byte: a record follows.
    // answer[1..10]: type, address, flags, value, hh mi ss, yy mm dd.
    // answer[11]: sum of 1..10.
    uint8_t answer[12] = {};
    if (!Transact(&command, 1, answer, 1, kTries)) return false;
    if (answer[0] == 0) return true;  // the journal has no more records
    if (!Transact(kFill, 11, answer + 1, 11, kTries)) return false;

    const bool sum_right = Sum8(answer + 1, 10) == answer[11];
    const bool answer_right = answer[0] == 0xFF || answer[0] == command;
    if (sum_right && answer_right) {
      repeats = 1;
      journal_toggle_ ^= 1;
      if (n >= first_record) {
        SJurRecord record = SJurRecord::FromControllerBytes(answer + 1);
        FixJournalTimeStamp(&record, model);
        records[stored++] = record;
        SetCount(records_read, stored);
        if (!window.Step(n)) {
          last_error_ = zvderr::kUserAbort;
          return false;
        }
      }
      continue;
    }
    const int32_t code = sum_right ? zvderr::kWrongAnswer : zvderr::kBadChecksum;
    if (!alternating || repeats >= kJournalRepeats) {
      last_error_ = code;
      return false;
    }
    // Ask for the same record again: the toggle has not flipped, so the
    // same command byte goes out.
    ++repeats;
    --n;
  }
  return true;
}

bool TRS232Connection::ReadLinkStatistics(SLinkStatRecord* entries, int32_t count, int32_t* entries_read,
                                          bool progress) {
  SetCount(entries_read, 0);
  if (count > 0 && !entries) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress && count > 0, count, kStatisticsCaption);
  const double started = NowDateTime();
  int32_t read = 0;
  for (int32_t r = 0; r < count; ++r) {
    const uint8_t row = static_cast<uint8_t>(r);
    if (!WriteBlock(kCmdSelectRow, &row, 1, kTries)) return false;
    uint8_t answer[4];
    if (!ReadBlock(kCmdReadStatistics, answer, 4, kTries)) return false;
    SLinkStatRecord& entry = entries[r];
    entry.time = started;
    entry.row = answer[0];
    entry.quality = answer[1];
    entry.failures = static_cast<uint16_t>(answer[2] | (answer[3] << 8));
    SetCount(entries_read, ++read);
    if (!window.Step(r)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return WriteBlock(kCmdCloseStatistics, nullptr, 0, kTries);
}

bool TRS232Connection::ReadLinkStatisticsEntry(SLinkStatRecord* entry, int32_t row) {
  if (!entry) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const uint8_t r = static_cast<uint8_t>(row);
  if (!WriteBlock(kCmdSelectRow, &r, 1, kEntryTries)) return false;
  uint8_t answer[4];
  if (!ReadBlock(kCmdReadStatistics, answer, 4, kEntryTries)) return false;
  entry->row = answer[0];
  entry->quality = answer[1];
  entry->failures = static_cast<uint16_t>(answer[2] | (answer[3] << 8));
  return true;
}
