/*
 * Polls the device once per tick into three parallel buffers and can append the same samples to a
 * record and a floor file. Start clears the buffers and opens the files if recording is on, Tick
 * fills the slot at `position`, and Stop parks `position` at kLiveSamples, which is what Running
 * tests. Browsing loads a page of the record back into the very same buffers, so it replaces the
 * live samples shown.
 */
#include "lift/live_view.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

#include "foundation/file_handle.h"
#include "lift/trip_log.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace lift {

LiveView::LiveView() = default;
LiveView::~LiveView() { CloseRecord(); }

void LiveView::ClearBuffers() {
  values.fill(0);
  flags.fill(0);
  floors.fill(0);
}

void LiveView::Start() {
  first_sample_ = true;
  ClearBuffers();
  position = 0;
  paused = false;
  if (record) OpenRecord();
}

void LiveView::Stop() {
  position = kLiveSamples;
  paused = false;
  CloseRecord();
}

LiveView::TickResult LiveView::Tick() {
  if (!Running() || paused || !link) return TickResult::kIdle;
  // Without an answer `position` stays put, so the next tick tries the same slot again and nothing
  // is recorded.
  if (!link->Exchange(0, ig ? 11 : 10, 1)) return TickResult::kNoAnswer;
  const uint8_t value = ig ? static_cast<uint8_t>(255 - link->Answer1) : LiveIfgzValue(link->Answer1);
  const uint8_t bits = link->Answer2;
  const size_t at = static_cast<size_t>(position);
  values[at] = value;
  flags[at] = bits;
  if (ig) {
    const bool rto = bits & 0x04;
    // A floor is counted when bit 2 falls from 1 to 0. The first sample after Start only sets
    // last_rto_, since its old value belongs to an earlier run. The clamp to 1..255 keeps the
    // floor within the byte it is stored in.
    if (!first_sample_ && last_rto_ && !rto)
      current_floor = std::clamp(current_floor + (up ? 1 : -1), 1, 255);
    first_sample_ = false;
    last_rto_ = rto;
  }
  floors[at] = static_cast<uint8_t>(current_floor);
  if (record && record_file_) {
    TripLogRecord r;
    InitTripRecord(r);
    r.Value = value;
    r.Flags = bits;
    const auto bytes = TripRecordBytes(r);
    record_file_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (floor_file_) {
      const uint8_t floor = floors[at];
      floor_file_->Write(&floor, 1);
    }
  }
  // Slot 349 is the last; reaching 350 either wraps to 0, with the record files left open and
  // growing, or ends the run and closes them.
  if (++position == kLiveSamples) {
    if (loop) {
      position = 0;
    } else {
      Stop();
      return TickResult::kStopped;
    }
  }
  return TickResult::kSample;
}

void LiveView::OpenRecord() {
  CloseRecord();
  // TAppendFile adds to what is there, so the old files are removed first. Each file may fail to
  // open by itself: without the floor file the record goes on, but without the record Tick writes
  // neither.
  std::remove(record_path.c_str());
  std::remove(floor_path.c_str());
  record_file_ = std::make_unique<TAppendFile>(record_path);
  if (!record_file_->IsOpen()) record_file_.reset();
  floor_file_ = std::make_unique<TAppendFile>(floor_path);
  if (!floor_file_->IsOpen()) floor_file_.reset();
}

void LiveView::CloseRecord() {
  record_file_.reset();
  floor_file_.reset();
}

bool LiveView::RecordOpen() const { return record_file_ != nullptr; }

void LiveView::SetRecord(bool on) {
  record = on;
  if (!on) CloseRecord();
  else if (Running() && !record_file_) OpenRecord();
}

bool LiveView::RecordExists() const { return sys::FileExists(record_path); }

namespace {

// Up to `size` bytes of the file from `offset` (fewer at its end); false
// when the file cannot be read. A page of a day's record is 5.6 KB of
// its 27 MB.
bool ReadFilePart(const std::string& path, size_t offset, size_t size, QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  bytes.clear();
  // A page starting at or past the end is an empty success, not a read error.
  if (offset >= static_cast<size_t>(std::max<qint64>(file.size(), 0))) return true;
  if (!file.seek(static_cast<qint64>(offset))) return false;
  bytes = file.read(static_cast<qint64>(size));
  return file.error() == QFileDevice::NoError;
}

}  // namespace

int LiveView::LoadPage() {
  const size_t from = static_cast<size_t>(std::max(browse, 0));
  QByteArray bytes;
  if (!RecordExists() || !ReadFilePart(record_path, from * kTripRecordSize, kLiveSamples * kTripRecordSize, bytes))
    return 0;
  ClearBuffers();
  int read = 0;
  // Takes whole records only, so a cut-off one at the end is ignored. Byte 8 is read as the value
  // and byte 10 as the flags, which must agree with the layout TripRecordBytes writes.
  for (size_t at = 0; read < kLiveSamples && at + kTripRecordSize <= static_cast<size_t>(bytes.size());
       at += kTripRecordSize, ++read) {
    values[static_cast<size_t>(read)] = static_cast<uint8_t>(bytes[static_cast<qsizetype>(at + 8)]);
    flags[static_cast<size_t>(read)] = static_cast<uint8_t>(bytes[static_cast<qsizetype>(at + 10)]);
  }
  QByteArray floor_bytes;
  // The floor file holds one byte per record, so the record index is its offset unmultiplied.
  // Without it the floors stay 0.
  if (sys::FileExists(floor_path) && ReadFilePart(floor_path, from, kLiveSamples, floor_bytes)) {
    for (size_t i = 0; i < kLiveSamples && i < static_cast<size_t>(floor_bytes.size()); ++i)
      floors[i] = static_cast<uint8_t>(floor_bytes[static_cast<qsizetype>(i)]);
  }
  return read;
}

int LiveView::BrowseToEnd() {
  browse += kLiveSamples;
  const int read = LoadPage();
  // An empty page sets browse to -350, so the next call begins again at record 0. With 700 records
  // the calls start at 0, 350, 700 (nothing read), then 0.
  if (read == 0) browse = -kLiveSamples;
  else if (read < kLiveSamples) browse -= kLiveSamples;
  return read;
}

int LiveView::BrowseToStart() {
  browse = std::max(browse - kLiveSamples, 0);
  return LoadPage();
}

}  // namespace lift
