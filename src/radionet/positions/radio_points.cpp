/*
 * Turns received radio packets into per-device records and gives the texts that describe them.
 * UpdateRadioPoint classifies a packet, using the record's present kind, and then overwrites the
 * record. RADIOPOINT_LIST holds the records and looks them up by 24-bit id or by index. Times are
 * fractional local days counted from 30 December 1899, and DateTimeDaysText turns them back into
 * text.
 */
#include "radionet/positions/radio_points.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

#include "radio/levels.h"
#include "radio/packet_format.h"

namespace radionet_positions {

namespace {

constexpr const char* kFullNames[] = {"Неизвестно", "Ирбас-УВ", "ТДВ-К+ОТЛД", "ТДВ-К", "Брелок", "Брелок с акс."};
constexpr const char* kShortNames[] = {"Неизв.", "Ирбас-УВ", "ОТЛД", "ТДВ-К", "Брелок", "Брелок с акс."};

QDateTime DaysBase() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime); }

}  // namespace

bool IsKeyFobType(uint8_t type) { return type == '8' || type == '9' || type == ':' || type == ';'; }

// The result is -1 for a type that names no kind, which makes UpdateRadioPoint refuse the packet.
// Key fob types are split by length: '8' with length 10 gives kKindKeyFobAccel, with another
// length 4.
int RadioKindOfPacket(uint8_t type, uint8_t length, int current) {
  switch (type) {
    case 'G':
    case 'g': return 1;
    case '5': return 2;
    case '1':
    case '2':
    case '3':
    case '4':
    case 'T': return 3;
    // A 'S' packet tells only a device not known yet.
    case 'S': return current == kKindUnknown ? 3 : current;
    default: break;
  }
  if (IsKeyFobType(type)) return length == 10 ? kKindKeyFobAccel : 4;
  return -1;
}

// A kind outside 0 to 5 falls back to entry 0, so the table is not read past its ends.
std::string RadioPointKindName(int kind) { return kFullNames[kind >= 0 && kind <= 5 ? kind : 0]; }
std::string RadioKindShortName(int kind) { return kShortNames[kind >= 0 && kind <= 5 ? kind : 0]; }

double LocalNowDays() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime base = DaysBase();
  // Whole days come from calendar dates and the fraction from the clock, so 18:00 adds 0.75.
  const qint64 days = base.date().daysTo(now.date());
  return static_cast<double>(days) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

std::string DateTimeDaysText(double days) {
  // The limit also keeps the casts below within range; such values give an empty text.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return {};
  // floor keeps the fraction non-negative before the base date too: -1.25 becomes day -2 at 18:00.
  const double whole = std::floor(days);
  const QDate date = DaysBase().date().addDays(static_cast<qint64>(whole));
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround((days - whole) * 86400000.0)) % 86400000);
  const QLocale locale = QLocale::system();
  return (locale.toString(date, QLocale::ShortFormat) + " " + locale.toString(time, QLocale::LongFormat)).toStdString();
}

bool UpdateRadioPoint(RADIOPOINT& point, const BUFFER_PACKET& packet, double now) {
  const int kind = RadioKindOfPacket(packet.Type(), packet.Length(), point.kind);
  // Leaves before the first write, so a refused packet changes nothing in the point.
  if (kind < 0) return false;
  point.kind = static_cast<uint8_t>(kind);
  // The low byte comes first: bytes 0x34, 0x12 give 0x1234.
  point.id = BLOCK_ID{static_cast<uint16_t>(packet.Packet[2] | packet.Packet[3] << 8), packet.Packet[4]};
  point.level = packet.Info.Level;
  point.time = now;
  point.fresh = 1;
  ++point.packets;
  // Other device types leave the stored acceleration as it was.
  if (IsKeyFobType(packet.Type())) {
    if (packet.Length() == 10)
      point.acceleration = {packet.Packet[6], packet.Packet[7], packet.Packet[8]};
    else
      point.acceleration = {0, 0, 0};
  }
  return true;
}

std::string RadioPointText(const RADIOPOINT& point) {
  return RadioPointKindName(point.kind) + ": " + radio::BlockIdToText(point.id) + " Ур=" +
         radio::RssiToText(point.level, false) + " дб   " + DateTimeDaysText(point.time);
}

RADIOPOINT* RADIOPOINT_LIST::Find(uint32_t id24) {
  for (auto& p : points_)
    if (p->Id24() == id24) return p.get();
  return nullptr;
}

const RADIOPOINT* RADIOPOINT_LIST::Find(uint32_t id24) const {
  for (const auto& p : points_)
    if (p->Id24() == id24) return p.get();
  return nullptr;
}

// The time is stamped on a found point as well as on a new one. Points are allocated separately,
// so the reference survives later additions, but not the point's deletion.
RADIOPOINT& RADIOPOINT_LIST::FindOrAdd(uint32_t id24, double now) {
  RADIOPOINT* point = Find(id24);
  if (!point) {
    points_.push_back(std::make_unique<RADIOPOINT>());
    point = points_.back().get();
    point->id = BLOCK_ID::FromValue(id24);
  }
  point->time = now;
  return *point;
}

int RADIOPOINT_LIST::IndexOf(uint32_t id24) const {
  for (size_t i = 0; i < points_.size(); ++i)
    if (points_[i]->Id24() == id24) return static_cast<int>(i);
  return -1;
}

RADIOPOINT* RADIOPOINT_LIST::Get(int index) {
  return index >= 0 && index < Count() ? points_[static_cast<size_t>(index)].get() : nullptr;
}

const RADIOPOINT* RADIOPOINT_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? points_[static_cast<size_t>(index)].get() : nullptr;
}

// An index out of range is ignored; after a deletion the later points move down by one.
void RADIOPOINT_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) points_.erase(points_.begin() + index);
}

void RADIOPOINT_LIST::Clear() { points_.clear(); }

}  // namespace radionet_positions
