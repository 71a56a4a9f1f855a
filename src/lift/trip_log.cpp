/*
 * Reads trip logs into one common list of samples and packs single live records into bytes.
 * LoadTripLogFile chooses the way by the file's extension: a recorder file is read whole and goes
 * through ReadTripLog, a live file goes block by block through AppendTripRecords. The two formats
 * store values and alarms differently, so each has its own decoder, and both decoders give a
 * TripSample. CheckTripSettings must run just once on settings as stored, since for ИГ it also
 * converts them. `ig` comes from the caller and must fit the file; the loader does not derive it
 * from the name.
 */
#include "lift/trip_log.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "platform/safe_file.h"

namespace lift {

namespace {

// Takes the first eight bytes, lowest first, whatever the machine's byte order; bytes after them
// are ignored, so a whole record can be passed.
double TripDoubleAt(std::span<const uint8_t> bytes) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[static_cast<size_t>(i)];
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The file's extension: from the last dot of its name (not of a folder).
std::string TripExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "logs.old/trip" has no extension. The result
  // includes the dot and keeps its case, so ".IG" does not match ".ig".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The start of a live-record file: for ИГ the settings block, from an
// "IGH" header where the file has one; the header's size.
size_t ReadLiveHeader(std::span<const uint8_t> bytes, bool ig, TripLog& log) {
  if (!ig) return 0;
  size_t size = 0;
  log.has_settings = true;
  // Without a header these values fail the check: three times 255 is 765, which is 253 in one byte
  // and not the 0 in the last place.
  log.settings = {255, 255, 255, 0, 0};
  if (bytes.size() >= 8 && bytes[0] == 'I' && bytes[1] == 'G' && bytes[2] == 'H') {
    for (size_t i = 0; i < 5; ++i) log.settings[i] = bytes[3 + i];
    size = 8;
  }
  log.settings_valid = CheckTripSettings(ig, log.settings, &log.settings_text);
  return size;
}

}  // namespace

double TripNow() {
  // Local time as days since 30 December 1899, with the time of day as the fraction: noon adds
  // 0.5. TripPointHint counts from the same day.
  const QDateTime now = QDateTime::currentDateTime();
  const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(now.date()));
  return days + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void InitTripRecord(TripLogRecord& record) {
  record = TripLogRecord{};
  record.Time = TripNow();
}

// AppendTripRecords reads this layout back: the time in bytes 0..7, lowest first, then value,
// state and flags. Change both together.
std::array<uint8_t, kTripRecordSize> TripRecordBytes(const TripLogRecord& record) {
  std::array<uint8_t, kTripRecordSize> out{};
  uint64_t bits = 0;
  std::memcpy(&bits, &record.Time, sizeof bits);
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  out[8] = record.Value;
  out[9] = record.State;
  out[10] = record.Flags;
  return out;
}

TripSample DecodeRecorderSample(bool ig, uint8_t raw, uint8_t flags, double time) {
  TripSample s;
  s.time = time;
  // For ИГ this bit is also the top bit of the mode code: flags 0x94 give an alarm, signal_a and
  // mode code 9.
  s.alarm = flags & 0x80;
  if (ig) {
    // The recorder keeps the resistance code complemented.
    s.value = static_cast<int16_t>(255 - raw);
    s.signal_a = flags & 0x04;
    s.signal_b = flags & 0x08;
    s.mode_code = static_cast<uint8_t>(flags >> 4);
  } else {
    // The frequency is kept halved; the full value is given (up to 510 Hz).
    s.value = static_cast<int16_t>(2 * raw);
    s.signal_a = flags & 0x01;
    s.signal_b = flags & 0x02;
  }
  return s;
}

TripSample DecodeTripRecord(bool ig, const TripLogRecord& record) {
  TripSample s;
  s.time = record.Time;
  // Unlike a recorder sample, the value is neither complemented nor doubled, and the alarm comes
  // from State and not from bit 0x80.
  s.value = record.Value;
  s.alarm = record.State == kTripAlarmState;
  if (ig) {
    s.signal_a = record.Flags & 0x04;
    s.signal_b = record.Flags & 0x08;
    s.mode_code = static_cast<uint8_t>(record.Flags >> 4);
  } else {
    s.signal_a = record.Flags & 0x01;
    s.signal_b = record.Flags & 0x02;
  }
  return s;
}

bool CheckTripSettings(bool ig, TripSettings& s, std::string* text) {
  // The sum covers the bytes as stored, so it is taken before the complement below. Stored 200,
  // 100, 50, 0 add up to 350, so the fifth byte must be 94; for ИГ the limits then become 55, 155
  // and 205.
  const bool valid = static_cast<uint8_t>(s[0] + s[1] + s[2] + s[3]) == s[4];
  std::string result;
  if (ig) {
    for (int i = 0; i < 3; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - s[static_cast<size_t>(i)]);
    if (valid)
      result = "Настройки в норме. Зона нуля= 0-" + std::to_string(s[0]) + " Зона 4-х резисторов= " +
               std::to_string(s[1]) + "-" + std::to_string(s[2]);
  } else if (valid) {
    result = "Настройки ИФГЗ в норме. Низ МС=" + std::to_string(2 * s[0]) + " Верх МС=" + std::to_string(2 * s[1]) +
             " Низ БС=" + std::to_string(2 * s[2]) + " Верх МБС=" + std::to_string(2 * s[3]);
  }
  if (text) *text = result;
  return valid;
}

bool IsLiveRecordName(const std::string& path) {
  const std::string ext = TripExtension(path);
  return ext == ".ig" || ext == ".ifgz";
}

bool IsIfgzName(const std::string& path) {
  const std::string ext = TripExtension(path);
  return ext == ".ifg" || ext == ".ifgz";
}

bool ReadTripLog(std::span<const uint8_t> bytes, bool live, bool ig, TripLog& log) {
  log = TripLog{};
  log.live = live;
  wire::ByteReader r(bytes);
  if (!live) {
    // This one test covers the fixed-size reads that follow. The log has already been emptied when
    // it fails.
    if (bytes.size() < kTripRecorderSize) return false;
    r.Skip(4);
    log.trip_time = TripDoubleAt(r.Take(8));
    r.Read(log.settings);
    r.Skip(3);
    log.has_settings = true;
    log.settings_valid = CheckTripSettings(ig, log.settings, &log.settings_text);
    const double step = 0.1 / 86400;
    // Times are in days: the first sample lies 9.6 s before the trip and the others follow at 0.1
    // s.
    double time = log.trip_time - 9.6 / 86400;
    log.samples.reserve(kTripSampleCount);
    for (size_t i = 0; i < kTripSampleCount; ++i) {
      const uint8_t raw = r.U8();
      const uint8_t flags = r.U8();
      log.samples.push_back(DecodeRecorderSample(ig, raw, flags, time));
      time += step;
    }
    return true;
  }
  AppendTripRecords(bytes.subspan(ReadLiveHeader(bytes, ig, log)), ig, log);
  return true;
}

void AppendTripRecords(std::span<const uint8_t> bytes, bool ig, TripLog& log) {
  // One pass over the whole records; a cut tail is left out.
  const size_t count = bytes.size() / kTripRecordSize;
  // Samples already in the log stay and the new ones go behind them, which lets the loader call
  // this once per block.
  const size_t at = log.samples.size();
  log.samples.resize(at + count);
  for (size_t i = 0; i < count; ++i) {
    const std::span<const uint8_t> rec = bytes.subspan(i * kTripRecordSize, kTripRecordSize);
    TripLogRecord record;
    record.Time = TripDoubleAt(rec);
    record.Value = rec[8];
    record.State = rec[9];
    record.Flags = rec[10];
    log.samples[at + i] = DecodeTripRecord(ig, record);
  }
}

TripLoadResult LoadTripLogFile(const std::string& path, bool ig, TripLog& log) {
  if (path.empty()) return TripLoadResult::kNoFile;
  if (!IsLiveRecordName(path)) {
    std::string bytes;
    if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return TripLoadResult::kNoFile;
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return ReadTripLog(data, false, ig, log) ? TripLoadResult::kLoaded : TripLoadResult::kTooShort;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return TripLoadResult::kNoFile;
  // A day of live records is 27 MB: read in blocks of whole records into
  // one buffer, each block decoded as it comes, so the file is never held
  // whole beside its samples. The header (ИГ) comes with the first block.
  log = TripLog{};
  log.live = true;
  std::vector<uint8_t> block(kTripRecordSize * 16384);
  size_t held = 0;
  bool started = false;
  for (bool end = false; !end;) {
    // A read may give less than was asked, so the block is filled until it is full or the file
    // ends. The header test below thus sees the first eight bytes together if the file has them.
    while (held < block.size()) {
      const qint64 got = file.read(reinterpret_cast<char*>(block.data() + held), static_cast<qint64>(block.size() - held));
      // An error here leaves the log with the blocks decoded so far, whereas a failed open leaves
      // the caller's log untouched.
      if (got < 0) return TripLoadResult::kNoFile;
      if (got == 0) {
        end = true;
        break;
      }
      held += static_cast<size_t>(got);
    }
    size_t from = 0;
    if (!started) {
      from = ReadLiveHeader(std::span<const uint8_t>(block.data(), held), ig, log);
      // The size only sets the capacity; the number of samples follows from the bytes read.
      log.samples.reserve(static_cast<size_t>(std::max<qint64>(file.size(), 0)) / kTripRecordSize);
      started = true;
    }
    // A full first block behind an 8-byte header holds 16383 whole records and the beginning of
    // another. That rest moves to the front and the next read completes it; at the end of the file
    // it is dropped.
    const size_t whole = (held - from) / kTripRecordSize * kTripRecordSize;
    AppendTripRecords(std::span<const uint8_t>(block.data() + from, whole), ig, log);
    held -= from + whole;
    std::memmove(block.data(), block.data() + from + whole, held);
  }
  return TripLoadResult::kLoaded;
}

}  // namespace lift
