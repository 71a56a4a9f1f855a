/*
 * Builds the text rows that compare a meter's volume with the stand's reference flow. AddPacket
 * writes the packet's own readings into columns 0 to 5 and, once a reference packet is stored,
 * fills columns 6 to 14 from the difference to it. Q, K and E are read anew for each packet, so
 * changing them later leaves the earlier rows as they were.
 */
#include "gasstand/packet_list.h"

#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "gasstand/meter_table.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasstand {

const std::array<const char*, kPacketListColumns> kPacketListTitles = {
    "№пп",  "Сер. номер", "Время,c / Тик", "№ импульса", "Объём,л", "Темп.,°C", "от-до", "d№",
    "dt,c", "dV,л",       "Эталон,л",      "Ошиб,л",     "*Погр,%", "ПМ,%",     "Погр,%"};
const std::array<int, kPacketListColumns> kPacketListTitleWidths = {48, 86, 120, 90, 80, 75, 50, 40,
                                                                    50, 60, 70,  60, 70, 50, 90};

namespace {

// From m3/h to litres per second.
constexpr double kPacketListLitresPerM3h = 0.2777777777777778;
// The impulse time stamp wraps every 1024 s.
constexpr double kPacketListStampPeriod = 1024.0;

uint16_t PacketListU16(std::span<const uint8_t> p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }

std::string PacketListSeparator(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

}  // namespace

std::string PacketListNumber(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  return PacketListSeparator(foundation::FormatFixedPoint(value, 3));
}

bool PacketList::AddPacket(std::span<const uint8_t> packet) {
  if (packet.size() < kPacketHeadSize || packet[1] != 'g') return false;
  const int r = static_cast<int>(rows_.size());
  PacketListRow& row = rows_.emplace_back();
  const uint16_t number = PacketListU16(packet, 18);
  const double time = radio::GasImpulseTime(packet);
  const double volume = radio::GasVolumeLitres(packet);
  char tick[16];
  std::snprintf(tick, sizeof tick, "%04X", static_cast<unsigned>(PacketListU16(packet, 16)));
  row[0] = std::to_string(r + 1);
  row[1] = radio::BlockIdToText(radio::BlockIdAt(packet, 2));
  row[2] = PacketListNumber(time) + " / x" + tick;
  row[3] = std::to_string(static_cast<int16_t>(number));
  row[4] = PacketListNumber(volume);
  row[5] = radio::GasTemperatureText(packet);
  if (!has_reference_) {
    has_reference_ = true;
    reference_number_ = number;
    reference_time_ = time;
    reference_volume_ = volume;
    reference_row_ = r;
    return true;
  }
  // The 16-bit difference survives the wrap of the impulse number: reference 65534 and number 1
  // give 3.
  const auto d = static_cast<int16_t>(static_cast<uint16_t>(number - reference_number_));
  // A repeated impulse number keeps its row with columns 6 to 14 empty, and the reference stays
  // where it is.
  if (d == 0) return true;
  double dt = time - reference_time_;
  // From a stamp of 1020 s to one of 4 s the difference is -1016; adding the period gives 8 s.
  if (dt < 0) dt += kPacketListStampPeriod;
  const double dv = volume - reference_volume_;
  // Q = 3.6 over 10 s with K = 1 is 10 litres. A dv of 10.2 then gives raw = 2 %, and E = -0.5
  // makes the last column 1.5.
  const double vref = Q * dt * kPacketListLitresPerM3h * K;
  // With Q or dt at 0 the division has no finite result; PacketListNumber shows that as INF, -INF
  // or NAN.
  const double raw = (dv - vref) * 100.0 / vref;
  row[6] = std::to_string(reference_row_ + 1) + "-" + std::to_string(r + 1);
  row[7] = std::to_string(d);
  row[8] = PacketListNumber(dt);
  row[9] = PacketListNumber(dv);
  row[10] = PacketListNumber(vref);
  row[11] = PacketListNumber(dv - vref);
  row[12] = PacketListNumber(raw);
  row[13] = PacketListNumber(E);
  row[14] = PacketListNumber(raw + E);
  flow_text_ = "Образц. расход: " + PacketListSeparator(foundation::FormatFixedPoint(Q, 4)) + " м3/ч";
  // All four values move together, so that number, time, volume and the row named in column 6
  // describe the same packet.
  if (incremental) {
    reference_number_ = number;
    reference_time_ = time;
    reference_volume_ = volume;
    reference_row_ = r;
  }
  return true;
}

}  // namespace gasstand
