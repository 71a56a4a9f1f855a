/*
 * Holds the meters on the places of two ramps and the packets that run meters collect in the three
 * flow phases. RUN_METER stores packet heads per phase and yields volume and time between two of
 * them; StandPlaces assigns, shifts and clears places, filling a new one from the table of heard
 * meters. A place's last packet also drives the opening of its valve: EnsureMeterValveOpen reads
 * the flags, queues the command and keeps two time stamps, and the ramp_changed hook learns
 * whether a command is still pending. Corrections, readings and block identifiers are
 * range-checked before they are queued or stored.
 */
#include "gasstand/ramp_places.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "gasstand/shown_number.h"
#include "platform/ticks.h"
#include "radio/meter_packets.h"

namespace gasstand {

namespace {

// Makes a head of fixed size from a packet of any length, with zeros behind a shorter one, so the
// readers can index it without asking for the length.
PacketHead Head(std::span<const uint8_t> packet) {
  PacketHead head{};
  std::memcpy(head.data(), packet.data(), std::min(packet.size(), head.size()));
  return head;
}

// The pointer leads into the vector, so it holds only until the list is added to or cleared.
const PacketHead* At(const std::vector<PacketHead>& list, int n) {
  if (n < 0 || n >= static_cast<int>(list.size())) return nullptr;
  return &list[static_cast<size_t>(n)];
}

// Volume and time between two packets of a phase.
void Between(const PacketHead& first, const PacketHead& last, double& litres, double& seconds) {
  litres = radio::GasVolumeLitres(last) - radio::GasVolumeLitres(first);
  seconds = radio::GasImpulseTimeDiff(last, first);
}

// One packet spans no time, so fewer than two give false with both results set to 0.
bool FirstToLast(uint32_t serial, const std::vector<PacketHead>& list, double& litres, double& seconds) {
  litres = seconds = 0;
  if (serial == 0 || list.size() < 2) return false;
  Between(list.front(), list.back(), litres, seconds);
  return true;
}

// The readings a meter's 32-bit litre counter holds, in m3.
constexpr double kLargestReadingM3 = 4294967.0;

}  // namespace

void RUN_METER::ClearPackets() {
  QmaxPackets.clear();
  Q02maxPackets.clear();
  QminPackets.clear();
}

// Returns the run place to its empty state, except that SwitchedOff keeps its value across the
// reset.
void RUN_METER::Reset() {
  const uint8_t off = SwitchedOff;
  ClearPackets();
  Serial = 0;
  Info = TTDVE{};
  Level = 0;
  FailureMark = 0;
  ClearLastPacket();
  WritePending = 0;
  QmaxValid = Q02maxValid = QminValid = 0;
  QmaxError = QmaxNewCorrection = Q02maxError = Q02maxNewCorrection = QminError = QminNewCorrection = 0;
  SwitchedOff = off;
}

// PacketOfRun is set together with the bytes and dropped by ClearLastPacket, so it tells whether
// LastPacket was taken through here. The head must not point into LastPacket itself, which is
// zeroed before the copy.
void RUN_METER::TakeRunPacket(std::span<const uint8_t> head) {
  const size_t n = std::min(head.size(), sizeof LastPacket);
  std::memset(LastPacket, 0, sizeof LastPacket);
  std::memcpy(LastPacket, head.data(), n);
  PacketOfRun = true;
}

void RUN_METER::ClearLastPacket() {
  std::memset(LastPacket, 0, sizeof LastPacket);
  PacketOfRun = false;
}

void RUN_METER::AddQmaxPacket(std::span<const uint8_t> packet, const DebugLines& debug) {
  const PacketHead head = Head(packet);
  // Only the first packet has to be valid, since it is the start of the measured span; later ones
  // are stored unchecked.
  if (QmaxPackets.empty() && !radio::IsGasImpulseDataValid(head)) return;
  QmaxPackets.push_back(head);
  // All neighbouring pairs are gone through at every new packet, so a pair that is off is reported
  // again each time. This only reports: no packet is dropped and no time is changed.
  for (size_t k = 0; k + 1 < QmaxPackets.size(); ++k) {
    const double dt = radio::GasImpulseTimeDiff(QmaxPackets[k + 1], QmaxPackets[k]);
    // Packets missed in between count as whole periods: 32.4 s is 2 periods with a deviation of
    // 0.4 and passes, 33.5 s deviates by 1.5 and is reported.
    const double periods = std::nearbyint(dt / 16.0);
    const double deviation = dt - 16.0 * periods;
    if (deviation >= -1.0 && deviation <= 1.0) continue;
    if (!debug) continue;
    debug(FormatGasMeterSerial(Serial) + ":Отклонение от периода между пакетами " + std::to_string(k) + " и " +
          std::to_string(k + 1) + ":" + ShownNumber(deviation, 3) + "  Слишком много !!!");
    debug("   ВНИМАНИЕ! Коррекция времени не выполняется!");
  }
}

// Unlike at Qmax, each packet has to be valid to be stored, so either end of the list can serve
// for the volume and time.
void RUN_METER::Add02QmaxPacket(std::span<const uint8_t> packet, const DebugLines& debug) {
  const PacketHead head = Head(packet);
  if (radio::IsGasImpulseDataValid(head)) {
    Q02maxPackets.push_back(head);
    return;
  }
  if (debug) {
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, "%04X", static_cast<unsigned>(head[16] | head[17] << 8));
    debug(FormatGasMeterSerial(Serial) + ": 0.2 QMax отброшен пакет с ImpulseTime=0x" + stamp);
  }
}

void RUN_METER::AddQminPacket(std::span<const uint8_t> packet) {
  const PacketHead head = Head(packet);
  if (radio::IsGasImpulseDataValid(head)) QminPackets.push_back(head);
}

const PacketHead* RUN_METER::GetQmaxPacket(int n) const { return At(QmaxPackets, n); }
const PacketHead* RUN_METER::Get02QmaxPacket(int n) const { return At(Q02maxPackets, n); }
const PacketHead* RUN_METER::GetQminPacket(int n) const { return At(QminPackets, n); }

bool RUN_METER::QmaxVolumeAndTime(double& litres, double& seconds) const {
  return FirstToLast(Serial, QmaxPackets, litres, seconds);
}
bool RUN_METER::Q02maxVolumeAndTime(double& litres, double& seconds) const {
  return FirstToLast(Serial, Q02maxPackets, litres, seconds);
}
bool RUN_METER::QminVolumeAndTimeLast(double& litres, double& seconds) const {
  return FirstToLast(Serial, QminPackets, litres, seconds);
}

// Measures from the first packet to the latest one with the same lowest bit in its phase byte.
// With bits 0, 1, 0, 1 the span ends at index 2, whereas QminVolumeAndTimeLast would end it at
// index 3.
bool RUN_METER::QminVolumeAndTime(double& litres, double& seconds) const {
  litres = seconds = 0;
  if (Serial == 0 || QminPackets.size() < 2) return false;
  const uint8_t phase = QminPackets.front()[kPacketPhaseByte] & 1;
  // The size test above keeps size() - 1 at 1 or more; the unsigned index would wrap on an empty
  // list.
  for (size_t i = QminPackets.size() - 1; i >= 1; --i) {
    if ((QminPackets[i][kPacketPhaseByte] & 1) == phase) {
      Between(QminPackets.front(), QminPackets[i], litres, seconds);
      return true;
    }
  }
  return false;
}

std::optional<uint8_t> CorrectionByte(double percent, int scale) {
  if (!std::isfinite(percent) || scale <= 0) return std::nullopt;
  // The meter's unit as radio::GasCalibrationPercent reads it back, so a
  // correction shown and written unchanged keeps its byte.
  const double k = radio::GasCorrectionUnits(scale);
  // Rounded to the nearest unit, not cut as in PressureCorrectionByte: with k = 1536, 5 % gives
  // 76.8 and is stored as 77.
  const double code = std::nearbyint(percent * 0.01 * k);
  if (code < -128 || code > 127) return std::nullopt;
  return static_cast<uint8_t>(static_cast<int>(code) & 0xFF);
}

// The length is tested before the type byte is read, so an empty or one-byte packet gets the plain
// scale.
int CorrectionScale(std::span<const uint8_t> packet) {
  return packet.size() > 1 && packet[1] == 'g' ? radio::GasCalibrationScale(packet) : kPlainCorrectionScale;
}

std::array<std::string, 7> PlaceRowTexts(const RAMP_PLACE& place) {
  std::array<std::string, 7> row;
  if (place.Serial != 0) row[1] = FormatGasMeterSerial(place.Serial);
  const std::span<const uint8_t> packet(place.LastPacket, kPacketHeadSize);
  if (packet[1] == 'g') {
    row[2] = radio::GasTemperatureText(packet);
    row[3] = radio::GasVolumeText(packet);
    // The packet holds the corrections as Qmin, 0.2 Qmax, Qmax; the row shows them in reverse,
    // hence the indices 2, 1, 0. Column 0 is left empty here.
    row[4] = ShownNumber(radio::GasCalibrationPercent(packet, 2), 2);
    row[5] = ShownNumber(radio::GasCalibrationPercent(packet, 1), 2);
    row[6] = ShownNumber(radio::GasCalibrationPercent(packet, 0), 2);
  }
  return row;
}

namespace {
constexpr const char* kBlockIdKey = "EnterBlockId";
constexpr int kBlockIdDefault = 0xA0001;
}  // namespace

// The default 0xA0001 is year 10, number 1.
uint32_t StoredBlockId(const TFastIniFile& ini, const std::string& section) {
  // A block's identifier: year and number in 24 bits; a damaged or larger
  // one keeps the default, never cut to 24 bits.
  return static_cast<uint32_t>(foundation::ReadStoredNumber(ini, section, kBlockIdKey, kBlockIdDefault, 0, 0xFFFFFF));
}

EnteredBlockId TakeBlockId(TFastIniFile& ini, const std::string& section, const std::string& year_text,
                           const std::string& number_text) {
  EnteredBlockId taken;
  const std::optional<int64_t> year = foundation::ReadFieldInteger(year_text, 0, 99);
  if (!year) {
    taken.refusal = foundation::FieldRangeMessage(year_text, 0, 99);
    return taken;
  }
  const std::optional<int64_t> number = foundation::ReadFieldInteger(number_text, 0, 65535);
  if (!number) {
    taken.refusal = foundation::FieldRangeMessage(number_text, 0, 65535);
    return taken;
  }
  // Year 23 and number 100 give 0x170064. The largest entry, 99 and 65535, is 0x63FFFF and stays
  // within the 24 bits StoredBlockId accepts. Nothing is written to the ini file until both texts
  // have passed.
  taken.serial = static_cast<uint32_t>(*year) << 16 | static_cast<uint32_t>(*number);
  ini.WriteInteger(section, kBlockIdKey, static_cast<int>(taken.serial));
  return taken;
}

StandPlaces::StandPlaces(const METER_TABLE& table, Hooks hooks) : table_(table), hooks_(std::move(hooks)) {}

uint32_t StandPlaces::Now() const { return hooks_.now ? hooks_.now() : sys::GetTickCount(); }

// Ramp 2 has the indices 8..15, every other ramp number falls on 0..7. The row n is not checked
// here, so callers keep it within 0..7.
RAMP_PLACE& StandPlaces::Place(int ramp, int n) { return places_[static_cast<size_t>((ramp == 2 ? 8 : 0) + n)]; }
const RAMP_PLACE& StandPlaces::Place(int ramp, int n) const {
  return places_[static_cast<size_t>((ramp == 2 ? 8 : 0) + n)];
}

// Compares with the low 24 bits of the serial asked for. A serial of 0 finds the first free place,
// which FirstFreePlace makes use of through the exact search.
int StandPlaces::FindPlace(int ramp, uint32_t serial) const {
  for (int n = 0; n < 8; ++n)
    if (Place(ramp, n).Serial == (serial & 0xFFFFFF)) return n;
  return -1;
}

int StandPlaces::FindPlaceExact(int ramp, uint32_t serial) const {
  for (int n = 0; n < 8; ++n)
    if (Place(ramp, n).Serial == serial) return n;
  return -1;
}

int StandPlaces::FirstFreePlace(int ramp) const { return FindPlaceExact(ramp, 0); }

int StandPlaces::FindRunMeter(uint32_t serial) const {
  for (int n = 0; n < 8; ++n)
    if (runs_[static_cast<size_t>(n)].Serial == (serial & 0xFFFFFF)) return n;
  return -1;
}

void StandPlaces::Changed(int ramp) {
  if (hooks_.ramp_changed) hooks_.ramp_changed(ramp, NoValveCommandPending(ramp));
}

// Fills a free place only. It does not look whether the serial already stands elsewhere on the
// ramp; InsertIntoRamp removes it first for that reason. A meter not in the heard table gets its
// place with the serial alone, and no valve command is queued for it.
bool StandPlaces::AssignPlace(int ramp, uint32_t serial, int n) {
  if (!Editable(ramp) || serial == 0 || n < 0 || n > 7) return false;
  RAMP_PLACE& place = Place(ramp, n);
  if (place.Serial != 0) return false;
  place.Serial = serial;
  const int found = FindMeterRecord(table_, serial);
  if (found >= 0) {
    const METER_RECORD& record = table_.Records[found];
    std::memcpy(place.LastPacket, record.LastPacket, sizeof place.LastPacket);
    place.Info = record.Info;
    // Done before Changed, so that the hook already sees a command queued here as pending.
    if (open_valves_) EnsureMeterValveOpen((ramp == 2 ? 8 : 0) + n);
  }
  if (hooks_.show_place) hooks_.show_place(ramp, n);
  Changed(ramp);
  return true;
}

void StandPlaces::ClearPlace(int ramp, int n) {
  if (n < 0 || n > 7) return;
  // The reset also drops the valve time stamps, so a command pending for the meter that leaves no
  // longer counts for the ramp.
  Place(ramp, n) = RAMP_PLACE{};
  if (hooks_.show_place) hooks_.show_place(ramp, n);
}

void StandPlaces::RemoveFromRamp(int ramp, uint32_t serial) {
  // Free places hold serial 0 and would otherwise match.
  if ((serial & 0xFFFFFF) == 0) return;
  for (int n = 0; n < 8; ++n)
    if (Place(ramp, n).Serial == (serial & 0xFFFFFF)) ClearPlace(ramp, n);
}

void StandPlaces::InsertIntoRamp(int ramp, uint32_t serial, int n) {
  serial &= 0xFFFFFF;
  if (serial == 0 || n < 0 || n > 7) return;
  // A ramp that cannot change now would lose the meters moved off their
  // places without getting them back: nothing moves.
  if (!Editable(ramp)) return;
  RemoveFromRamp(ramp, serial);
  if (Place(ramp, n).Serial != 0) {
    // With A, B, C on rows 0..2 and D inserted at 1, C goes to 3 and B to 2 before D takes row 1.
    // Running from the end down reads each serial before its place is cleared; a meter on row 7
    // leaves the ramp.
    for (int i = 7; i > n; --i) {
      const uint32_t above = Place(ramp, i - 1).Serial;
      ClearPlace(ramp, i);
      // The moved meter is assigned anew: its packet and info come from the heard table, and its
      // valve time stamps start over.
      if (above != 0) AssignPlace(ramp, above, i);
    }
  }
  // Row n still holds the serial that was moved down, and AssignPlace refuses an occupied place.
  Place(ramp, n) = RAMP_PLACE{};
  AssignPlace(ramp, serial, n);
}

bool StandPlaces::NoValveCommandPending(int ramp) const {
  for (int n = 0; n < 8; ++n)
    if (Place(ramp, n).ValveCommandTime != 0) return false;
  return true;
}

// One step of opening a valve, taken from the flags of the last packet. Valve open: nothing pends
// any more. Supply not allowed: the command is queued, or a pending one is waited for. Supply
// allowed but valve not yet open: a second wait runs. There is no timer in it, so the waits are
// judged only when it is called.
void StandPlaces::EnsureMeterValveOpen(int place_index) {
  if (place_index < 0 || place_index >= static_cast<int>(places_.size())) return;
  RAMP_PLACE& place = places_[static_cast<size_t>(place_index)];
  if (place.Serial == 0) return;
  const uint8_t flags = place.LastPacket[kPacketFlagsByte];
  const uint32_t now = Now();
  if (flags & kValveOpenFlag) {
    place.ValveCommandTime = place.SupplyAllowedTime = 0;
    return;
  }
  if (!(flags & kSupplyAllowedFlag)) {
    if (place.ValveCommandTime != 0) {
      // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is
      // 10 ms. After the time-out the stamps are cleared, and the next call queues the command
      // again.
      if (static_cast<uint32_t>(now - place.ValveCommandTime) > kValveCommandMs)
        place.ValveCommandTime = place.SupplyAllowedTime = 0;
      return;
    }
    // With the radio block window closed nothing is sent, so nothing pends.
    if (commands_ && commands_->Open()) {
      commands_->QueueGasValve(place.Info, place.Serial, false);
      // A tick of 0 would read as "no command": the next one stands in.
      place.ValveCommandTime = now != 0 ? now : 1;
      place.SupplyAllowedTime = 0;
    }
    return;
  }
  // Without a pending command there is no opening to time, so a supply allowed by other means
  // starts no wait.
  if (place.ValveCommandTime == 0) return;
  if (place.SupplyAllowedTime == 0) {
    place.SupplyAllowedTime = now != 0 ? now : 1;
  } else if (static_cast<uint32_t>(now - place.SupplyAllowedTime) > kValveOpeningMs) {
    place.ValveCommandTime = place.SupplyAllowedTime = 0;
  }
}

void StandPlaces::PlacePacket(int ramp, int n) {
  if (!open_valves_ || n < 0 || n > 7) return;
  const bool before = NoValveCommandPending(ramp);
  EnsureMeterValveOpen((ramp == 2 ? 8 : 0) + n);
  // The hook is called only when the state of the whole ramp flips: with two meters pending, the
  // first to open changes nothing yet. The place's LastPacket has to be renewed before this method
  // runs, since the flags are read from it.
  if (NoValveCommandPending(ramp) != before) Changed(ramp);
}

bool StandPlaces::WriteCorrectionsToMeter(uint32_t serial, const TTDVE& info, double qmin, double q02max,
                                          double qmax, int scale) {
  // The comparisons let NaN through; CorrectionByte refuses it. All three bytes are made before
  // the command is queued, so the meter never gets part of a set from here.
  if (serial == 0 || qmin < -50 || q02max < -50 || qmax < -50) return false;
  const std::optional<uint8_t> a = CorrectionByte(qmin, scale), b = CorrectionByte(q02max, scale),
                               c = CorrectionByte(qmax, scale);
  // A correction the meter's byte cannot carry is refused whole: its low
  // bits would be another correction.
  if (!a || !b || !c) return false;
  if (commands_) commands_->QueueCounterCorrection(info, serial, *a, *b, *c);
  return true;
}

// Gives the refusal's text, or nothing when the reading was accepted. The text is checked even for
// serial 0, for which no command is queued.
std::optional<std::string> StandPlaces::WriteMeterReading(uint32_t serial, const TTDVE& info,
                                                          const std::string& typed) {
  // The limit is the whole cubic metres below 2^32 - 1 litres. The meter is given litres: 12.345
  // m3 goes out as 12345.
  const std::optional<double> m3 = foundation::ReadFieldDecimal(typed, 0.0, kLargestReadingM3);
  if (!m3) return foundation::FieldRangeMessage(typed, 0.0, kLargestReadingM3, 3);
  if (serial != 0 && commands_) commands_->QueueIrbasValueWrite(info, serial, *m3 * 1000.0);
  return std::nullopt;
}

}  // namespace gasstand
