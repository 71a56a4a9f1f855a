/*
 * Runs a gas meter verification at three flow points and turns the meters' 'g' packets into
 * volumes, errors and correction codes. Start, Stop and Tick move one shared state number: 0 is
 * idle, and otherwise 1 + 3 * flow + stage, where the stage is waiting for start readings,
 * running, or waiting for final readings. HandlePacket files a packet by that state into the row's
 * heads and text cells, and Tick reads those cells to decide when a stage is complete. Qmin has a
 * path of its own that refines the volume by impulse timing. Corrections are then computed, typed
 * or loaded per row, and queued for the meter.
 */
#include "gasverify/verify_bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/fast_ini_file.h"
#include "gasstand/meter_table.h"
#include "gasverify/test_export.h"
#include "gasverify/verify_results.h"
#include "platform/safe_file.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "radio/block_id.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify {

namespace {

// Narrows to float before formatting, so a value keeps about seven significant digits however
// large it is.
std::string Fixed2(double v) { return FormatFloat2(static_cast<float>(v)); }
std::string Int(long v) { return std::to_string(v); }
// A cell's number (the program's own "0.00" texts, or empty: 0).
double ResultCellNumber(const std::string& text) {
  const auto v = foundation::ReadFieldDecimal(text, -1e12, 1e12);
  return v ? *v : 0.0;
}

}  // namespace

// Copies at most the head's size and leaves zeros where the packet is shorter, so the fixed byte
// offsets used below can be read without a length check.
PacketHead HeadOf(std::span<const uint8_t> packet) {
  PacketHead h{};
  for (size_t i = 0; i < h.size() && i < packet.size(); ++i) h[i] = packet[i];
  return h;
}

// Low byte first: bytes 5 and 1 give 5 + 256 = 261. The counter has 16 bits, so differences are
// cast back to uint16_t to survive its rollover.
uint16_t ImpulseCounter(const PacketHead& h) { return static_cast<uint16_t>(h[18] | (h[19] << 8)); }
// Time mark in sixty-fourths of a second; 16 bits of it turn over after 65536 / 64 = 1024 seconds.
uint16_t ImpulseTicks(const PacketHead& h) { return static_cast<uint16_t>(h[16] | (h[17] << 8)); }

// Seconds between two impulse marks, with whole 1024-second turns added back, because the marks
// alone cannot show them. With one turn counted, 1024 is added only if the latest mark is not
// below the first. With two turns, one 1024 is added in either case and another if the latest mark
// is not below the first.
double QminImpulseSpan(const PacketHead& first, const PacketHead& latest, int wraps) {
  double span = radio::GasImpulseTimeDiff(latest, first);
  const bool later = ImpulseTicks(latest) >= ImpulseTicks(first);
  if (wraps == 1 && later) span += 1024;
  if (wraps == 2) {
    span += 1024;
    if (later) span += 1024;
  }
  return span;
}

std::optional<double> VolumeError(double counted, double reference, float place_error, FlowPoint flow) {
  if (!(reference > 0) || !(counted > 0)) return std::nullopt;
  const double e = (counted - reference) * 100.0 / reference;
  return flow == kQmin ? e - place_error : e + place_error;
}

// Refines the Qmin volume by the part of an impulse that the test's edges cut off. Example:
// counters 100 before, 101 first and 111 latest, a span of 100 s and 1 litre between them give tau
// 10 s and 0.1 litre per impulse. In a 115 s test 15 s are uncovered, one impulse period of which
// is already counted, so 0.05 litre is added. The log collects the steps as caption and value
// pairs, also when the method leaves early with refined unset.
QminResult ComputeQminResult(const QminInput& in) {
  QminResult r;
  auto line = [&r](const char* caption, std::string value) { r.log.emplace_back(caption, std::move(value)); };
  line("Полное время теста в секундах: ", Fixed2(in.test_seconds));
  const int cb = ImpulseCounter(in.before), cl = ImpulseCounter(in.latest);
  // The cast keeps the count right over a rollover: 65530 before and 3 at the end give 9.
  r.total_impulses = static_cast<uint16_t>(cl - cb);
  line("ImpulseCnt до: ", Int(cb));
  line("ImpulseCnt последний: ", Int(cl));
  line("Посчитано импульсов всего: ", Int(r.total_impulses));
  // Without an impulse, or without a packet that showed the first one, there is no period to
  // measure; this also keeps the divisions below from being reached.
  if (r.total_impulses == 0 || IsEmptyHead(in.first)) return r;
  const int cf = ImpulseCounter(in.first);
  r.between = static_cast<uint16_t>(cl - cf);
  r.span = QminImpulseSpan(in.first, in.latest, in.wraps);
  line("ImpulseCnt первый: ", Int(cf));
  line("Количество импульсов между первым и последним пакетом: ", Int(r.between));
  line("Количество переполнений 1024 сек:", Int(in.wraps));
  line("Время между первым и последним импульсом: ", Fixed2(r.span));
  // One impulse only (the first-impulse packet is also the last): the
  // impulse timing gives nothing to refine by; the row keeps no result.
  if (r.between == 0) return r;
  r.refined = true;
  const double vf = radio::GasVolumeLitres(in.first), vl = radio::GasVolumeLitres(in.latest);
  const double vb = radio::GasVolumeLitres(in.before);
  r.tau = r.span / r.between;
  line("Cреднее времени импульса: ", Fixed2(r.tau));
  r.litres_per_impulse = (vl - vf) / r.between;
  line("Вес импульса: ", Fixed2(r.litres_per_impulse));
  // One impulse more in total than between the packets means the first packet followed the very
  // first impulse, so the measured span is the impulse time itself. Otherwise impulses passed
  // before the first packet, and the time is rebuilt as (total - 1) periods: 13 impulses at 10 s
  // give 120 s.
  if (r.between + 1 == r.total_impulses) {
    r.impulse_time = r.span;
    line("Есть первый импульс. Время imptime: ", Fixed2(r.impulse_time));
  } else {
    r.impulse_time = (r.total_impulses - 1) * r.tau;
    line("Нет первого импульса. Время imptime: ", Fixed2(r.impulse_time));
  }
  r.uncovered = in.test_seconds - r.impulse_time;
  line("Недосчитано секунд: ", Fixed2(r.uncovered));
  // Equal to (uncovered / tau - 1) impulses, so the result is negative when less than one period
  // is uncovered: 5 s at tau 10 s takes half an impulse away. A tau of zero adds nothing and
  // avoids the division.
  r.added = r.tau > 0 ? -((r.tau - r.uncovered) / r.tau) * r.litres_per_impulse : 0.0;
  line("Добавка в литрах: ", Fixed2(r.added));
  line("Посчитано счетчиком: ", Fixed2(vl));
  r.refined_litres = vl + r.added;
  line("Скорректированное знчение в литрах: ", Fixed2(r.refined_litres));
  line("Показания до теста: ", Fixed2(vb));
  r.counted = r.refined_litres - vb;
  line("Скорректированное значение посчитанного объема: ", Fixed2(r.counted));
  if (in.reference > 0) {
    r.error = (r.counted - in.reference) * 100.0 / in.reference - in.place_error;
    line("Ошибка: ", Fixed2(*r.error));
  }
  return r;
}

// Units per 100 percent of correction, used both to show codes and to make them. A pole count of
// zero or less is taken as two, so callers can divide by the result for a row whose count is not
// known.
float CalibrationScale(int poles) {
  if (poles <= 0) poles = 2;
  return static_cast<float>(radio::GasCorrectionUnits(poles));
}

// Truncates toward zero, so at a scale of 1000 a correction of 1.59 percent makes 15.9 and then
// code 15. The range is tested before the cast because converting an unrepresentable double to
// int8_t is undefined; NaN passes both comparisons and needs the isfinite test.
std::optional<int8_t> CorrectionCode(double percent, int poles) {
  const double code = std::trunc(percent * 0.01 * CalibrationScale(poles));
  if (!std::isfinite(code) || code < -128 || code > 127) return std::nullopt;
  return static_cast<int8_t>(code);
}

// Each code is followed by its bitwise complement, in the order Qmin, middle, Qmax: 5 becomes 05
// FA and -1 becomes FF 00.
std::array<uint8_t, 6> CorrectionEprom(int8_t qmin, int8_t mid, int8_t qmax) {
  const auto b = [](int8_t c) { return static_cast<uint8_t>(c); };
  return {b(qmin), static_cast<uint8_t>(~b(qmin)), b(mid), static_cast<uint8_t>(~b(mid)), b(qmax),
          static_cast<uint8_t>(~b(qmax))};
}

// Reads a two-digit year field, a dash and a number that must fit 16 bits, so "24-00123" gives
// year 24 and number 123. The length is tested first so that text[2] and the part after the dash
// exist.
std::optional<uint32_t> SerialFromText(const std::string& text) {
  if (text.size() < 4 || text[2] != '-') return std::nullopt;
  const auto year = foundation::ReadFieldInteger(text.substr(0, 2), 0, 99, false);
  const auto number = foundation::ReadFieldInteger(text.substr(3), 0, 65535, false);
  if (!year || !number) return std::nullopt;
  return BLOCK_ID{static_cast<uint16_t>(*number), static_cast<uint8_t>(*year)}.Value();
}

namespace {
// The correction codes of a 'g' packet head by flow point (bytes 23, 22, 21).
std::array<int8_t, 3> ShownCodes(const PacketHead& head) {
  // Byte order is reversed against the flow index: index 0 is Qmax from byte 23, index 2 is Qmin
  // from byte 21.
  return {static_cast<int8_t>(head[23]), static_cast<int8_t>(head[22]), static_cast<int8_t>(head[21])};
}
}  // namespace

// Fills in the missing hooks once, since calling an empty std::function throws and the methods
// below call these three without a test. Without a clock hook the time stays at 0.
VerifyBench::VerifyBench(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return 0.0; };
  if (!hooks_.play) hooks_.play = [](const std::string&) {};
  if (!hooks_.time_text) hooks_.time_text = [](double s) { return Fixed2(s); };
}

// Litres the reference passed at this flow: the row's own entry in individual mode, otherwise one
// value for the whole bench. Rows count from 1, and a row outside the bench gives 0, which the
// error calculations take as no reference.
double VerifyBench::ReferenceVolume(FlowPoint flow, int row) const {
  if (row < 1 || row > kBenchPlaces) return 0;
  return individual_ ? rows_[row].reference_edit[flow] : reference_[flow];
}

// Place errors apply only to the shared reference; in individual mode, or with no table set, the
// error is 0.
float VerifyBench::PlaceError(FlowPoint flow, int row) const {
  return (places_ && !individual_) ? places_->At(flow, row) : 0.0f;
}

// Puts a meter on a free place and refuses an occupied one, a bad row number or serial 0, which
// marks a free place. Without a 'g' packet the meter is still accepted, but its route, readings
// and codes wait for HandlePacket.
bool VerifyBench::PutMeter(int row, uint32_t serial, std::span<const uint8_t> packet, const TTDVE& route) {
  if (row < 1 || row > kBenchPlaces || rows_[row].serial != 0 || serial == 0) return false;
  BenchRow& r = rows_[row];
  r.serial = serial;
  r.serial_text = gasstand::FormatGasMeterSerial(serial);
  if (packet.size() > 1 && packet[1] == 'g') {
    r.route = route;
    r.temperature = radio::GasTemperatureText(packet);
    r.volume = radio::GasVolumeText(packet);
    for (int i = 0; i < 3; ++i) r.shown_corrections[i] = Fixed2(radio::GasCalibrationPercent(packet, 2 - i));
    r.shown_codes = ShownCodes(HeadOf(packet));
  }
  return true;
}

// Returns the first row with the serial, or 0 for none. Serial 0 is excluded because free places
// hold it and would match.
int VerifyBench::FindMeterRow(uint32_t serial) const {
  for (int row = 1; row <= kBenchPlaces; ++row)
    if (rows_[row].serial == serial && serial != 0) return row;
  return 0;
}

void VerifyBench::ClearRow(int row) {
  if (row < 1 || row > kBenchPlaces) return;
  BenchRow& r = rows_[row];
  r.serial = 0;
  r.serial_text.clear();
  r.temperature.clear();
  r.volume.clear();
  for (auto& s : r.shown_corrections) s.clear();
  r.shown_codes.reset();
  for (auto& grid : r.result)
    for (int c = 1; c <= 3; ++c) grid[c].clear();
  // The corrections belong to the meter that leaves; kept, they could be written into the next one
  // put here.
  ClearCorrections(row);
}

// Tells whether the meters present have finished, or else whether they have a start volume in
// result cell 1. Free places are skipped, so a bench with no meters answers true; Start refuses
// such a bench for that reason among others.
bool VerifyBench::AllRowsHave(FlowPoint flow, bool finished) const {
  for (int row = 1; row <= kBenchPlaces; ++row) {
    if (!HoldsMeter(row)) continue;
    if (finished ? !rows_[row].finished[flow] : rows_[row].result[flow][1].empty()) return false;
  }
  return true;
}

// Clears one flow point on all places and leaves the results of the other flows alone. Result cell
// 1 and the finished flags matter most: old ones would let Tick pass a stage before a new packet
// came.
void VerifyBench::ResetRun(FlowPoint flow) {
  for (int row = 1; row <= kBenchPlaces; ++row) {
    BenchRow& r = rows_[row];
    r.finished[flow] = false;
    for (int c = 1; c <= 4; ++c) r.result[flow][c].clear();
    if (flow == kQmin) {
      r.qmin_before = r.qmin_first = r.qmin_latest = PacketHead{};
      r.packet_rows.clear();
      r.packet_attention = false;
      for (int c = 1; c < 18; ++c) r.qmin_detail[c].clear();
      measured_flow_[kQmin] = 0;
    } else {
      r.start[flow] = r.previous[flow] = r.latest[flow] = PacketHead{};
      for (int c = 1; c < 11; ++c) r.detail[flow][c].clear();
      flow_reference_[flow] = PacketHead{};
      measured_flow_[flow] = 0;
    }
  }
}

// Arms a run but does not start its clock; Tick does that once the start readings are in. Refused
// while another run is active or when no meter is placed. At Qmin, if the option is on, each
// placed meter is also sent a calibration extension.
bool VerifyBench::Start(FlowPoint flow) {
  if (state_ != 0) return false;
  bool any = false;
  for (int row = 1; row <= kBenchPlaces; ++row) any = any || HoldsMeter(row);
  if (!any) return false;
  ResetRun(flow);
  if (flow == kQmin && continue_calibration_ && commands_)
    for (int row = 1; row <= kBenchPlaces; ++row)
      if (HoldsMeter(row)) commands_->QueueCalibrationExtend(rows_[row].route, rows_[row].serial);
  // Stage 0 of the flow: states 1, 4 and 7 for flow indexes 0, 1 and 2.
  state_ = 1 + 3 * flow;
  start_time_ = end_time_ = 0;
  return true;
}

// Accepted only while this same flow is running. The end time is fixed here, while the row still
// waits for one more packet to supply the final reading.
bool VerifyBench::Stop(FlowPoint flow) {
  if (state_ != 2 + 3 * flow) return false;
  end_time_ = hooks_.now();
  state_ = 3 + 3 * flow;
  return true;
}

// Makes the two transitions that depend on packets: start readings complete, and final readings
// complete. The one between them, running to finishing, is made by Stop.
void VerifyBench::Tick() {
  if (state_ == 0) return;
  // Undoes the state formula: state 8 gives flow (8 - 1) / 3 = 2 and stage 7 % 3 = 1, running.
  const FlowPoint flow = static_cast<FlowPoint>((state_ - 1) / 3);
  const int stage = (state_ - 1) % 3;
  if (stage == 0 && AllRowsHave(flow, false)) {
    state_ += 1;
    hooks_.play("Run.wav");
    // The run is timed from here, so the wait for start packets does not count in the test
    // seconds.
    start_time_ = hooks_.now();
  } else if (stage == 2 && AllRowsHave(flow, true)) {
    state_ = 0;
    hooks_.play("End.wav");
  }
}

// Takes one 'g' packet for a placed meter and ignores others. The route, the readings and the
// codes are refreshed even when idle; after that the state decides whether the packet is a start,
// running or final reading.
void VerifyBench::HandlePacket(int row, std::span<const uint8_t> packet, const TTDVE& route) {
  if (!HoldsMeter(row) || packet.size() < 2 || packet[1] != 'g') return;
  BenchRow& r = rows_[row];
  const PacketHead head = HeadOf(packet);
  r.route = route;
  r.temperature = radio::GasTemperatureText(head);
  r.volume = radio::GasVolumeText(head);
  // Taken before the codes are turned into percent, because the same code means a different
  // percentage at another scale. The correction limits of the row use it later.
  poles_[row] = radio::GasCalibrationScale(head);
  const float k = CalibrationScale(poles_[row]);
  for (int i = 0; i < 3; ++i) r.shown_corrections[i] = Fixed2(static_cast<int8_t>(head[23 - i]) * 100.0 / k);
  r.shown_codes = ShownCodes(head);
  if (state_ == 0) return;
  const FlowPoint flow = static_cast<FlowPoint>((state_ - 1) / 3);
  const int stage = (state_ - 1) % 3;
  if (flow != kQmin) {
    auto& detail = r.detail[flow];
    if (stage == 0) {
      // Repeats while the other rows are still waiting, so the start reading is the last packet
      // before the run begins. Filling result cell 1 is the sign Tick waits for.
      r.start[flow] = head;
      r.result[flow][1] = r.volume;
      detail[1] = r.shown_corrections[flow];
      detail[2] = r.volume;
      detail[3] = r.temperature;
    } else if (!IsGasHead(r.start[flow])) {
      // Placed after the start: no start volume, nothing to count.
      if (stage == 2) r.finished[flow] = true;
    } else if (stage == 1) {
      // The old latest packet must move over before it is replaced; ShowRunRow takes the impulse
      // frequency from this pair.
      r.previous[flow] = r.latest[flow];
      r.latest[flow] = head;
      ShowRunRow(flow, row);
      if (row == 1) {
        // The flow of the meter in row 1 since its first running packet.
        if (!IsGasHead(flow_reference_[flow])) {
          flow_reference_[flow] = head;
        } else {
          // Litres divided by hours gives litres per hour: 2 litres in 120 s is 60. No flow is set
          // until the time difference is positive.
          const double hours = radio::GasImpulseTimeDiff(head, flow_reference_[flow]) / 3600.0;
          if (hours > 0)
            measured_flow_[flow] =
                (radio::GasVolumeLitres(head) - radio::GasVolumeLitres(flow_reference_[flow])) / hours;
        }
      }
    } else {
      // Later final packets repeat this step until the whole bench has finished, so the last of
      // them decides the error.
      r.latest[flow] = head;
      ShowRunRow(flow, row);
      ComputeRunError(flow, row);
      r.finished[flow] = true;
    }
    return;
  }
  if (stage == 0) {
    r.qmin_before = head;
    r.result[kQmin][1] = r.volume;
    r.qmin_detail[1] = r.shown_corrections[2];
    r.qmin_detail[2] = r.volume;
    r.qmin_detail[3] = r.temperature;
    // Set before AddPacketRow, which then sees no counter change and so writes the note without a
    // warning.
    r.previous_counter = ImpulseCounter(head);
    r.previous_ticks = ImpulseTicks(head);
    AddPacketRow(row, head, "До теста");
    return;
  }
  // Qmin takes one final packet only. A second one would append another log block and queue the
  // refined reading for the meter again.
  if (stage == 2 && r.finished[kQmin]) return;
  // A meter placed after the run began has no reading from before the test:
  // nothing can be counted, refined or written into it; at the end it only
  // counts as finished.
  if (!IsGasHead(r.qmin_before)) {
    if (stage == 2) r.finished[kQmin] = true;
    return;
  }
  if (stage == 1 && IsEmptyHead(r.qmin_first)) {
    if (!radio::IsGasImpulseDataValid(head)) return;
    // The counter has not moved, so no impulse has come since the start; the packet is listed and
    // the wait for the first impulse goes on.
    if (ImpulseCounter(head) == ImpulseCounter(r.qmin_before)) {
      AddPacketRow(row, head, "");
      return;
    }
    // The first packet with a moved counter is the base for the span, the period and the turn
    // count.
    r.qmin_first = head;
    r.last_impulse_ticks = ImpulseTicks(head);
    r.wraps = 0;
    r.qmin_detail[4] = r.volume;
    r.qmin_detail[5] = r.temperature;
    r.qmin_latest = head;
    AddPacketRow(row, head, "");
    return;
  }
  r.qmin_latest = head;
  if (!IsEmptyHead(r.qmin_first)) {
    // A mark lower than the previous one means the 1024-second clock turned over: 65000 followed
    // by 200 counts one. A packet without a new impulse repeats the mark and counts nothing.
    if (ImpulseTicks(head) < r.last_impulse_ticks) ++r.wraps;
    r.last_impulse_ticks = ImpulseTicks(head);
  }
  ShowQminRow(row);
  if (stage == 1) {
    if (row == 1 && !IsEmptyHead(r.qmin_first)) {
      // The flow of the meter in row 1 since its first impulse.
      const double hours = QminImpulseSpan(r.qmin_first, r.qmin_latest, r.wraps) / 3600.0;
      if (hours > 0)
        measured_flow_[kQmin] = (radio::GasVolumeLitres(r.qmin_latest) - radio::GasVolumeLitres(r.qmin_first)) / hours;
    }
    AddPacketRow(row, head, "");
    return;
  }
  // The end of the test: the packet is listed, the result is computed, and the finished flag then
  // lets Tick close the run.
  AddPacketRow(row, head, "Тест завершен");
  ComputeQmin(row);
  r.finished[kQmin] = true;
  if (r.packet_rows.size() < kMaxPacketRows) r.packet_rows.push_back({{"", "", "", "", "", "", "Cч. 1024 сек = " + Int(r.wraps)}});
}

// Fills the live cells of a Qmax or middle-flow run from the start, previous and latest heads,
// which the caller has to update first.
void VerifyBench::ShowRunRow(FlowPoint flow, int row) {
  BenchRow& r = rows_[row];
  auto& d = r.detail[flow];
  const PacketHead& l = r.latest[flow];
  const PacketHead& p = r.previous[flow];
  d[4] = radio::GasVolumeText(l);
  d[5] = radio::GasTemperatureText(l);
  d[6] = Int(static_cast<uint16_t>(ImpulseCounter(l) - ImpulseCounter(r.start[flow])));
  // Two packets a second or less apart give no frequency worth showing:
  // the cell keeps the last one.
  if (IsGasHead(p)) {
    if (const auto hz = ImpulseFrequency(ImpulseCounter(p), ImpulseCounter(l), ImpulseTicks(p), ImpulseTicks(l)))
      d[7] = Fixed2(*hz);
  }
  r.result[flow][2] = radio::GasVolumeText(l);
  // Clamped at zero so a clock that steps back does not print negative parts; 3725 seconds print
  // as 01:02:05.
  const long s = std::max<long>(0, static_cast<long>(hooks_.now() - start_time_));
  char time[32];
  std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  d[9] = time;
  const double counted = radio::GasVolumeLitres(l) - radio::GasVolumeLitres(r.start[flow]);
  d[8] = Fixed2(counted);
  r.result[flow][3] = d[8];
  const double reference = ReferenceVolume(flow, row);
  // A provisional error shown during the run, or "?" without a reference. At the final packet
  // ComputeRunError replaces it with the cell that counts as the result.
  d[10] = reference > 0 ? Fixed2((counted - reference) * 100.0 / reference + PlaceError(flow, row)) : "?";
}

// Shows the unrefined Qmin figures while the test runs. The impulse span in cell 9 and the volume
// in result cell 2 are replaced by ComputeQmin if the refinement succeeds.
void VerifyBench::ShowQminRow(int row) {
  BenchRow& r = rows_[row];
  const PacketHead& l = r.qmin_latest;
  r.qmin_detail[6] = radio::GasVolumeText(l);
  r.qmin_detail[7] = radio::GasTemperatureText(l);
  r.qmin_detail[8] = Int(static_cast<uint16_t>(ImpulseCounter(l) - ImpulseCounter(r.qmin_before)));
  if (!IsEmptyHead(r.qmin_first)) r.qmin_detail[9] = Fixed2(QminImpulseSpan(r.qmin_first, l, r.wraps));
  r.qmin_detail[10] = Fixed2(radio::GasVolumeLitres(l) - radio::GasVolumeLitres(r.qmin_before));
  r.result[kQmin][2] = radio::GasVolumeText(l);
}

// Adds a line to the row's Qmin packet table, comparing the packet with the last one whose counter
// moved. The calculations use the stored heads and not this table, so stopping at the size limit
// does not affect the result.
void VerifyBench::AddPacketRow(int row, const PacketHead& head, const std::string& note) {
  BenchRow& r = rows_[row];
  if (r.packet_rows.size() >= kMaxPacketRows) return;
  PacketRow line;
  line[0] = Int(static_cast<long>(r.packet_rows.size()) + 1);
  line[1] = hooks_.time_text(hooks_.now());
  const uint16_t c = ImpulseCounter(head), t = ImpulseTicks(head);
  line[2] = Int(c) + " / " + Fixed2(t / 64.0);
  // Signed 16-bit difference: 65535 followed by 1 gives 2, and a counter that went back gives a
  // negative number. Anything but 0 or 1 is marked for attention, as impulses were missed or the
  // counter jumped.
  const int d = static_cast<int16_t>(static_cast<uint16_t>(c - r.previous_counter));
  if (d == 0) {
    line[6] = note;
  } else {
    line[4] = Int(d);
    if (d == 1) {
      line[6] = note;
    } else {
      line[6] = "Внимание!";
      r.packet_attention = true;
    }
    line[5] = Int(static_cast<uint16_t>(c - ImpulseCounter(r.qmin_before)));
    // Time since the previous counter change, valid over one turnover: marks 65472 and then 64
    // differ by 128, which is 2 seconds.
    line[3] = Fixed2(static_cast<uint16_t>(t - r.previous_ticks) / 64.0);
    // Moved only when the counter changed, so the next interval is measured from impulse to
    // impulse and not from packet to packet.
    r.previous_counter = c;
    r.previous_ticks = t;
  }
  r.packet_rows.push_back(std::move(line));
}

// Computes the final error for Qmax or the middle flow. With both heads present the volume is
// taken from them again; otherwise the counted cell's text is used. Cells 1 and 2 must be filled,
// and an error that cannot be computed leaves cell 4 empty.
void VerifyBench::ComputeRunError(FlowPoint flow, int row) {
  if (!HoldsMeter(row) || flow == kQmin) return;
  BenchRow& r = rows_[row];
  auto& cells = r.result[flow];
  if (cells[1].empty() || cells[2].empty()) return;
  double counted = 0;
  if (IsGasHead(r.start[flow]) && IsGasHead(r.latest[flow])) {
    counted = radio::GasVolumeLitres(r.latest[flow]) - radio::GasVolumeLitres(r.start[flow]);
    cells[2] = radio::GasVolumeText(r.latest[flow]);
    cells[3] = Fixed2(counted);
  } else {
    counted = ResultCellNumber(cells[3]);
  }
  const auto error = VolumeError(counted, ReferenceVolume(flow, row), PlaceError(flow, row), flow);
  cells[4] = error ? Fixed2(*error) : std::string();
  r.detail[flow][10] = cells[4];
}

// Finishes one Qmin row: computes the result, logs its steps, shows it and queues the refined
// reading for the meter. It needs the end time set by Stop and the final head set by HandlePacket.
void VerifyBench::ComputeQmin(int row) {
  if (!HoldsMeter(row)) return;
  BenchRow& r = rows_[row];
  QminInput in{r.qmin_before, r.qmin_first, r.qmin_latest, r.wraps, (end_time_ - start_time_),
               ReferenceVolume(kQmin, row), PlaceError(kQmin, row)};
  const QminResult q = ComputeQminResult(in);
  // The log block is added whole or not at all; a log that cannot be
  // written only loses its lines.
  if (!log_path_.empty()) {
    std::string block = std::string(46, '-') + "\r\nВремя: " + hooks_.time_text(hooks_.now()) +
                        "\r\nСчетчик: " + radio::BlockIdToText(BLOCK_ID::FromValue(r.serial)) + "\r\n";
    for (const auto& [caption, value] : q.log) block += caption + value + "\r\n";
    log_failed_ = !sys::AppendToLog(log_path_, cp::Utf8ToCp1251(block));
  }
  r.qmin_detail[11] = Fixed2(in.test_seconds);
  // An unrefined row keeps result cells 3 and 4 empty, so RecomputeQminErrors skips it, and no
  // reading is sent to the meter.
  if (!q.refined) return;
  r.qmin_detail[9] = Fixed2(q.impulse_time);
  r.qmin_detail[12] = Fixed2(q.uncovered);
  r.qmin_detail[13] = Fixed2(q.litres_per_impulse);
  r.qmin_detail[14] = Fixed2(q.tau);
  r.qmin_detail[15] = Fixed2(q.added);
  r.qmin_detail[16] = Fixed2(q.refined_litres);
  r.qmin_detail[17] = q.error ? Fixed2(*q.error) : std::string();
  // Litres to cubic metres: 1234.5 becomes 1.2345.
  r.result[kQmin][2] = FormatFloat5(static_cast<float>(q.refined_litres / 1000.0));
  r.result[kQmin][3] = Fixed2(q.counted);
  r.result[kQmin][4] = r.qmin_detail[17];
  // The refined reading goes into the meter: a value this window computed
  // and shows in the row, sent only for a positive, finite reading.
  if (commands_ && std::isfinite(q.refined_litres) && q.refined_litres > 0)
    commands_->QueueIrbasValueWrite(r.route, r.serial, q.refined_litres, true);
}

// Works from the counted volume in the cells, so the refined value is kept when a reference or a
// place error changes. Returns true if some error changed as shown with two decimals.
bool VerifyBench::RecomputeQminErrors() {
  bool changed = false;
  for (int row = 1; row <= kBenchPlaces; ++row) {
    BenchRow& r = rows_[row];
    auto& cells = r.result[kQmin];
    if (r.serial_text.empty() || cells[1].empty() || cells[3].empty()) continue;
    // Stands for an empty cell, so an error that appears for the first time counts as a change.
    const double old = cells[4].empty() ? -1000.0 : ResultCellNumber(cells[4]);
    const double counted = ResultCellNumber(cells[3]);
    const auto error = QminError(counted, ReferenceVolume(kQmin, row), PlaceError(kQmin, row));
    if (!error) {
      cells[4].clear();
      continue;
    }
    cells[4] = Fixed2(*error);
    if (ResultCellNumber(cells[4]) != old) changed = true;
  }
  return changed;
}

// Replaces the refined Qmin volume with the plain difference of the latest and before readings,
// then recomputes the error. Detail cell 6 is filled by ShowQminRow, so a row with no usable
// packet after the start is skipped.
void VerifyBench::RecomputeQminPlain() {
  for (int row = 1; row <= kBenchPlaces; ++row) {
    BenchRow& r = rows_[row];
    auto& cells = r.result[kQmin];
    if (!HoldsMeter(row) || cells[1].empty() || r.qmin_detail[6].empty()) continue;
    double counted = 0;
    if (IsGasHead(r.qmin_before) && IsGasHead(r.qmin_latest)) {
      counted = radio::GasVolumeLitres(r.qmin_latest) - radio::GasVolumeLitres(r.qmin_before);
      cells[2] = radio::GasVolumeText(r.qmin_latest);
      cells[3] = Fixed2(counted);
    } else {
      counted = ResultCellNumber(cells[3]);
    }
    const auto error = VolumeError(counted, ReferenceVolume(kQmin, row), PlaceError(kQmin, row), kQmin);
    cells[4] = error ? Fixed2(*error) : std::string();
  }
}

bool VerifyBench::IsMeterPassed(int row, const ToleranceSet& tolerances) const {
  if (row < 1 || row > kBenchPlaces) return false;
  const BenchRow& r = rows_[row];
  // The namespace name is needed: inside the class the member of the same name hides the free
  // function.
  return gasverify::IsMeterPassed({r.result[kQmax][4], r.result[kMid][4], r.result[kQmin][4]}, tolerances);
}

// Rounded down to two decimals, so the bound shown to the user does not exceed the exact one: a
// scale of 300 gives 42.33. Used with both signs, it keeps typed cells within codes -127 to 127.
double VerifyBench::CorrectionLimit(int row) const {
  // The range a code of the row's scale can carry.
  return std::floor(127.0 * 100.0 / CalibrationScale(poles_[row]) * 100.0) / 100.0;
}

// Returns nothing on success, a message for a number that is unreadable or out of range, and an
// empty string for a bad row.
std::optional<std::string> VerifyBench::SetCorrection(int row, FlowPoint flow, const std::string& text) {
  if (row < 1 || row > kBenchPlaces) return std::string();
  const double limit = CorrectionLimit(row);
  const auto value = foundation::ReadFieldDecimal(text, -limit, limit);
  if (!value) return foundation::FieldRangeMessage(text, -limit, limit, 2);
  BenchRow& r = rows_[row];
  const std::string cell = Fixed2(static_cast<float>(*value));
  // Confirming a cell without changing it does not make it typed, so a computed value keeps its
  // tie to the codes it was computed from.
  if (cell != r.corrections[flow]) r.corrections_typed[flow] = true;
  r.corrections[flow] = cell;
  return std::nullopt;
}

// Queues all three codes or none: the checks finish before the command is made. An empty cell or a
// serial that cannot be read gives kIncomplete, and a value no code can hold gives kOutOfRange
// with a message.
VerifyBench::CorrectionWrite VerifyBench::WriteCorrectionToMeter(int row, std::string* refusal) {
  if (!HoldsMeter(row)) return CorrectionWrite::kIncomplete;
  const BenchRow& r = rows_[row];
  for (const auto& cell : r.corrections)
    if (cell.empty()) return CorrectionWrite::kIncomplete;
  const auto serial = SerialFromText(r.serial_text);
  if (!serial) return CorrectionWrite::kIncomplete;
  MeterCorrectionWrite write;
  const double limit = 127.0 * 100.0 / CalibrationScale(poles_[row]);
  bool any_computed = false;
  for (int i = 0; i < 3; ++i) {
    // The wide limits only parse the cell; CorrectionCode decides whether the value fits the
    // meter's scale.
    const auto percent = foundation::ReadFieldDecimal(r.corrections[i], -1e6, 1e6);
    const auto code = percent ? CorrectionCode(*percent, poles_[row]) : std::nullopt;
    if (!code) {
      if (refusal) *refusal = foundation::FieldRangeMessage(r.corrections[i], -limit, limit, 2);
      return CorrectionWrite::kOutOfRange;
    }
    // The write's order is Qmin, middle flow, Qmax.
    write.codes[2 - i] = *code;
    write.computed[2 - i] = !r.corrections_typed[i];
    if (r.corrections_basis) write.basis[2 - i] = (*r.corrections_basis)[i];
    any_computed = any_computed || !r.corrections_typed[i];
  }
  // A computed value makes sense only against the codes it started from, so one such cell without
  // a basis stops the whole write. Loaded corrections are in this position until all three cells
  // have been changed by typing.
  if (any_computed && !r.corrections_basis) {
    if (refusal)
      *refusal = "Неизвестны коррекции счетчика " + r.serial_text + ", по которым рассчитана строка.\nНичего не записано.";
    return CorrectionWrite::kNoBasis;
  }
  write.number = r.serial_text;
  write.changed = "Коррекции счетчика " + r.serial_text + " изменились после расчёта.";
  if (commands_) commands_->QueueCounterCorrection(r.route, *serial, write);
  return CorrectionWrite::kSent;
}

namespace {
// Set while a run's rest is two minutes or more, so that the warning
// sounds once near its end (kept across windows and runs).
bool g_end_warning = false;
}  // namespace

// The text for the run clock, empty outside the running stage: elapsed time in individual mode,
// otherwise the time left, held at zero. It also sounds the end warning, so it has to be called
// about once a second while the run lasts.
std::string VerifyBench::RunTimeText() {
  if (state_ != 2 && state_ != 5 && state_ != 8) return {};
  const int flow = (state_ - 1) / 3;
  const long elapsed = static_cast<long>(std::trunc(hooks_.now() - start_time_));
  long shown = elapsed;
  if (!individual_) {
    const long rest = std::max<long>(0, durations_[flow] - elapsed);
    shown = rest;
    // True from 120 seconds left upward, so a run shorter than two minutes does not arm the
    // warning by itself.
    if (rest / 60 > 1) g_end_warning = true;
    // Two neighbouring seconds are accepted in case a call misses one; clearing the flag keeps the
    // second from sounding it again.
    if (rest / 60 == 0 && (rest % 60 == 30 || rest % 60 == 29) && g_end_warning && sound_before_end_) {
      hooks_.play("Attention.wav");
      g_end_warning = false;
    }
  }
  char text[32];
  // Minutes are not split into hours: 3725 seconds print as 62:05.
  std::snprintf(text, sizeof text, "%02ld:%02ld", shown / 60, shown % 60);
  return text;
}

// Drops the typed flags and the basis together with the cells, since both describe only those
// values.
void VerifyBench::ClearCorrections(int row) {
  if (row < 1 || row > kBenchPlaces) return;
  BenchRow& r = rows_[row];
  for (auto& cell : r.corrections) cell.clear();
  r.corrections_typed = {};
  r.corrections_basis.reset();
}

void VerifyBench::ComputeCorrections(const std::array<double, 3>& expected) {
  for (int row = 1; row <= kBenchPlaces; ++row) {
    BenchRow& r = rows_[row];
    r.corrections_typed = {};
    // The codes are copied at this moment; packets that arrive later change shown_codes but not
    // the basis that goes with the write.
    r.corrections_basis = HoldsMeter(row) ? r.shown_codes : std::nullopt;
    for (int f = 0; f < 3; ++f) {
      if (!HoldsMeter(row)) {
        r.corrections[f].clear();
        continue;
      }
      const auto shown = foundation::ReadFieldDecimal(r.shown_corrections[f], -1000, 1000);
      const auto error = foundation::ReadFieldDecimal(r.result[f][4], -1000, 1000);
      if (!shown) {
        // No correction read from the meter: nothing to start from.
        r.corrections[f].clear();
      } else if (!error) {
        r.corrections[f] = r.shown_corrections[f];
      } else {
        r.corrections[f] = Fixed2(*shown + expected[f] - *error);
      }
    }
  }
}

// Writes one key per place with the three cells in flow order, each closed by a semicolon, such as
// "1.20;-0.30;0.00;". Free places are written too, as ";;;" when their cells are empty.
bool VerifyBench::SaveCorrections(const std::string& path) const {
  TFastIniFile ini(path, true);
  for (int row = 1; row <= kBenchPlaces; ++row) {
    std::string value;
    for (const auto& cell : rows_[row].corrections) value += cell + ";";
    ini.WriteString("StringGridCorr", std::to_string(row), value);
  }
  return ini.Save();
}

// Replaces the whole correction table or leaves it as it was. The limits come from the scales of
// the rows as they stand now, so the same file may be refused with other meters on the bench. An
// oversized input returns false without a text.
bool VerifyBench::LoadCorrectionBytes(std::string_view bytes, const std::string& path, std::string* error) {
  if (error) error->clear();
  if (bytes.size() > 64 * 1024) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  // Every cell is checked before the table changes: only a number the
  // row's meter can carry comes in, an empty cell stays empty.
  foundation::SavedFileCheck check(path, bytes);
  // One element more than there are places, because rows count from 1.
  std::array<std::array<std::string, 3>, kBenchPlaces + 1> cells{};
  for (int row = 1; row <= kBenchPlaces; ++row) {
    const std::string key = std::to_string(row);
    const std::string value = ini.ReadString("StringGridCorr", key, "");
    const double limit = CorrectionLimit(row);
    for (size_t f = 0; f < 3; ++f) {
      const std::string cell = KlfCell(value, static_cast<int>(f));
      if (foundation::TrimField(cell).empty()) continue;
      const std::optional<double> read = foundation::ReadFieldDecimal(cell, -limit, limit);
      if (read) cells[static_cast<size_t>(row)][f] = Fixed2(static_cast<float>(*read));
      else check.RefuseIni("StringGridCorr", key);
    }
  }
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  for (int row = 1; row <= kBenchPlaces; ++row) {
    rows_[row].corrections = cells[static_cast<size_t>(row)];
    // Cells of a file: nothing tells what the meter held when they were made.
    rows_[row].corrections_typed = {};
    rows_[row].corrections_basis.reset();
  }
  return true;
}

// False with an empty error text means the file is missing, too large or unreadable; a text is set
// when the contents were refused. The size is asked before reading so that a huge file is not
// loaded.
bool VerifyBench::LoadCorrections(const std::string& path, std::string* error) {
  if (error) error->clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > 64 * 1024) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) return false;
  return LoadCorrectionBytes(bytes, path, error);
}

}  // namespace gasverify
