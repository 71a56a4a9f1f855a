// Trip-log files of the lift safety and speed devices: the recorder layout
// (header, 96 samples, short files), the live-record layout (optional ИГ
// header, 16-byte records, a cut last record), sample decoding and the
// settings block check with its texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lift/trip_chart.h"
#include "lift/trip_log.h"
#include "lift/trip_transfer.h"
#include "support/temp_dir.h"

namespace {

// Copies the host's byte order as it is, so the result matches the files' little-endian time field
// only on a little-endian machine.
std::string TripDoubleBytes(double v) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &v, 8);  // little-endian host
  return out;
}

// A recorder file: trip time, settings block, then `samples` (raw, flags).
std::string TripRecorderFile(double trip, lift::TripSettings s, std::vector<std::pair<uint8_t, uint8_t>> samples) {
  // The header is 20 bytes: 4 for the tag, 8 for the time, 5 for the settings and 3 of filler.
  // Samples start at offset 20, two bytes each. Changing the length of either literal shifts every
  // field after it.
  std::string out = "HDR0" + TripDoubleBytes(trip);
  for (uint8_t b : s) out.push_back(static_cast<char>(b));
  out += "xyz";
  for (auto [raw, flags] : samples) {
    out.push_back(static_cast<char>(raw));
    out.push_back(static_cast<char>(flags));
  }
  return out;
}

// Goes through TripRecordBytes, so the live files built here take their record layout from the
// library, whereas the recorder layout above is spelled out by hand.
std::string TripLiveRecord(double time, uint8_t value, uint8_t state, uint8_t flags) {
  lift::TripLogRecord r;
  r.Time = time;
  r.Value = value;
  r.State = state;
  r.Flags = flags;
  const auto bytes = lift::TripRecordBytes(r);
  return std::string(bytes.begin(), bytes.end());
}

// The span only borrows the string's bytes. A temporary passed here lasts until the end of the
// full expression, which is enough for a direct ReadTripLog call but not for a stored span.
std::span<const uint8_t> TripSpan(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TripSettingsCheck, TextsAndBounds) {
  struct Case {
    bool ig;
    lift::TripSettings block;
    bool valid;
    const char* text;
  };
  // The fifth byte is the sum of the first four modulo 256, taken over the bytes as stored:
  // 32+64+48+16=160 passes and 161 fails, while 200+100=300 wraps to 44. ИГ texts show complements
  // (255-32=223), ИФГЗ texts show doubled bytes (10 gives 20). The 400/200 row shows that a lower
  // bound above the upper one still passes.
  const Case cases[] = {
      {true, {32, 64, 48, 16, 160}, true, "Настройки в норме. Зона нуля= 0-223 Зона 4-х резисторов= 191-207"},
      {false, {10, 20, 60, 80, 170}, true,
       "Настройки ИФГЗ в норме. Низ МС=20 Верх МС=40 Низ БС=120 Верх МБС=160"},
      {false, {200, 100, 0, 0, 44}, true, "Настройки ИФГЗ в норме. Низ МС=400 Верх МС=200 Низ БС=0 Верх МБС=0"},
      {true, {32, 64, 48, 16, 161}, false, ""},
      {false, {255, 255, 255, 0, 0}, false, ""},
  };
  for (const Case& c : cases) {
    // The check rewrites its block, so each case works on a copy. The text starts as "old" to
    // prove that a failed check empties it.
    lift::TripSettings s = c.block;
    std::string text = "old";
    EXPECT_EQ(lift::CheckTripSettings(c.ig, s, &text), c.valid) << c.text;
    EXPECT_EQ(text, c.text);
  }
  // ИГ bounds are complemented in place whether the block is valid or not.
  lift::TripSettings bad{32, 64, 48, 16, 0};
  // A null text pointer is accepted. Only the first three bytes change; since 255-223 is 32 again,
  // a second call on the same block would undo the first.
  lift::CheckTripSettings(true, bad, nullptr);
  EXPECT_EQ(bad, (lift::TripSettings{223, 191, 207, 16, 0}));
}

TEST(TripSampleDecoding, RecorderAndLiveRecords) {
  // An ИГ recorder stores the value complemented, so raw 0 reads as 255. The mode is the high half
  // of the flags: 0x9C gives 9.
  const auto ig = lift::DecodeRecorderSample(true, 0, 0x9C, 1.0);
  EXPECT_EQ(ig.value, 255);
  EXPECT_TRUE(ig.signal_a);
  EXPECT_TRUE(ig.signal_b);
  EXPECT_EQ(ig.mode_code, 9);
  EXPECT_TRUE(ig.alarm);
  // An ИФГЗ value is stored halved, so 100 reads as 200, and its mode code stays 0.
  const auto ifgz = lift::DecodeRecorderSample(false, 100, 0x02, 1.0);
  EXPECT_EQ(ifgz.value, 200);
  EXPECT_FALSE(ifgz.signal_a);
  EXPECT_TRUE(ifgz.signal_b);
  EXPECT_FALSE(ifgz.alarm);
  EXPECT_EQ(ifgz.mode_code, 0);
  EXPECT_EQ(lift::DecodeRecorderSample(false, 200, 0, 1.0).value, 400);  // no 8-bit wrap

  lift::TripLogRecord r;
  r.Value = 77;
  // Live records hold the value directly, without complement or doubling. The alarm comes from
  // State, where 3 raises it and 2 does not; the high half of 0x35 gives mode 3.
  r.Flags = 0x35;
  r.State = 2;
  EXPECT_FALSE(lift::DecodeTripRecord(true, r).alarm);
  r.State = 3;
  const auto live = lift::DecodeTripRecord(true, r);
  EXPECT_TRUE(live.alarm);
  EXPECT_EQ(live.value, 77);
  EXPECT_TRUE(live.signal_a);
  EXPECT_FALSE(live.signal_b);
  EXPECT_EQ(live.mode_code, 3);
  const auto live_ifgz = lift::DecodeTripRecord(false, r);
  EXPECT_TRUE(live_ifgz.signal_a);
  EXPECT_FALSE(live_ifgz.signal_b);
}

TEST(TripLogRecorderFile, SizesTimesAndSettings) {
  const double trip = 46000.5;
  std::vector<std::pair<uint8_t, uint8_t>> samples(96, {0x10, 0x04});
  // The last sample differs from the other 95, so reading them in the wrong order or from a wrong
  // offset would show.
  samples[95] = {0, 0x9C};
  std::string file = TripRecorderFile(trip, {32, 64, 48, 16, 160}, samples);
  ASSERT_EQ(file.size(), 212u);

  lift::TripLog log;
  ASSERT_TRUE(lift::ReadTripLog(TripSpan(file), false, true, log));
  ASSERT_EQ(log.samples.size(), 96u);
  EXPECT_TRUE(log.settings_valid);
  EXPECT_EQ(log.settings_text, "Настройки в норме. Зона нуля= 0-223 Зона 4-х резисторов= 191-207");
  EXPECT_DOUBLE_EQ(log.trip_time, trip);
  // Samples lie 0.1 s apart and end just before the trip: sample i is (96-i)/10 seconds earlier,
  // so 9.6 s for the first and 0.1 s for the last. Times are in days, hence the factor 86400.
  EXPECT_NEAR((trip - log.samples[0].time) * 86400, 9.6, 1e-4);
  EXPECT_NEAR((trip - log.samples[95].time) * 86400, 0.1, 1e-4);
  EXPECT_EQ(log.samples[0].value, 0xEF);
  EXPECT_TRUE(log.samples[95].alarm);

  // Bytes past the 96th sample are ignored; one byte short is refused.
  EXPECT_TRUE(lift::ReadTripLog(TripSpan(file + "tail"), false, true, log));
  EXPECT_EQ(log.samples.size(), 96u);
  // 211 cuts the last sample in half, 19 cuts the header and 0 is an empty file. The log still
  // holds 96 samples from the read before, so the check for emptiness shows that a refused read
  // clears them.
  for (size_t size : {size_t{211}, size_t{19}, size_t{0}}) {
    EXPECT_FALSE(lift::ReadTripLog(TripSpan(file.substr(0, size)), false, true, log)) << size;
    EXPECT_TRUE(log.samples.empty());
  }
}

TEST(TripLogLiveFile, HeaderRecordsAndCutTail) {
  std::string body = TripLiveRecord(45000.25, 200, 3, 0x9C) + TripLiveRecord(45000.26, 10, 2, 0x00);
  lift::TripLog log;

  // Three magic bytes and five settings bytes make an 8-byte header, after which the 16-byte
  // records begin.
  const std::string with_header = std::string("IGH") + std::string{char(32), char(64), char(48), char(16), char(160)};
  ASSERT_TRUE(lift::ReadTripLog(TripSpan(with_header + body + "cut"), true, true, log));
  EXPECT_TRUE(log.settings_valid);
  ASSERT_EQ(log.samples.size(), 2u);
  EXPECT_DOUBLE_EQ(log.samples[0].time, 45000.25);
  EXPECT_EQ(log.samples[0].value, 200);
  EXPECT_TRUE(log.samples[0].alarm);
  EXPECT_FALSE(log.samples[1].alarm);

  // Without the magic the reading starts at byte 0 with a block that fails.
  ASSERT_TRUE(lift::ReadTripLog(TripSpan(body), true, true, log));
  EXPECT_FALSE(log.settings_valid);
  // The same log held a valid block's text a moment ago; it must not survive into a file without a
  // header.
  EXPECT_EQ(log.settings_text, "");
  EXPECT_EQ(log.samples.size(), 2u);

  // ИФГЗ live files have no header, even when the bytes spell it.
  ASSERT_TRUE(lift::ReadTripLog(TripSpan(with_header + body), true, false, log));
  EXPECT_FALSE(log.has_settings);
  EXPECT_EQ(log.samples.size(), 2u);  // 8 + 32 bytes: two records, the rest cut
  // A live file shorter than one record is a valid empty log, unlike a short recorder file, which
  // is refused.
  ASSERT_TRUE(lift::ReadTripLog(TripSpan(std::string(15, '\0')), true, false, log));
  EXPECT_TRUE(log.samples.empty());
}

TEST(TripLogNames, LayoutAndDeviceByExtension) {
  struct Case {
    const char* name;
    bool live;
    bool ifgz;
  };
  // The match is case-sensitive, so "LOG.IFG" counts as neither live nor ИФГЗ, and a dot in a
  // folder name is not taken for an extension.
  const Case cases[] = {
      {"/a/A.ig2", false, false}, {"/a/D.ifg", false, true}, {"/a/x.ig", true, false},
      {"/a/x.ifgz", true, true},  {"/a/LOG.IFG", false, false}, {"/a.ig/noext", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lift::IsLiveRecordName(c.name), c.live) << c.name;
    EXPECT_EQ(lift::IsIfgzName(c.name), c.ifgz) << c.name;
  }
}

TEST(TripLogFile, LoadsByNameAndReportsShortAndMissing) {
  testsupport::TempDir dir;
  lift::TripLog log;
  EXPECT_EQ(lift::LoadTripLogFile(dir.File("none.ig2"), true, log), lift::TripLoadResult::kNoFile);
  const std::string full = TripRecorderFile(45000, {0, 0, 0, 0, 0}, std::vector<std::pair<uint8_t, uint8_t>>(96, {1, 0}));
  testsupport::WriteFileBytes(dir.File("A.ig2"), full);
  testsupport::WriteFileBytes(dir.File("B.ig2"), full.substr(0, 211));
  EXPECT_EQ(lift::LoadTripLogFile(dir.File("A.ig2"), true, log), lift::TripLoadResult::kLoaded);
  EXPECT_EQ(log.samples.size(), 96u);
  EXPECT_EQ(lift::LoadTripLogFile(dir.File("B.ig2"), true, log), lift::TripLoadResult::kTooShort);
  // The same 212 bytes named ".ig" are live records: 13 of them.
  testsupport::WriteFileBytes(dir.File("C.ig"), full);
  EXPECT_EQ(lift::LoadTripLogFile(dir.File("C.ig"), true, log), lift::TripLoadResult::kLoaded);
  // 212/16 leaves 13 whole records and 4 spare bytes. The file starts with "HDR0", not the live
  // magic, so no header is skipped; skipping 8 bytes would leave only 12.
  EXPECT_EQ(log.samples.size(), 13u);
}

TEST(TripLogFile, LongLiveFilesReadInBlocksAsWhole) {
  // More records than one block of the reading, with and without the
  // header, ending in a cut record: the same samples as from the bytes.
  testsupport::TempDir dir;
  std::string body;
  // Value and flags wrap at 8 bits and change at different rates, and the alarm comes every 101
  // records, so a lost or repeated record shows up in the comparison.
  for (int i = 0; i < 40000; ++i)
    body += TripLiveRecord(45000.25 + i / 86400.0, static_cast<uint8_t>(i * 7), i % 101 == 0 ? 3 : 2,
                           static_cast<uint8_t>(i >> 4));
  const std::string header = std::string("IGH") + std::string{char(32), char(64), char(48), char(16), char(160)};
  // The header shifts each record by 8 bytes, the second file ends exactly on a record boundary
  // after 16384 records, and the last is shorter than both a header and a record.
  for (const std::string& file : {header + body + "cut", body.substr(0, 16 * 16384), body + "cut", std::string("IGH")}) {
    for (const bool ig : {true, false}) {
      testsupport::WriteFileBytes(dir.File("day.ig"), file);
      lift::TripLog want, got;
      ASSERT_TRUE(lift::ReadTripLog(TripSpan(file), true, ig, want));
      ASSERT_EQ(lift::LoadTripLogFile(dir.File("day.ig"), ig, got), lift::TripLoadResult::kLoaded);
      EXPECT_EQ(got.has_settings, want.has_settings);
      EXPECT_EQ(got.settings_valid, want.settings_valid);
      EXPECT_EQ(got.settings_text, want.settings_text);
      ASSERT_EQ(got.samples.size(), want.samples.size()) << file.size();
      for (size_t i = 0; i < got.samples.size(); ++i) {
        const auto& a = got.samples[i];
        const auto& b = want.samples[i];
        // Exact equality of times is right here, since both sides decode the same bytes. The
        // assertion stops at the first mismatch instead of reporting thousands.
        ASSERT_TRUE(a.time == b.time && a.value == b.value && a.alarm == b.alarm && a.signal_a == b.signal_a &&
                    a.signal_b == b.signal_b && a.mode_code == b.mode_code)
            << i;
      }
    }
  }
}

TEST(TripLogRecordInit, ZeroedAndStampedNow) {
  lift::TripLogRecord r;
  r.Value = 5;
  r.State = 3;
  r.Flags = 9;
  // Taken before the stamping, so the new time cannot be earlier; the upper bound is one hour, as
  // a fraction of a day.
  const double before = lift::TripNow();
  lift::InitTripRecord(r);
  EXPECT_EQ(r.Value, 0);
  EXPECT_EQ(r.State, 0);
  EXPECT_EQ(r.Flags, 0);
  EXPECT_GE(r.Time, before);
  EXPECT_LT(r.Time - before, 1.0 / 24);
  const auto bytes = lift::TripRecordBytes(r);
  // Bytes 0 to 7 hold the time. The rest must be zero, including those that belong to no field set
  // above.
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

}  // namespace

namespace {

TEST(TripTransferNames, ListingKeepsRecorderLogsAndRefusesPaths) {
  std::vector<std::string> refused;
  // Names with another extension or none are dropped silently. Those with a slash, a control
  // character or two dots in a row are reported as refused, even "x..ifg", which has no folder
  // part.
  const auto kept = lift::FilterTripListing(
      {"A.ig2", "B.IFG", "C.ifgz", "D.ifg", "../E.ig2", "sub/F.ifg", "..", "G\r.ig2", "noext", "x..ifg"}, &refused);
  EXPECT_EQ(kept, (std::vector<std::string>{"A.ig2", "D.ifg"}));
  EXPECT_EQ(refused, (std::vector<std::string>{"../E.ig2", "sub/F.ifg", "..", "G\r.ig2", "x..ifg"}));
  // The folder and name are joined without adding a slash, so the folder must end with one, as
  // kRecorderLogFolder does.
  EXPECT_EQ(lift::RemoteTripPath("/mnt/dos/log", "X.ifg"), "/mnt/dos/logX.ifg");
  EXPECT_EQ(lift::RemoteTripPath(lift::kRecorderLogFolder, "X.ifg"), "/mnt/dos/log/X.ifg");
  EXPECT_EQ(lift::ArchiveDayName(2024, 3, 7), "2024_03_07");
}

TEST(TripChartTimes, ImplausibleTimesAreNotPlaced) {
  EXPECT_TRUE(lift::TripTimeUsable(45358.5));
  // NaN compares false with every bound, so a test that only rejects values below or above the
  // limits would let it through.
  for (double t : {1e300, -1e300, std::nan(""), 3.0e6}) EXPECT_FALSE(lift::TripTimeUsable(t)) << t;
  // With an unusable time the hint leaves the time out and keeps the code.
  EXPECT_EQ(lift::TripPointHint(true, 7, 1e300), "Код: 7");
}

}  // namespace
