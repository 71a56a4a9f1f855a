/*
 * Turns the archive bytes read from a radio meter into table texts: heads, caption, row labels and
 * cells. ArchiveSourceOf copies the buffers out of the meter tile, so the rest works on plain
 * values. The two row builders decide the order and label of the rows and give each one a record
 * number, counted in the whole records that ArchiveRecordCells decodes. No state is kept between
 * calls.
 */
#include "gasverify/archive_view.h"

#include <QLocale>

#include <algorithm>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radio/counters/meter_tile.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify {

namespace {

// The first character of the short date format that is no letter.
QChar ArchiveDateSeparator() {
  const QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // Apostrophes are skipped as well as letters, because Qt date formats use them to quote literal
  // text; "dd.MM.yyyy" yields the dot.
  for (const QChar c : format)
    if (!c.isLetter() && c != QLatin1Char('\'')) return c;
  return QLatin1Char('.');
}

bool Bit(uint8_t flags, int bit) { return (flags >> bit) & 1; }

}  // namespace

ArchiveSource ArchiveSourceOf(const radio_counters::MeterTile& tile) {
  ArchiveSource s;
  s.id = tile.Id;
  s.kind = tile.Kind;
  s.has_hourly = !tile.HourArchBuf.empty();
  s.hourly = tile.HourArchBuf;
  s.hour_index = tile.HourArchExtra;
  s.has_daily = !tile.DaySelRecords.empty();
  s.daily = tile.DaySelRecords;
  // The count is cut to the size of the day list, since a larger one would put the end iterator
  // past that list.
  const size_t days = std::min<size_t>(tile.DaySelCount, tile.DaySelDays.size());
  s.day_offsets.assign(tile.DaySelDays.begin(), tile.DaySelDays.begin() + static_cast<ptrdiff_t>(days));
  return s;
}

std::array<std::string, kArchiveColumns> ArchiveHeads(bool gas_meter, bool daily) {
  std::array<std::string, kArchiveColumns> heads{"№",       daily ? "Дата" : "Час", "Показания", "Температура",
                                                 "Саботаж", "Батарея",              "Обрыв кл.", "Заслонка",
                                                 "Управление"};
  if (!gas_meter) {
    heads[6] = "Корпус";
    heads[7] = "Положение";
  }
  return heads;
}

std::string ArchiveCaption(bool gas_meter, bool daily, const BLOCK_ID& id) {
  std::string caption;
  if (gas_meter)
    caption = daily ? "Выборка из суточного архива счетчика ИРБАС-УВ №" : "Часовой архив счетчика ИРБАС-УВ №";
  else
    caption = daily ? "Выборка из суточного архива счетчика №" : "Часовой архив счетчика №";
  return caption + radio::BlockIdToText(id);
}

std::optional<std::array<std::string, 7>> ArchiveRecordCells(std::span<const uint8_t> buffer, size_t record,
                                                             bool gas_meter) {
  const size_t at = record * kArchiveRecordSize;
  if (at + kArchiveRecordSize > buffer.size()) return std::nullopt;
  const std::span<const uint8_t> bytes = buffer.subspan(at, kArchiveRecordSize);
  // The check byte is tested before any decoding, so a damaged record gives no cells instead of
  // plausible wrong ones.
  if (!radio::CheckSumComplement7(bytes)) return std::nullopt;
  wire::ByteReader r(bytes);
  const uint32_t reading = r.U32Le();
  const int8_t temperature = static_cast<int8_t>(r.U8());
  const uint8_t f = r.U8();
  if (!r.ok()) return std::nullopt;
  std::array<std::string, 7> c;
  if (gas_meter) {
    // The gas reading counts thousandths: 12345 becomes 12.345, and the dot is then replaced by
    // the system's separator.
    c[0] = foundation::FormatFixedPoint(reading * 0.001, 3);
    for (char& ch : c[0])
      if (ch == '.') ch = foundation::SystemDecimalSeparator();
    // Bit 4 adds the half degree: a temperature byte of 21 with the bit set reads "21,5".
    c[1] = std::to_string(temperature) + (Bit(f, 4) ? ",5" : ",0");
    c[2] = Bit(f, 1) ? "Саботаж" : "Норма";
    c[3] = Bit(f, 0) ? "Разряжена" : "Норма";
    c[4] = Bit(f, 5) ? "Обрыв" : "Норма";
    // A broken wire (bit 5) makes the valve position unknown, so bit 6 counts only while bit 5 is
    // clear.
    c[5] = Bit(f, 5) ? "Неизв." : (Bit(f, 6) ? "Откр" : "Закр");
    c[6] = Bit(f, 7) ? "Подача" : "Нет подачи";
  } else {
    // Here the reading is shown as a signed number, so FF FF FF FF gives "-1"; the temperature
    // byte is not used.
    c[0] = std::to_string(static_cast<int32_t>(reading));
    c[1] = "-";
    c[2] = Bit(f, 0) ? "Саботаж" : "Норма";
    c[3] = Bit(f, 4) ? "Разряжена" : "Норма";
    c[4] = Bit(f, 7) ? "Открыт" : "Закрыт";
    c[5] = Bit(f, 6) ? "Снят" : "На счётчике";
    c[6] = Bit(f, 5) ? "Вкл" : "ВЫКЛ";
  }
  return c;
}

// With hour_index 3 and current_hour 1 the rows show records 2, 1, 0, 23 down to 3, labelled 1:00,
// 0:00, 23:00, 22:00 and so on.
std::vector<ArchiveRow> HourlyArchiveRows(int hour_index, int current_hour) {
  int last = hour_index - 1;
  // The archive holds 24 records: an index beyond them tells no newest
  // record, and the rows then start from the last record as for index 0.
  if (last < 0 || last >= kHourlyRecords) last = kHourlyRecords - 1;
  // The double remainder also brings a negative hour into 0..23: -1 becomes 23.
  int h = ((current_hour % 24) + 24) % 24;
  std::vector<ArchiveRow> rows;
  auto add = [&](int record) {
    ArchiveRow row;
    row.number = std::to_string(rows.size() + 1);
    row.label = std::to_string(h) + ":00";
    row.record = static_cast<size_t>(record);
    rows.push_back(row);
    h = h == 0 ? 23 : h - 1;
  };
  for (int record = last; record >= 0; --record) add(record);
  // Stopping above `last` keeps records from appearing twice; when `last` is 23 this loop adds
  // nothing.
  for (int record = kHourlyRecords - 1; record > last; --record) add(record);
  return rows;
}

std::vector<ArchiveRow> DailySelectionRows(std::span<const uint16_t> offsets, const QDate& today) {
  const QChar sep = ArchiveDateSeparator();
  const QString format = QString("dd%1MM%1yy").arg(sep);
  std::vector<ArchiveRow> rows;
  for (size_t i = 0; i < offsets.size(); ++i) {
    ArchiveRow row;
    row.number = std::to_string(i + 1);
    row.label = today.addDays(-static_cast<qint64>(offsets[i])).toString(format).toStdString();
    // Row i takes record i, so the daily buffer must hold its records in the same order as the
    // offsets.
    row.record = i;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace gasverify
