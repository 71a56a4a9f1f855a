/*
 * Derives the flow of one gas meter from its packets, converts typed correction percentages into
 * meter bytes and composes the report text. Each accepted packet replaces the latest one; while a
 * measurement runs, the first packet after Start becomes the start point and later ones the end
 * point. Recompute then rebuilds the label texts from these two snapshots and finishes with
 * SetReference, which needs the fresh flow. Volumes and flow are held in litres, so the unit
 * switch affects only texts and the reading of the reference.
 */
#include "gasverify/flow_measure.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/byte_reader.h"
#include "foundation/typed_number.h"
#include "radio/counters/tile_answers.h"
#include "radio/meter_packets.h"

namespace gasverify {

namespace {

using radio_counters::TileFixedText;

// The first separator of the user's short date and time formats.
char LocaleSeparator(bool date) {
  // The format pattern is scanned, not a formatted date: "dd.MM.yyyy" gives '.'. A separator
  // outside Latin-1 converts to 0 and is replaced by '/' or ':'.
  const QString format = date ? QLocale().dateFormat(QLocale::ShortFormat) : QLocale().timeFormat(QLocale::ShortFormat);
  for (QChar c : format) {
    if (!c.isLetter()) return c.toLatin1() ? c.toLatin1() : (date ? '/' : ':');
  }
  return date ? '/' : ':';
}

}  // namespace

std::array<std::string, 3> FlowCorrectionTexts(std::span<const uint8_t> packet) {
  return {radio::GasCalibrationPercentText(packet, 0), radio::GasCalibrationPercentText(packet, 1),
          radio::GasCalibrationPercentText(packet, 2)};
}

// The fields are taken in order and the first refusal ends the loop, leaving later entries at
// zero, so the caller must look at `refusal` before using any byte.
FlowCorrectionWrite ReadFlowCorrections(std::span<const uint8_t> packet, const std::array<std::string, 3>& shown,
                                        const std::array<std::string, 3>& typed) {
  FlowCorrectionWrite out;
  if (packet.size() < 25) {
    out.refusal = "Нет данных счётчика";
    return out;
  }
  // Code units per 100 percent. With a divisor of 2560, 1.00 typed gives 25.6 and is stored as 25;
  // -1.00 gives -25, byte 0xE7.
  const double divisor = radio::GasCorrectionUnits(radio::GasCalibrationScale(packet));
  // The byte carries -128..127: what truncates into it is taken.
  const double low = -128 * 100.0 / divisor, high = 127 * 100.0 / divisor;
  for (size_t i = 0; i < 3; ++i) {
    out.shown[i] = packet[21 + i];
    if (typed[i] == shown[i]) {
      out.bytes[i] = packet[21 + i];
      continue;
    }
    out.typed[i] = true;
    // The parser's limits lie one unit outside the byte's range because truncation comes later: a
    // code of 127.9 must pass here to become 127. The check on `code` below then refuses 128 and
    // -129.
    const std::optional<double> v = foundation::ReadFieldDecimal(typed[i], -129 * 100.0 / divisor, 128 * 100.0 / divisor);
    const double code = v ? std::trunc(*v * 0.01 * divisor) : 0;
    if (!v || code < -128 || code > 127) {
      out.refusal = foundation::FieldRangeMessage(typed[i], low, high, 2);
      return out;
    }
    out.bytes[i] = static_cast<uint8_t>(static_cast<int>(code) & 0xFF);
  }
  return out;
}

// Only the fraction of the day counts: 0.5 gives "12:00:00". A fraction that rounds up to a full
// day wraps to "00:00:00" through the final modulo.
std::string FlowClockText(double time) {
  // Whole seconds of the time rounded to the millisecond, as a clock shows them.
  const long long seconds = std::llround((time - std::floor(time)) * 86400000.0) / 1000 % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

bool FlowMeasure::AddPacket(std::span<const uint8_t> packet, double time) {
  wire::ByteReader r(packet);
  r.Skip(1);
  const uint8_t type = r.U8();
  const uint32_t id = r.U16Le() + (static_cast<uint32_t>(r.U8()) << 16);
  if (!r.ok() || packet.size() < last_.size() || type != 'g' || id != id_) return false;
  // Only the first 25 bytes are kept; a longer packet is accepted and its tail dropped.
  std::copy_n(packet.begin(), last_.size(), last_.begin());
  has_last_ = true;
  ++count_;
  texts_.packets = "Пакетов: " + std::to_string(count_);
  // Outside a measurement a packet still updates the latest packet and the counter, but no start
  // or end point.
  if (!measuring_) return true;
  if (has_start_) {
    end_ = last_;
    has_end_ = true;
  } else {
    start_time_ = time;
    // The count starts over with the start packet, so during a measurement it covers only that
    // measurement's packets.
    count_ = 1;
    start_ = last_;
    has_start_ = true;
  }
  Recompute();
  return true;
}

// The start point is not taken here but from the next accepted packet. Until then Recompute blanks
// the values of the previous measurement.
void FlowMeasure::Start() {
  measuring_ = true;
  has_start_ = has_end_ = false;
  start_time_ = 0;
  Recompute();
}

void FlowMeasure::SetCubicMetres(bool on) {
  cubic_ = on;
  Recompute();
}

// The text is stored even when it cannot be used, so that Recompute can apply it again once a flow
// exists. With a flow of 102 l/h and "0.1" typed in m3/h, the reference is 100 l/h and the error
// 2.00 %.
void FlowMeasure::SetReference(const std::string& text) {
  reference_ = text;
  texts_.error.clear();
  if (reference_.empty() || flow_ <= 0) return;
  const std::optional<double> typed = foundation::ReadFieldDecimal(reference_, 0, 1e9);
  if (!typed) return;
  const double r = cubic_ ? *typed * 1000 : *typed;
  if (r > 0) texts_.error = TileFixedText((flow_ - r) * 100 / r, 2) + " %";
}

std::string FlowMeasure::VolumeText(double litres) const {
  return cubic_ ? TileFixedText(litres * 0.001, 5) + " м3" : TileFixedText(litres, 2) + " л";
}

void FlowMeasure::Recompute() {
  texts_.unit = cubic_ ? "м3/ч" : "л/ч";
  texts_.packets = "Пакетов: " + std::to_string(count_);
  // The reset below returns every text to its default; this copy carries the unit and the packet
  // count across it.
  const FlowTexts keep = texts_;
  if (!has_start_) {
    flow_ = volume_ = seconds_ = 0;
    texts_ = FlowTexts{};
    texts_.unit = keep.unit;
    texts_.packets = keep.packets;
    return;
  }
  const double a = radio::GasVolumeLitres(start_);
  texts_.start_volume = VolumeText(a);
  texts_.start_time = FlowClockText(start_time_);
  if (!has_end_) return;
  const double b = radio::GasVolumeLitres(end_);
  texts_.last_volume = VolumeText(b);
  seconds_ = radio::GasImpulseTimeDiff(end_, start_);
  texts_.measure_time = TileFixedText(seconds_, 2) + " c";
  // The end time is the start's reception time plus the meter's own elapsed seconds, as a fraction
  // of a day, not the reception time of the last packet.
  texts_.last_time = FlowClockText(start_time_ + seconds_ / 86400);
  // The 16-bit impulse counter may wrap between the packets; the cast takes the difference modulo
  // 65536, so 65530 to 4 gives 10.
  const uint16_t impulses = static_cast<uint16_t>((end_[18] | end_[19] << 8) - (start_[18] | start_[19] << 8));
  texts_.impulses = "Импульсов: " + std::to_string(impulses);
  // Too short an interval gives no flow, which also keeps a zero time out of the division below.
  if (seconds_ <= 0.1) {
    flow_ = 0;
    texts_.rashod.clear();
    texts_.error.clear();
    return;
  }
  volume_ = b - a;
  texts_.volume = VolumeText(volume_);
  // Litres per second to litres per hour: 2 l in 60 s give 120 l/h.
  flow_ = volume_ / seconds_ * 3600;
  texts_.rashod = cubic_ ? TileFixedText(flow_ * 0.001, 4) + " м3/ч" : TileFixedText(flow_, 1) + " л/ч";
  texts_.rashod_hint = "По объёму: " + TileFixedText(volume_, 2) + " л";
  SetReference(reference_);
}

std::string FlowReportIniText(const FlowReport& r) {
  // Day 0 of a TDateTime is 30 December 1899, and its whole part counts days from there.
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(r.start_time)));
  const char ds = LocaleSeparator(true);
  const char ts = LocaleSeparator(false);
  char day[32];
  std::snprintf(day, sizeof day, "%02d%c%02d%c%04d", date.day(), ds, date.month(), ds, date.year());
  // Cuts the seconds off "hh:mm:ss"; the remaining colon at index 2 is then replaced by the user's
  // separator.
  std::string clock = FlowClockText(r.start_time).substr(0, 5);
  clock[2] = ts;
  std::string text = "[DATA]\r\n";
  auto key = [&](const char* name, const std::string& value) { text += std::string(name) + "=" + value + "\r\n"; };
  key("Date", day);
  key("Time", clock);
  key("SN", r.serial);
  key("Org", r.organisation);
  key("StartVol", r.texts.start_volume);
  key("LastVol", r.texts.last_volume);
  key("Vol", r.texts.volume);
  key("MeasureTime", r.texts.measure_time);
  key("Rashod", r.texts.rashod);
  key("Etalon", r.reference + r.reference_unit);
  key("Error", r.texts.error);
  return text;
}

std::optional<std::string> MissingReportProgramText(const std::string& program_path) {
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  if (std::filesystem::is_regular_file(program_path, ec)) return std::nullopt;
  return "Не найдена программа отчёта:\n" + program_path;
}

}  // namespace gasverify
