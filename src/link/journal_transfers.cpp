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

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "link/block_transfer.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "site/controller_records.h"

using block::Transfer;

namespace {

constexpr int32_t kEntryTries = 5;
// A record that keeps coming back wrong is given up after this many tries.
constexpr int kJournalRepeats = 5;

const char* const kJournalCaption = "Чтение журнала: %d записей... (Esc - прервать)";
const char* const kStatisticsCaption = "Чтение статистики по качеству связи... (Esc - прервать)";

// Row, quality and the 16-bit failure count of a statistics answer.
void TakeStatistics(const uint8_t (&answer)[4], SLinkStatRecord* entry) {
  wire::ByteReader r(answer);
  entry->row = r.U8();
  entry->quality = r.U8();
  entry->failures = r.U16Le();
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

bool TZVDConnection::ReadJournal(int32_t, int32_t, SJurRecord*, int32_t* records_read, bool) {
  return Unsupported(records_read);
}

bool TZVDConnection::ReadLinkStatistics(SLinkStatRecord*, int32_t, int32_t* entries_read, bool) {
  return Unsupported(entries_read);
}

bool TZVDConnection::ReadLinkStatisticsEntry(SLinkStatRecord*, int32_t) { return Unsupported(); }

bool TZVDConnection::ReadSignalChanges(uint8_t* changes) {
  if (!changes) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const int model = GetModel();
  const bool alternating = model != 4 && model != 2;
  const uint8_t command =
      alternating ? static_cast<uint8_t>(block::kSignalsToggle0 + (journal_toggle_ ? 1 : 0)) : block::kSignalsPlain;
  uint8_t request[6] = {command, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t answer[6] = {};
  if (!Transact(request, 6, answer, 6, block::kTries)) return false;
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
  return WriteBlock(block::kClearJournal, nullptr, 0, block::kTries);
}

// ---------------------------------------------------------------------------
// Serial connection

bool TRS232Connection::ReadJournal(int32_t first_record, int32_t count, SJurRecord* records,
                                   int32_t* records_read, bool progress) {
  // Records are stored only from first_record on: no buffer is needed when
  // none will be.
  const int32_t stored_count = first_record < count ? count : 0;
  if (auto early = Transfer::CheckStart(*this, stored_count, records != nullptr, records_read); early && !*early)
    return false;
  Transfer t(*this, records_read, progress && count > 0, count, link_layer::CaptionWithNumber(kJournalCaption, count));
  const bool alternating = GetVersionNumber() >= block::kFirstAlternatingJournalVersion;
  const int model = GetModel();
  static const uint8_t kFill[11] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int repeats = 1;
  for (int32_t n = 0; n < count; ++n) {
    const uint8_t command =
        alternating ? (journal_toggle_ ? block::kJournalToggle1 : block::kJournalToggle0) : block::kJournalPlain;
    // answer[0]: 0 end, 255 or the command byte: a record follows.
    // answer[1..10]: type, address, flags, value, hh mi ss, yy mm dd.
    // answer[11]: sum of 1..10.
    uint8_t answer[12] = {};
    if (!t.Transact({&command, 1}, {answer, 1})) return false;
    if (answer[0] == 0) return true;  // the journal has no more records
    if (!t.Transact(kFill, {answer + 1, 11})) return false;

    const bool sum_right = Sum8(answer + 1, 10) == answer[11];
    const bool answer_right = answer[0] == 0xFF || answer[0] == command;
    if (sum_right && answer_right) {
      repeats = 1;
      journal_toggle_ ^= 1;
      if (n >= first_record) {
        SJurRecord record = SJurRecord::FromControllerBytes(answer + 1);
        FixJournalTimeStamp(&record, model);
        records[t.done()] = record;
        t.SetDone(t.done() + 1);
        if (!t.Step(n)) return false;
      }
      continue;
    }
    const int32_t code = sum_right ? zvderr::kWrongAnswer : zvderr::kBadChecksum;
    if (!alternating || repeats >= kJournalRepeats) {
      t.Fail(code);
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
  if (auto early = Transfer::CheckStart(*this, count, entries != nullptr, entries_read); early && !*early)
    return false;
  Transfer t(*this, entries_read, progress && count > 0, count, kStatisticsCaption);
  const double started = site::NowDateTime();
  for (int32_t r = 0; r < count; ++r) {
    uint8_t answer[4];
    if (!t.SelectRow(static_cast<uint8_t>(r)) || !t.Read(block::kReadStatistics, answer)) return false;
    entries[r].time = started;
    TakeStatistics(answer, &entries[r]);
    t.SetDone(r + 1);
    // The window shows the row just read.
    if (!t.Step(r)) return false;
  }
  return t.Write(block::kCloseStatistics, {});
}

bool TRS232Connection::ReadLinkStatisticsEntry(SLinkStatRecord* entry, int32_t row) {
  if (!entry) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const uint8_t r = static_cast<uint8_t>(row);
  if (!WriteBlock(block::kSelectRow, &r, 1, kEntryTries)) return false;
  uint8_t answer[4];
  if (!ReadBlock(block::kReadStatistics, answer, 4, kEntryTries)) return false;
  TakeStatistics(answer, entry);
  return true;
}
