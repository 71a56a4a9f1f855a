/*
 * Turns radio packets of gas meters into calibration results on a test stand and into the look of
 * its grids. HandleMeterPacket sorts a packet by type; a meter's packet goes through GasPacket,
 * which updates the ramp places, then the run meter and last the meter table. RunMeterPacket
 * collects readings for the flow point that `state` names, and once enough volume has passed
 * ShowPointResult computes the error and new correction, stores them in the run meter and fills
 * the grids. Separate helpers work out the valve diagram, the next batch text and the cell
 * colours.
 */
#include "gasstand/stand_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/number_text.h"
#include "gasstand/shown_number.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

std::string F2(double v) { return ShownNumber(v, 2); }
std::string F3(double v) { return ShownNumber(v, 3); }

// Bytes 18 and 19 hold the count low byte first, so 0x34, 0x12 gives 0x1234; callers must pass at
// least 20 bytes.
uint16_t ImpulseCnt(std::span<const uint8_t> p) { return static_cast<uint16_t>(p[18] | (p[19] << 8)); }
uint16_t ImpulseTimeCode(std::span<const uint8_t> p) { return static_cast<uint16_t>(p[16] | (p[17] << 8)); }

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string TimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Where one flow point lands in the grids: corr_first starts its five columns in the Corr grid,
// ramp_volume is its litres column in the ramp grid with the error right after it, and
// correction_index selects its correction in the packet.
struct PointColumns {
  StandGrid detail;
  int corr_first;
  int ramp_volume;
  int correction_index;
};

PointColumns ColumnsOf(FlowPoint point) {
  switch (point) {
    case FlowPoint::Qmax: return {StandGrid::DetailQmax, 2, 8, 2};
    case FlowPoint::Q02max: return {StandGrid::Detail02Qmax, 7, 10, 1};
    case FlowPoint::Qmin: break;
  }
  return {StandGrid::DetailQmin, 12, 12, 0};
}

// The first `chars` characters of UTF-8 text.
std::string FirstChars(const std::string& text, size_t chars) {
  size_t i = 0, count = 0;
  while (i < text.size() && count < chars) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the character: 110xxxxx two bytes, 1110xxxx three,
    // 11110xxx four. Any other byte counts as one, so the loop moves on through malformed text
    // too.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += len;
    ++count;
  }
  return text.substr(0, std::min(i, text.size()));
}

}  // namespace

// Scales a volume from the gas temperature to 20 °C at equal pressure: 20 gives 1 and 25 gives
// 293.15 / 298.15, about 0.983.
double TemperatureFactor(double celsius) { return 293.15 / (celsius + 273.15); }

// Compares the litres a meter counted with the litres the set flow should have passed in the same
// seconds. Gives nothing for a place outside 0..7, for fewer than two packets of the point or when
// the meter yields no volume and time; neither the meter nor the settings are changed.
std::optional<PointResult> ComputePointResult(const STAND_SETTINGS& run, bool ramp1, FlowPoint point, int n,
                                              const RUN_METER& meter) {
  if (n < 0 || n >= 8) return std::nullopt;
  PointResult r;
  bool ok = false;
  double flow = 0;
  switch (point) {
    case FlowPoint::Qmax:
      if (meter.QmaxPackets.size() < 2) return std::nullopt;
      ok = meter.QmaxVolumeAndTime(r.litres, r.seconds);
      flow = run.Qmax;
      r.place_error = ramp1 ? run.PogMax[n] : run.PogMax2[n];
      r.compensation = ramp1 ? run.CompensationQMaxRamp1 : run.CompensationQMaxRamp2;
      r.aimed = run.WaitQmax;
      break;
    case FlowPoint::Q02max:
      if (meter.Q02maxPackets.size() < 2) return std::nullopt;
      ok = meter.Q02maxVolumeAndTime(r.litres, r.seconds);
      flow = run.Qmid;
      r.place_error = ramp1 ? run.Pog02Max[n] : run.Pog02Max2[n];
      r.compensation = ramp1 ? run.Compensation02QMaxRamp1 : run.Compensation02QMaxRamp2;
      r.aimed = run.Wait02Qmax;
      break;
    case FlowPoint::Qmin:
      if (meter.QminPackets.size() < 2) return std::nullopt;
      ok = meter.QminVolumeAndTime(r.litres, r.seconds);
      flow = run.Qmin;
      r.place_error = ramp1 ? run.PogMin[n] : run.PogMin2[n];
      r.compensation = ramp1 ? run.CompensationQMinRamp1 : run.CompensationQMinRamp2;
      r.aimed = run.WaitQmin;
      break;
  }
  if (!ok) return std::nullopt;
  // Flow is in cubic metres per hour, so 1000 / 3600 makes litres per second: 6.0 over 60 s at 20
  // °C gives 100 litres.
  r.reference = flow * r.seconds * (1000.0 / 3600.0) * TemperatureFactor(run.TemperatureRampa);
  r.difference = r.litres - r.reference;
  // The negated comparison is also true for NaN, which a test for equality with 0 would miss;
  // infinity is caught by the second test. The division below is skipped for such a reference.
  r.reference_zero = !(std::fabs(r.reference) > 0) || !std::isfinite(r.reference);
  if (!r.reference_zero) r.raw_error = r.difference * 100.0 / r.reference;
  r.error = r.raw_error + r.place_error + r.compensation;
  r.current = radio::GasCalibrationPercent(std::span<const uint8_t>(meter.LastPacket, kPacketHeadSize),
                                           ColumnsOf(point).correction_index);
  // The part of the error that exceeds the aimed value is taken off the correction reported in the
  // last packet: current 1.0, aimed 0.5 and error 2.0 give -0.5.
  r.new_correction = r.current + r.aimed - r.error;
  return r;
}

// The index is the bit number in the valve word. EV13 comes before EV12, so bit 11 is EV13 and bit
// 12 is EV12; sorting the names would swap the two valves on the diagram.
const std::array<const char*, kValveFrames> kValveFrameNames = {
    "EV1", "EV2", "EV3", "EV4", "EV5", "EV6", "EV7", "EV8", "EV9", "EV10", "EV11", "EV13", "EV12", "EV14", "EV15"};

int ValveBit(const std::string& name) {
  for (int i = 0; i < kValveFrames; ++i)
    if (name == kValveFrameNames[static_cast<size_t>(i)]) return i;
  return -1;
}

// Lights the diagram from the valve bits in flow order. Later steps read segments set by earlier
// ones, so the order matters: the word 0x0011 opens EV1 and EV5 and lights ramp 1, while 0x0010
// opens EV5 alone and leaves it dark, because no supply valve feeds segment 12.
DiagramView ComputeDiagram(uint16_t word) {
  DiagramView d;
  for (int bit = 0; bit < kValveFrames; ++bit) d.valves[static_cast<size_t>(bit)] = (word >> bit) & 1;
  auto open = [&](const char* name) { return d.valves[static_cast<size_t>(ValveBit(name))]; };
  auto seg = [&](int from, int to, bool on) {
    for (int i = from; i <= to; ++i) d.segments[static_cast<size_t>(i)] = on;
  };
  const bool ev1 = open("EV1"), ev2 = open("EV2"), ev3 = open("EV3");
  seg(0, 1, !ev1);
  seg(6, 6, ev1);
  seg(2, 3, !ev2);
  seg(7, 7, ev2);
  seg(4, 5, !ev3);
  seg(8, 8, ev3);
  d.images[1] = !ev1 || !ev2 || !ev3;
  const bool supply = ev1 || ev2 || ev3;
  seg(9, 14, supply);
  d.dd = supply;
  d.images[8] = supply;
  const bool kolokol = d.segments[14] && open("EV6");
  seg(16, 17, kolokol);
  d.kolokol = kolokol;
  const bool s15 = d.segments[13] && open("EV7");
  seg(15, 15, s15);
  d.images[9] = s15;
  const bool ramp1 = d.segments[12] && open("EV5");
  seg(26, 54, ramp1);
  d.images[6] = ramp1;
  d.ramp1_frames = ramp1;
  const bool ramp2 = d.segments[13] && open("EV4");
  seg(55, 81, ramp2);
  d.images[7] = ramp2;
  d.ramp2_frames = ramp2;
  auto pair = [&](int segment, int image, bool on) {
    d.segments[static_cast<size_t>(segment)] = on;
    d.images[static_cast<size_t>(image)] = on;
  };
  pair(19, 4, open("EV10"));
  pair(18, 2, open("EV11"));
  pair(20, 3, open("EV12"));
  pair(21, 5, open("EV13"));
  // Segments 52 and 54 belong to ramp 1 and 79 and 81 to ramp 2, so these four valves show as open
  // only while their ramp is fed.
  pair(23, 11, d.segments[52] && open("EV8"));
  pair(22, 10, d.segments[54] && open("EV14"));
  pair(25, 13, d.segments[79] && open("EV9"));
  pair(24, 12, d.segments[81] && open("EV15"));
  return d;
}

// Raises the number after the last dash: "12-7" becomes "12-8", "A-" becomes "A-1" and "A-009"
// becomes "A-10", without the zeros. Whatever follows the digits is dropped, as is text past 63
// characters. A batch with no dash, or with its only dash in front, comes back unchanged.
std::string IncrementBatchText(const std::string& batch) {
  const std::string head = FirstChars(batch, 63);
  const size_t dash = head.rfind('-');
  if (dash == std::string::npos || dash == 0) return batch;
  long long number = 0;
  // Reading stops once the number reaches 1e12, so it stays below 1e13 and cannot overflow.
  for (size_t i = dash + 1; i < head.size() && head[i] >= '0' && head[i] <= '9' && number < 1000000000000LL; ++i)
    number = number * 10 + (head[i] - '0');
  return head.substr(0, dash + 1) + std::to_string(number + 1);
}

namespace {

constexpr uint32_t kColumnZero = 0xEFEFEF;

CellLook Selected(CellLook look, bool selected) {
  if (!selected) return look;
  return {kSelectedCell, look.background};
}

}  // namespace

CellLook DetailCellLook(int column, const std::string& text, bool selected) {
  if (column == 0) return {kColumnZero, 0};
  CellLook look;
  if (!text.empty()) look.background = column <= 3 ? 0xFFCAFF : column <= 5 ? 0xFFEFDF : 0xBDFFFF;
  return Selected(look, selected);
}

// Tests run from strongest to weakest: column 0 has its own look, a failure hides both the
// selection and the column colours, and only then do text and selection count.
CellLook RampCellLook(int column, const std::string& text, bool selected, bool failure, bool off_in_active_ramp) {
  if (column == 0) return {off_in_active_ramp ? 0x0000FFu : kColumnZero, 0};
  if (failure) return {0x0000FF, 0xFFFFFF};
  CellLook look;
  if (!text.empty()) {
    look.background = 0xAEFFAE;
    // A correction other than zero as the meter's own texts write it.
    if (column >= 4 && column <= 6 && text != "0,00") look.background = 0x40FF00;
    if (column == 7) look.background = 0xFFEAEA;
    if (column == 8 || column == 9) look.background = 0xFFECFF;
    if (column == 10 || column == 11) look.background = 0xECF5FF;
    if (column == 12 || column == 13) look.background = 0xB7FFFF;
  }
  if (selected) return {kSelectedCell, look.background == 0x40FF00 ? 0x40FF00u : 0xFFFFFFu};
  return look;
}

CellLook CorrCellLook(int column, const std::string& text, bool selected) {
  if (column == 0) return {kColumnZero, 0};
  CellLook look;
  if (!text.empty()) {
    if (column == 1) look.background = 0xFFCAFF;
    if (column >= 2 && column <= 6) look.background = 0xFFEFDF;
    if (column >= 7 && column <= 11) look.background = 0xBDFFFF;
    if (column >= 12 && column <= 16) look.background = 0xF0F5FF;
    if (column == 17) look.background = text == "ОШИБКА" ? 0x0000FF : text == "OK" ? 0x40FF00 : 0xB3B3FF;
    // Must come after the range tests above, since columns 6, 11 and 16 also lie in those ranges;
    // they hold each point's new correction, the last of its five columns.
    if (column == 6 || column == 11 || column == 16) look.background = 0xAEFFAE;
  }
  return Selected(look, selected);
}

CellLook RadioListCellLook(const std::string& text, bool selected, int lifetime, bool replacement) {
  CellLook look;
  if (text.empty()) return look;
  look.background = selected ? kSelectedCell : 0xAEFFAE;
  look.text = selected ? 0xFFFFFF : 0x000000;
  if (lifetime < 90) look.background = 0xFFFFDF;
  // Overrides the colour set for under 90, and also the selection. The parity of `lifetime`
  // alternates the two colours, so the cell blinks as the value changes by one: 59 gives 0x0000FF,
  // 58 gives 0x00FFFF.
  if (lifetime < 60) look.background = (lifetime & 1) ? 0x0000FF : 0x00FFFF;
  if (replacement) look.text = look.background == 0x0000FF ? 0x000080 : 0x0000FF;
  if (replacement)
    look.picture = CellPicture::Clock;
  else if (lifetime >= 1 && lifetime <= 59)
    look.picture = CellPicture::Radio;
  return look;
}

// The six values are zeroed in memory whatever happens to the log; the result only tells whether
// the entry was appended. The settings are not saved here.
bool ClearCompensationAtStart(STAND_SETTINGS& settings, const std::string& path, const std::string& time_text) {
  settings.CompensationQMaxRamp1 = settings.Compensation02QMaxRamp1 = settings.CompensationQMinRamp1 = 0;
  settings.CompensationQMaxRamp2 = settings.Compensation02QMaxRamp2 = settings.CompensationQMinRamp2 = 0;
  const std::string lines = std::string(46, '-') + "\r\nВремя: " + time_text +
                            "\r\nЗапуск программы: Обнулены значения компенсации\r\n";
  return sys::AppendToLog(path, cp::Utf8ToCp1251(lines));
}

void StandRun::ShowPointResult(FlowPoint point, int n) {
  if (n < 0 || n >= kRows) return;
  RUN_METER& meter = places_.Run(n);
  if (meter.Serial == 0) return;
  const PointColumns cols = ColumnsOf(point);
  const StandGrid ramp = ActiveRampGrid();
  // A switched-off meter loses its two ramp cells for this point, while its stored result and the
  // detail cells stay as they are.
  if (meter.SwitchedOff) {
    view_.SetCell(ramp, cols.ramp_volume, n, "");
    view_.SetCell(ramp, cols.ramp_volume + 1, n, "");
    return;
  }
  if (point == FlowPoint::Qmin && meter.FailureMark != 0) {
    view_.SetCell(ramp, 13, n, "");
    return;
  }
  const std::optional<PointResult> r = ComputePointResult(run, ramp1, point, n, meter);
  if (!r) return;
  view_.SetCell(cols.detail, 7, n, F3(r->litres));
  view_.SetCell(cols.detail, 8, n, F2(r->seconds));
  view_.SetCell(cols.detail, 9, n, F3(r->reference));
  view_.SetCell(cols.detail, 10, n, F3(r->difference));
  if (r->reference_zero) {
    // No time passed between the packets: there is no error to show, and the
    // meter's result stays as it was.
    for (int c = 11; c <= 13; ++c) view_.SetCell(cols.detail, c, n, "");
    return;
  }
  view_.SetCell(cols.detail, 11, n, F2(r->raw_error));
  view_.SetCell(cols.detail, 12, n, F2(r->place_error));
  view_.SetCell(cols.detail, 13, n, F2(r->error));
  // The stored error, correction and valid flag are what RunFromStand later hands to the reports,
  // so the flag is set only after the reference has proved usable.
  switch (point) {
    case FlowPoint::Qmax:
      meter.QmaxError = r->error;
      meter.QmaxNewCorrection = r->new_correction;
      meter.QmaxValid = 1;
      break;
    case FlowPoint::Q02max:
      meter.Q02maxError = r->error;
      meter.Q02maxNewCorrection = r->new_correction;
      meter.Q02maxValid = 1;
      break;
    case FlowPoint::Qmin:
      meter.QminError = r->error;
      meter.QminNewCorrection = r->new_correction;
      meter.QminValid = 1;
      break;
  }
  // The five columns run current, raw error, aimed, place error, new correction, from corr_first
  // on: 2..6 for Qmax, 7..11 for 0.2 Qmax and 12..16 for Qmin.
  view_.SetCell(StandGrid::Corr, cols.corr_first, n, F3(r->current));
  view_.SetCell(StandGrid::Corr, cols.corr_first + 1, n, F3(r->raw_error));
  view_.SetCell(StandGrid::Corr, cols.corr_first + 2, n, F3(r->aimed));
  view_.SetCell(StandGrid::Corr, cols.corr_first + 3, n, F3(r->place_error));
  view_.SetCell(StandGrid::Corr, cols.corr_first + 4, n, F3(r->new_correction));
  view_.SetCell(ramp, cols.ramp_volume, n, F3(r->litres));
  view_.SetCell(ramp, cols.ramp_volume + 1, n, F2(r->error));
  view_.PointErrorMeasured(point, n, r->error);
}

void StandRun::ShowAllPointResults(FlowPoint point) {
  for (int n = 0; n < kRows; ++n) ShowPointResult(point, n);
}

void StandRun::ShowPacketCount(int n, int count) {
  const std::string text = std::to_string(count);
  view_.SetCell(ActiveRampGrid(), 7, n, text);
  if (state == kStateQmax) view_.SetCell(StandGrid::DetailQmax, 6, n, text);
  if (state == kState02Qmax) view_.SetCell(StandGrid::Detail02Qmax, 6, n, text);
  if (state == kStateQmin) view_.SetCell(StandGrid::DetailQmin, 6, n, text);
}

void StandRun::ShowRunSerials() {
  for (int n = 0; n < kRows; ++n) {
    const uint32_t serial = places_.Run(n).Serial;
    if (serial == 0) continue;
    const std::string text = FormatGasMeterSerial(serial);
    for (StandGrid g : {StandGrid::DetailQmax, StandGrid::Detail02Qmax, StandGrid::DetailQmin, StandGrid::Corr})
      view_.SetCell(g, 1, n, text);
  }
}

int StandRun::ClearGridFrom(StandGrid grid, int column) {
  const int columns = grid == StandGrid::Corr ? 18 : 14;
  for (int row = 0; row < kRows; ++row)
    for (int c = column; c < columns; ++c) view_.SetCell(grid, c, row, "");
  return kRows;
}

// Empties the three detail grids and the Corr grid but not the ramp grids, rewrites the row
// numbers in column 0, and resets the run meters so that grids and meters start together.
void StandRun::ClearResults() {
  for (StandGrid g : {StandGrid::DetailQmax, StandGrid::Detail02Qmax, StandGrid::DetailQmin, StandGrid::Corr}) {
    ClearGridFrom(g, 1);
    for (int row = 0; row < kRows; ++row) view_.SetCell(g, 0, row, std::to_string(row + 1));
  }
  for (int n = 0; n < kRows; ++n) places_.Run(n).Reset();
}

std::optional<std::string> StandRun::TakeShownRange() {
  return TakeSerialRange(shown_, view_.ShownFrom(), view_.ShownTo());
}

bool StandRun::IsSerialShown(uint32_t serial) {
  // A slip (or a text half typed) filters by the range before, never by
  // its leading digits.
  TakeShownRange();
  return shown_.Holds(serial & 0xFFFFFF);
}

void StandRun::RunMeterPacket(RUN_METER& meter, int n, std::span<const uint8_t> packet) {
  const std::string serial_text = radio::BlockIdToText(BLOCK_ID::FromValue(meter.Serial));
  const double volume = radio::GasVolumeLitres(packet);
  const auto head = packet.first(kPacketHeadSize);
  auto reading_cells = [&](StandGrid grid, int first) {
    view_.SetCell(grid, first, n, radio::GasVolumeText(packet));
    view_.SetCell(grid, first + 1, n, radio::GasTemperatureText(packet));
  };
  if (state == kStateQmax || state == kState02Qmax) {
    const bool qmax = state == kStateQmax;
    meter.TakeRunPacket(head);
    const DebugLines debug = [this](const std::string& line) { Debug(line); };
    if (qmax) {
      meter.AddQmaxPacket(head, debug);
      Debug(TimeOfDay() + " Пакет g: Тест Qmax :" + serial_text + " ImpulseCnt=" +
            std::to_string(ImpulseCnt(packet)) + " Объём=" + F2(volume) + " л");
      Debug("     ImpulseTime=" + std::to_string(ImpulseTimeCode(packet)) + " (0x" + Hex4(ImpulseTimeCode(packet)) +
            ")");
    } else {
      meter.Add02QmaxPacket(head, debug);
    }
    const auto& list = qmax ? meter.QmaxPackets : meter.Q02maxPackets;
    const StandGrid detail = qmax ? StandGrid::DetailQmax : StandGrid::Detail02Qmax;
    ShowPacketCount(n, static_cast<int>(list.size()));
    view_.SetCell(detail, 1, n, serial_text);
    if (list.size() == 1) {
      reading_cells(detail, 2);
    } else if (list.size() > 1) {
      reading_cells(detail, 4);
      double v = 0, t = 0;
      if (qmax) {
        meter.QmaxVolumeAndTime(v, t);
        const uint16_t first = ImpulseTimeCode(list.front()), last = ImpulseTimeCode(packet);
        // Subtracting in 16 bits lets the time code wrap once: first 65000 and last 200 give 736,
        // which at 64 counts per second is 11.5 s.
        const uint16_t interval = static_cast<uint16_t>(last - first);
        Debug("     Расчёт: v=" + F2(v) + "  t=" + F2(t) + " c");
        Debug("     FirstImpulseTime=" + std::to_string(first) + " (0x" + Hex4(first) +
              ") ImpulseTime=" + std::to_string(last));
        Debug("     interval=" + std::to_string(interval) + "  Время= (0x" + std::to_string(last) + " ->  /64 =" +
              F2(interval / 64.0) + " c");
      } else {
        meter.Q02maxVolumeAndTime(v, t);
      }
      if (v > 1.0) ShowPointResult(qmax ? FlowPoint::Qmax : FlowPoint::Q02max, n);
    }
    return;
  }
  if (state != kStateQmin) return;
  if (!radio::IsGasImpulseDataValid(packet)) {
    Debug(serial_text + ": QMin отброшен пакет с ImpulseTime=0x" + Hex4(ImpulseTimeCode(packet)));
    return;
  }
  Debug(TimeOfDay() + " Тест Qmin :" + serial_text + " ImpulseCnt=" + std::to_string(ImpulseCnt(packet)) +
        " Объём=" + F2(volume) + " л");
  // Without an earlier 'g' packet there is no impulse count to compare with, so this one only
  // becomes that reference.
  if (meter.LastPacket[1] != 'g') {
    meter.TakeRunPacket(head);
    Debug("> Самый первый пакет");
    return;
  }
  if (meter.QminPackets.empty()) {
    // Measuring starts at a change of the impulse count: with 500 in LastPacket, packets showing
    // 500 are passed over and the first with another count opens the list. Starting between
    // changes would add an unknown part of an impulse period to the time.
    if (ImpulseCnt(packet) == ImpulseCnt(std::span<const uint8_t>(meter.LastPacket, kPacketHeadSize))) {
      Debug("> Пакет с тем же ImpulseCnt");
      return;
    }
    meter.AddQminPacket(head);
    Debug("> ПЕРВЫЙ ПАКЕТ");
    reading_cells(StandGrid::DetailQmin, 2);
  } else {
    meter.AddQminPacket(head);
    reading_cells(StandGrid::DetailQmin, 4);
    Debug("> Очередной ПАКЕТ");
    double v = 0, t = 0;
    meter.QminVolumeAndTimeLast(v, t);
    Debug("> Прошло без учёта чётности=" + F2(v) + " л за время " + F2(t) + " c");
    v = t = 0;
    meter.QminVolumeAndTime(v, t);
    Debug("> Прошло с учётом чётности =" + F2(v) + " л за время " + F2(t) + " c");
    if (v > 1.0) {
      ShowPointResult(FlowPoint::Qmin, n);
      Debug("    Расчёт погрешности QMin=" + F2(meter.QminError) + " %");
    }
  }
  ShowPacketCount(n, static_cast<int>(meter.QminPackets.size()));
}

void StandRun::GasPacket(const BUFFER_PACKET& packet) {
  const std::span<const uint8_t> area = packet.Area();
  const uint32_t serial = radio::BlockIdAt(area, 2).Value();
  const TTDVE info = packet.Info;
  // Serial 0 is a free place or run meter, never a meter.
  if (serial == 0) return;
  for (int ramp = 1; ramp <= 2; ++ramp) {
    const int n = places_.FindPlace(ramp, serial);
    if (n < 0) continue;
    RAMP_PLACE& place = places_.Place(ramp, n);
    std::memcpy(place.LastPacket, area.data(), kPacketHeadSize);
    place.Info = info;
    place.Level = info.Level;
    places_.PlacePacket(ramp, n);
    view_.ShowPlace(ramp, n);
  }
  if (state != 0) {
    const int n = places_.FindRunMeter(serial);
    if (n >= 0) {
      RUN_METER& meter = places_.Run(n);
      meter.Info = info;
      RunMeterPacket(meter, n, area);
    }
  }
  // The shown range limits only the table and its list; places and run meters above have already
  // been updated whatever the range.
  if (IsSerialShown(serial)) {
    StoreMeterRecord(table_, serial, area.first(kPacketHeadSize), info);
    view_.MeterListChanged();
  }
}

void StandRun::HandleMeterPacket(const BUFFER_PACKET& packet) {
  const uint8_t type = packet.Type();
  if (type == 'g') {
    GasPacket(packet);
    return;
  }
  // The range covers the characters '8', '9', ':' and ';', which follow one another in ASCII. Of
  // these only '9' and ':' are reported, and only '9' can click.
  const bool key_fob = type >= '8' && type <= ';';
  if (!key_fob && type != '+') return;
  const uint32_t serial = radio::BlockIdAt(packet.Area(), 2).Value();
  if (type == '9' || type == ':')
    view_.KeyFobPressed(TimeOfDay() + " Брелок №" + std::to_string(serial) + " нажата кнопка " +
                        (type == '9' ? "1" : "2"));
  // BrelokNum 0 lets any fob act, otherwise only the one with that serial; the sound follows an
  // actual click, so a disabled target stays silent.
  if (type == '9' && settings.UseBrelok &&
      (settings.BrelokNum == 0 || static_cast<uint32_t>(settings.BrelokNum) == serial) &&
      view_.KeyFobTargetEnabled()) {
    view_.ClickKeyFobTarget();
    if (settings.PlaySound) view_.PlayPacketSound();
  }
  // Confirms a correction write: 'E' in byte 6 while corrections are being written. Serial 0 is
  // excluded because free run meters hold it and FindRunMeter could match one.
  if (state == kStateWriteCorrections && packet.Packet[6] == 'E' && serial != 0) {
    const int n = places_.FindRunMeter(serial);
    if (n >= 0) {
      places_.Run(n).WritePending = 0;
      view_.SetCell(StandGrid::Corr, kCorrStateColumn, n, "OK");
    }
  }
}

}  // namespace gasstand
