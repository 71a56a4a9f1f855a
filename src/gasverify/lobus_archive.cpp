/*
 * Collects a meter's archive replies into grid rows and record lists, chooses the next request and
 * renders the stored records as JSON. In the daily view TakeDailyAnswer matches a reply to the
 * awaited record, AddArchiveRecord stores it and NextRecord advances. In the monthly view a month
 * takes two replies: nine registers open a row, six more complete it, and TakeMonthlyReply returns
 * the request that follows. Both views share the rows and counters. The JSON is built from the
 * stored records, not from the grid texts, so empty records never reach it.
 */
#include "gasverify/lobus_archive.h"

#include <QTime>

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "radio/counters/counter_json.h"
#include "radio/counters/tile_answers.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"

namespace gasverify {

namespace {

// All three numbers are passed every time; a pattern with fewer conversions ignores the rest,
// which is why callers fill up with 0.
std::string Format(const char* pattern, int a, int b, int c) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// The fields of a record past its header, read through a bounds-checked reader.
struct RecordFields {
  // Raw units as the code below scales them: pressure in pascals, temperature in tenths of a
  // degree, both fractions in 1/10000 m3.
  uint8_t model = 0, year = 0, month = 0, day = 0, hour = 0;
  uint32_t pressure = 0;
  int16_t temperature = 0;
  uint16_t fraction = 0;
  uint32_t whole = 0;
  uint16_t work_fraction = 0;
  uint16_t work_whole = 0;
};

// The reader only moves forward, so the reads must stay in the record's byte order: the model at
// byte 10, the date and hour at 11..14, the pressure at 15..17, the temperature at 18, and the
// volumes from byte 22 on.
RecordFields ReadRecord(const LOBUS_ARCH_RECORD& record) {
  wire::ByteReader r(record);
  RecordFields f;
  r.Skip(10);
  f.model = r.U8();
  f.year = r.U8();
  f.month = r.U8();
  f.day = r.U8();
  f.hour = r.U8();
  const uint16_t low = r.U16Le();
  f.pressure = low + (static_cast<uint32_t>(r.U8()) << 16);
  // The cast restores the sign: 0xFFCE is -50, which is -5.0 degrees.
  f.temperature = static_cast<int16_t>(r.U16Le());
  r.Skip(2);  // the correction factor
  f.fraction = r.U16Le();
  f.whole = r.U32Le();
  f.work_fraction = r.U16Le();
  f.work_whole = r.U16Le();
  return f;
}

// A whole part of 12 with a fraction of 3456 gives 12.3456 m3.
double Volume(const RecordFields& f) { return f.whole + f.fraction / 10000.0; }

// The register values of a reply: bytes 14.. as 16-bit little-endian
// words; empty when the packet holds fewer than `count` of them.
std::vector<uint16_t> Registers(wire::ByteReader& r, size_t count) {
  // The reader must already stand at the first register. One failed read empties the whole list,
  // so callers never see a partial set.
  std::vector<uint16_t> words;
  for (size_t i = 0; i < count; ++i) words.push_back(r.U16Le());
  if (!r.ok()) words.clear();
  return words;
}

// The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678.
uint32_t Long(const std::vector<uint16_t>& w, size_t at) { return w[at] + (static_cast<uint32_t>(w[at + 1]) << 16); }

// A JSON number text: the fixed pattern, with '.' whatever the user's separator.
std::string JsonFixed(double value, int decimals) { return radio_counters::TileFixedText(value, decimals); }

}  // namespace

// The title order must match the cell indexes that AddArchiveRecord and AddRegisterReply fill.
const std::array<const char*, 9>& LobusColumnTitles(LobusView view) {
  static const std::array<const char*, 9> kDaily{"№",     "Дата",           "Время",
                                                 "Pабс,кПа", "Температура,°C", "Коэф.коррекции",
                                                 "V,м3",  "Vраб,м3",        "Примечание"};
  static const std::array<const char*, 9> kMonthly{"№",         "Дата",      "Время",      "V,м3",      "T работы",
                                                   "T неиспр.", "T поверки", "Сер. номер", "Примечание"};
  return view == LobusView::Daily ? kDaily : kMonthly;
}

int LobusPressureCode(uint32_t pascal) {
  // Pascals become atmospheres, less one, in steps of 1/1536: 101325 Pa gives 0, 202650 Pa gives
  // 1536, and anything below one atmosphere is negative.
  const double code = (pascal * 9.869260526010365e-6 - 1) * 1536;
  // Halves to even, whatever rounding mode the caller left behind.
  const int saved = std::fegetround();
  // nearbyint follows the thread's current rounding mode, so the mode is set for this one call and
  // then put back.
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(code);
  std::fesetround(saved);
  return static_cast<int>(rounded);
}

std::string LobusRecordDateText(const LOBUS_ARCH_RECORD& record) {
  const RecordFields f = ReadRecord(record);
  return Format("%02d/%02d/%04d", f.day, f.month, 2000 + f.year);
}

std::string LobusRecordHourText(const LOBUS_ARCH_RECORD& record) {
  return Format("%02d:00", ReadRecord(record).hour, 0, 0);
}

std::string DateTimeToJsonText(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

// The identifier is cut to 24 bits. The grid begins with one blank row, which AddRow fills before
// it appends any.
LobusArchive::LobusArchive(LobusView view, uint32_t meter_id)
    : view_(view), id_(BLOCK_ID::FromValue(meter_id & 0xFFFFFF)), rows_(1) {
  clock_ = [] { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString(); };
}

std::string LobusArchive::Received() const { return "Принято: " + clock_(); }

LobusGridRow& LobusArchive::AddRow() {
  // An empty first cell marks the blank starting row. Callers must therefore write cell 0 at once,
  // or the next call would hand out the same row again.
  if (rows_.size() == 1 && rows_[0].cells[0].empty()) {
    current_row_ = 1;
    return rows_[0];
  }
  rows_.emplace_back();
  current_row_ = static_cast<int>(rows_.size());
  return rows_.back();
}

std::array<std::string, 2> LobusArchive::IdChoices() const {
  return {radio::BlockIdToDigits(id_), radio::SerialNumber24Text(id_.Value())};
}

int LobusArchive::NextRecord() {
  // Reading ends at the total or after more than 100 misses. A good daily record sets the misses
  // back to 0, so only an unbroken run of 101 empty records stops it early.
  if (record_index_ < record_total_ && misses_ <= 100) {
    ++record_index_;
    status_ = {"Чтение записи: " + std::to_string(record_index_), "Всего: " + std::to_string(record_total_)};
    return record_index_;
  }
  status_ = {"Записи прочитаны", "Всего: " + std::to_string(records_read_)};
  if (!daily_.empty()) upload_panel_ = true;
  return -1;
}

// Counts the months 1..13 and then returns 0, offering the upload only when at least one month was
// stored.
int LobusArchive::NextMonthRecord() {
  if (month_index_ < 13) return ++month_index_;
  if (!months_.empty()) upload_panel_ = true;
  return 0;
}

bool LobusArchive::AddArchiveRecord(std::span<const uint8_t> packet) {
  if (view_ != LobusView::Daily || packet.size() < kLobusRecordSize) return false;
  LOBUS_ARCH_RECORD record;
  std::copy_n(packet.begin(), kLobusRecordSize, record.begin());
  const RecordFields f = ReadRecord(record);
  LobusGridRow& row = AddRow();
  row.cells[0] = std::to_string(current_row_);
  // A day of 0 marks an empty archive record. It still gets a row, so the operator sees the gap,
  // but it is not stored for the JSON and counts as a miss.
  if (f.day != 0) {
    row.good = true;
    row.cells[1] = LobusRecordDateText(record);
    row.cells[2] = LobusRecordHourText(record);
    row.cells[3] = radio_counters::TileFixedText(f.pressure * 0.001, 3);
    row.cells[4] = radio_counters::TileFixedText(f.temperature * 0.1, 1);
    row.cells[5] = radio_counters::FormatLobusCorrection(record);
    row.cells[6] = radio_counters::TileFixedText(Volume(f), 4);
    row.cells[7] = radio_counters::TileFixedText(f.work_whole + f.work_fraction / 10000.0, 4);
    daily_.push_back(record);
    ++records_read_;
    misses_ = 0;
  } else {
    row.good = false;
    row.cells[1] = "НЕТ";
    ++misses_;
  }
  row.cells[8] = Received();
  return true;
}

// Handles both halves of a month: a count of 9 opens a new row, while the shorter reply goes into
// the last row and so has to come after its 9-register reply.
bool LobusArchive::AddRegisterReply(std::span<const uint8_t> packet) {
  if (view_ != LobusView::Monthly) return false;
  wire::ByteReader r(packet);
  r.Skip(10);
  const uint8_t function = r.U8();
  const uint16_t first = r.U16Le();
  const uint8_t count = r.U8();
  if (!r.ok()) return false;
  // The high bit of the function code marks a refusal by the meter, whose reply carries no
  // registers to read.
  const bool error = (function & 0x80) != 0;
  if (count == 9) {
    std::vector<uint16_t> w;
    if (!error) {
      // The registers are read before AddRow, so that a truncated reply leaves no half-filled row
      // behind.
      w = Registers(r, 9);
      if (w.empty()) return false;  // a short reply changes nothing
    }
    LobusGridRow& row = AddRow();
    row.cells[0] = std::to_string(current_row_);
    char reg[16];
    std::snprintf(reg, sizeof reg, "%04X", first);
    row.cells[8] = Received() + "  Регистры: REG[0x" + reg + "]";
    if (error) {
      row.good = false;
      row.cells[1] = "НЕТ";
      ++misses_;
      return true;
    }
    row.good = true;
    row.cells[1] = Format("%02d/%02d/%04d", w[2], w[1], w[0]);
    row.cells[2] = Format("%02d:%02d", w[3], w[4], 0);
    // Words 7 and 8 hold whole cubic metres, words 5 and 6 billionths: 12 and 345678900 give
    // 12.3456789, shown with six decimals.
    const double volume = Long(w, 7) + Long(w, 5) * 1e-9;
    row.cells[3] = radio_counters::TileFixedText(volume, 6);
    row.cells[7] = radio::SerialNumber24Text(radio::U24At(packet, 2));
    months_.push_back({volume, w[0], w[1], w[2], w[3], w[4]});
    return true;
  }
  if (error) return false;
  const std::vector<uint16_t> w = Registers(r, 6);
  if (w.empty() || rows_.empty()) return false;
  LobusGridRow& row = rows_.back();
  row.cells[4] = radio_counters::SecondsToDaysText(Long(w, 0));
  row.cells[5] = radio_counters::SecondsToDaysText(Long(w, 2));
  row.cells[6] = radio_counters::SecondsToDaysText(Long(w, 4));
  // A month counts as read only once its second reply has arrived.
  ++records_read_;
  current_row_ = static_cast<int>(rows_.size());
  return true;
}

std::optional<int> LobusArchive::TakeDailyAnswer(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(6);
  const uint8_t record = r.U8();
  // A late or repeated answer carries another record number and is ignored, so it cannot advance
  // the sequence. An empty result means "not the awaited answer", while -1 means the reading is
  // finished.
  if (!r.ok() || view_ != LobusView::Daily || record != record_index_) return std::nullopt;
  if (!AddArchiveRecord(packet)) return std::nullopt;
  return NextRecord();
}

std::optional<LobusArchive::RegisterRequest> LobusArchive::TakeMonthlyReply(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(11);
  const uint16_t first = r.U16Le();
  const uint8_t count = r.U8();
  // Thirteen blocks of 15 registers from 100 on end at 294; a reply that starts outside them
  // belongs to some other request.
  if (!r.ok() || view_ != LobusView::Monthly || first < 100 || first > 294) return std::nullopt;
  if (count == 9) {
    if (!AddRegisterReply(packet)) return std::nullopt;
    // The second request follows directly on the first nine registers: the block at 100 continues
    // at 109. It is sent even when the first reply was a refusal.
    return RegisterRequest{static_cast<uint16_t>(first + 9), 6};
  }
  if (count != 6) return std::nullopt;
  // The result is not looked at: a refused or short second reply leaves its cells blank, and the
  // reading goes on with the next month.
  AddRegisterReply(packet);
  const int month = NextMonthRecord();
  if (month <= 0) return std::nullopt;
  // Month 1 starts at register 100, month 2 at 115 and month 13 at 280.
  return RegisterRequest{static_cast<uint16_t>(85 + 15 * month), 9};
}

// Appends one object per stored record to `counter_json`, separated by commas. No enclosing
// brackets are added, so the caller has to supply them.
std::string LobusArchive::BuildArchiveJson(bool pretty, const std::string& counter_json, int model_code) const {
  using radio_counters::JsonNumberPair;
  using radio_counters::JsonStringPair;
  const std::string nl = pretty ? "\r\n" : "";
  std::string text = counter_json;
  // This code serves the monthly objects, with 5 standing in for a negative model code. Daily
  // objects use the model in their own record instead: model 2 gives 7.
  const int mf = model_code >= 0 ? model_code + 5 : 5;
  const std::string id = IdText();
  auto object = [&](const std::string& mf_text, const std::string& vl, const std::string& tm, const std::string* pc,
                    const std::string& ad) {
    if (!text.empty()) text += ",";
    text += nl + "{" + nl;
    text += JsonStringPair("id", id) + "," + nl;
    text += JsonNumberPair("mf", mf_text) + "," + nl;
    text += JsonNumberPair("vl", vl) + "," + nl;
    text += JsonNumberPair("tm", tm) + "," + nl;
    if (pc) text += JsonNumberPair("pc", *pc) + "," + nl;
    text += JsonNumberPair("fl", "0") + "," + nl;
    text += JsonStringPair("ad", ad) + nl + "}" + nl;
  };
  if (view_ == LobusView::Daily) {
    for (const LOBUS_ARCH_RECORD& record : daily_) {
      const RecordFields f = ReadRecord(record);
      const std::string pc = std::to_string(LobusPressureCode(f.pressure));
      object(std::to_string(f.model + 5), JsonFixed(Volume(f), 4), JsonFixed(f.temperature / 10.0, 1), &pc,
             DateTimeToJsonText(2000 + f.year, f.month, f.day, f.hour, 0, 0));
    }
  } else {
    for (const LOBUS_ARCH_MONTH& m : months_) {
      // Monthly records hold neither temperature nor pressure, so a fixed 20.0 is written and "pc"
      // is left out.
      object(std::to_string(mf), JsonFixed(m.volume, 4), "20.0", nullptr,
             DateTimeToJsonText(m.year, m.month, m.day, m.hour, m.minute, 0));
    }
  }
  return text;
}

}  // namespace gasverify
