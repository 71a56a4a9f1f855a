/*
 * Runs a stand calibration as a state machine that is advanced by calls of Tick: leak test, the
 * flow points Qmax, 0,2 Qmax and Qmin, then corrections, saving and the end or a repeat. The state
 * itself lives in StandRun. Each state sets an output word, waits for time or for enough volume in
 * the run meters' packets, and moves on through NextState. Settings are copied into the run at its
 * start, and the steps after that judge by the copy. Measured errors pass through the run meters
 * into Corrections, which computes new values and hands them to the places for writing.
 */
#include "gasstand/stand_sequence.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "foundation/number_text.h"
#include "gasstand/shown_number.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {
std::string SeqF2(double v) { return ShownNumber(v, 2); }
std::string SeqF3(double v) { return ShownNumber(v, 3); }
std::string SeqF1(double v) { return ShownNumber(v, 1); }
}  // namespace

// The share of the pumped rise that was lost again, in percent. With 1000 before pumping, 1500
// after it and 1450 now, the rise is 500, the loss 50 and the result 10. Without a positive rise
// there is nothing to divide by and no value is returned; a pressure that went on rising gives a
// negative drop.
std::optional<double> PressureDrop(uint16_t pa, uint16_t ps, uint16_t pe) {
  const int rise = static_cast<int>(ps) - static_cast<int>(pa);
  if (rise <= 0) return std::nullopt;
  return (static_cast<int>(ps) - static_cast<int>(pe)) * 100.0 / rise;
}

// Two clocks are used: `tick` in milliseconds for waits and phase durations, `now_days` in days
// for the start, end and expected end of a run. The run, places, settings and view are used
// throughout a calibration and must outlive this object.
StandSequence::StandSequence(StandRun& run, StandPlaces& places, STAND_SETTINGS& settings, SequenceView& view,
                             std::function<uint32_t()> tick, std::function<double()> now_days)
    : run_(run), places_(places), settings_(settings), view_(view), tick_(std::move(tick)), now_days_(std::move(now_days)) {}

// The tick is taken anew with each step because the waits and countdowns of a state count from its
// entry. Code that skips ahead calls this first and then overwrites the state, so the target state
// also starts with a fresh tick.
void StandSequence::NextState() {
  state_tick_ = tick_();
  ++run_.state;
}

// Prints the whole seconds since the previous duration line, or since the start of the run, and
// restarts the count. Phases therefore follow each other without gaps, and a flow point's duration
// includes its preparation time. 12999 ms are shown as 12.
void StandSequence::DurationLine(const std::string& text) {
  view_.MessageLine(text + std::to_string(Since(phase_tick_) / 1000));
  phase_tick_ = tick_();
}

// Fills the eight run meters from the active ramp's places. The old state is reset before the
// copy, otherwise the new serial and packet would be wiped. A serial keeps its low 24 bits:
// 0x12345678 becomes 0x345678. A place with serial 0 gives a run meter that the later loops pass
// over.
void StandSequence::LoadRunMeters() {
  const int ramp = run_.ramp1 ? 1 : 2;
  for (int n = 0; n < StandRun::kRows; ++n) {
    RUN_METER& m = places_.Run(n);
    m.Reset();
    m.ClearPackets();
    m.SwitchedOff = 0;
    const RAMP_PLACE& place = places_.Place(ramp, n);
    m.Serial = place.Serial & 0xFFFFFF;
    m.Info = place.Info;
    std::copy(std::begin(place.LastPacket), std::end(place.LastPacket), m.LastPacket);
  }
}

// Reports the failure and goes straight to the end state. An empty `stage` leaves the stage text
// as it is.
void StandSequence::LeakError(const std::string& stage, const std::string& line1, const std::string& line2) {
  if (!stage.empty()) view_.ShowStageText(stage);
  view_.ShowError(line1, line2);
  view_.MessageLine(line1);
  view_.MessageLine(line2);
  NextState();
  run_.state = kStateEnd;  // no file for a run without a leak test passed
}

void StandSequence::StartOfRun(double t1, double t2) {
  phase_tick_ = tick_();
  view_.ShowInfoPanel();
  view_.ShowRepeats(runs_left > 0 ? runs_left : 0);
  view_.SetInfoColour(-1);
  head.start_time = now_days_();
  head.pressure_atm = head.pressure_start = head.pressure_end = 0;
  head.test_ramp1 = run_.ramp1;
  // Order matters from here: the ramp temperature and the environment go into the settings before
  // these are copied to the run, and the compensation choices go into the copy afterwards, since
  // the assignment would overwrite them.
  settings_.TemperatureRampa = run_.ramp1 ? t1 : t2;
  view_.ReadEnvironment(settings_);
  run_.run = settings_;
  view_.ShowStageText("Начало калибровки");
  view_.TakeCompensationChoices(run_.run);
  // The estimate covers all the repeats still to do, and a count of 0 means a single run. Three
  // runs of 1200 s give 3600 s, which is added to the clock as 3600 / 86400 of a day. A repeat
  // comes through here again with the lowered count.
  const int runs = runs_left > 0 ? runs_left : 1;
  const double seconds = static_cast<double>(EstimateRunSeconds(run_.run)) * runs;
  expected_end = now_days_() + seconds / 86400.0;
  view_.ShowRestSeconds(static_cast<int>(seconds));
  view_.ShowStatus1("");
  view_.SetOutputWord(Word(kWordStart));
  NextState();
  // Without the leak test the states 2 to 6 are skipped, so the pressures in the head stay 0.
  if (!run_.run.EnableHerm) run_.state = 7;
}

// The slowest meter decides: the point is done once every meter in use has reached the volume.
// Empty and switched-off rows do not count, so with no meter in use the answer is true at once.
// Qmin has its own rule in QminPhase.
bool StandSequence::MeasuringDone(FlowPoint point, double volume) const {
  for (int n = 0; n < StandRun::kRows; ++n) {
    const RUN_METER& m = places_.Run(n);
    if (m.Serial == 0 || m.SwitchedOff) continue;
    double litres = 0, seconds = 0;
    if (point == FlowPoint::Qmax)
      m.QmaxVolumeAndTime(litres, seconds);
    else
      m.Q02maxVolumeAndTime(litres, seconds);
    if (litres < volume) return false;
  }
  return true;
}

// Normally waits until each meter in use has the volume, but gives up on the slow ones once the
// fastest has passed more than twice of it. With 10 l wanted, readings of 18 and 7 l keep waiting;
// at 21 and 7 l the second meter is marked as short of volume and the phase ends. Exactly 20 l
// still waits.
void StandSequence::QminPhase() {
  const double volume = run_.run.VolumeQmin;
  double vmax = 0;
  bool short_one = false;
  std::array<double, StandRun::kRows> volumes{};
  for (int n = 0; n < StandRun::kRows; ++n) {
    const RUN_METER& m = places_.Run(n);
    if (m.Serial == 0 || m.SwitchedOff) continue;
    double seconds = 0;
    // Volumes are kept per row because the second loop needs them again, after the largest of all
    // rows is known.
    m.QminVolumeAndTime(volumes[static_cast<size_t>(n)], seconds);
    vmax = std::max(vmax, volumes[static_cast<size_t>(n)]);
    if (volumes[static_cast<size_t>(n)] < volume) short_one = true;
  }
  if (vmax <= 2 * volume) {
    if (short_one) return;
  } else {
    const int ramp = run_.ramp1 ? 1 : 2;
    for (int n = 0; n < StandRun::kRows; ++n) {
      RUN_METER& m = places_.Run(n);
      if (m.Serial == 0 || m.SwitchedOff || volumes[static_cast<size_t>(n)] >= volume) continue;
      m.FailureMark = 2;
      run_.SetCorrCell(n, "Объём?");
      places_.Place(ramp, n).FailureMark = 2;
    }
    view_.RepaintRamp();
  }
  run_.ShowAllPointResults(FlowPoint::Qmin);
  NextState();
  view_.ShowStageText("Калибровка Qmin выполнена");
  view_.SetOutputWord(Word(kWordEnd));
  DurationLine("Продолжительность Qmin:");
}

bool StandSequence::HasRunPacket(const RUN_METER& m) {
  // A gas meter's packet is of type 'g', and it must have come in this run:
  // the head copied from the place at the start is from before it.
  return m.PacketOfRun && m.LastPacket[1] == 'g';
}

void StandSequence::Corrections() {
  head.end_time = now_days_();
  view_.SetOutputWord(Word(kWordEnd));
  view_.ShowStageText("Расчёт коррекции...");
  // The state moves on before the loop, so it already is the writing state when the first write is
  // requested.
  NextState();
  const int ramp = run_.ramp1 ? 1 : 2;
  for (int n = 0; n < StandRun::kRows; ++n) {
    RUN_METER& m = places_.Run(n);
    if (m.Serial == 0 || m.SwitchedOff) continue;
    const std::span<const uint8_t> last(m.LastPacket, kPacketHeadSize);
    if (!HasRunPacket(m)) {
      // The stored corrections come from the meter's own packet; without one
      // of this run (cleared for Qmin and never sent again, or a meter that
      // sent nothing since the start) they would be computed from zeros or
      // an old packet and written over the meter's real ones.
      m.FailureMark = kFailureNoPacket;
      run_.SetCorrCell(n, "Нет пакета");
      places_.Place(ramp, n).FailureMark = kFailureNoPacket;
      view_.MessageLine(view_.TimeOfDay() + ">" + radio::BlockIdToText(BLOCK_ID::FromValue(m.Serial)) +
                        ": нет пакета счётчика, коррекция не рассчитана и не записана");
      view_.RepaintRamp();
      continue;
    }
    // One row per flow point: its index in the packet's calibration values, the grid columns for
    // the old and new correction, and the measured data. Packet order is the reverse of the run's
    // order: Qmin is 0 and Qmax is 2.
    struct Point {
      int index, old_column, new_column;
      uint8_t valid;
      double error, aimed;
      double* result;
    } points[] = {
        {2, 2, 6, m.QmaxValid, m.QmaxError, run_.run.WaitQmax, &m.QmaxNewCorrection},
        {1, 7, 11, m.Q02maxValid, m.Q02maxError, run_.run.Wait02Qmax, &m.Q02maxNewCorrection},
        {0, 12, 16, m.QminValid, m.QminError, run_.run.WaitQmin, &m.QminNewCorrection},
    };
    bool too_large = false;
    for (Point& p : points) {
      const double old = radio::GasCalibrationPercent(last, p.index);
      run_.SetCorrColumn(p.old_column, n, SeqF3(old));
      // A point without a valid measurement keeps the meter's old correction, because one write
      // carries all three values. For a valid one the old value is shifted by the aimed error less
      // the measured one: old 1.0, aimed 0.5 and error 2.0 give -0.5.
      double fresh = old;
      if (p.valid) {
        fresh = old + p.aimed - p.error;
        run_.SetCorrColumn(p.new_column, n, SeqF3(fresh));
      }
      *p.result = fresh;
      // Kept old values are checked too, and one value beyond the limit blocks the write for the
      // whole meter. Exactly 8 or -8 still passes.
      if (std::fabs(fresh) > 8) too_large = true;
    }
    if (!m.QmaxValid && !m.Q02maxValid && !m.QminValid) {
      // Nothing measured: the meter's own corrections would only be written
      // back to it.
      m.FailureMark = kFailureNoPoint;
      run_.SetCorrCell(n, "Нет точек");
      places_.Place(ramp, n).FailureMark = kFailureNoPoint;
      view_.MessageLine(view_.TimeOfDay() + ">" + radio::BlockIdToText(BLOCK_ID::FromValue(m.Serial)) +
                        ": нет годной точки калибровки, коррекция не записана");
      view_.RepaintRamp();
      continue;
    }
    if (too_large) {
      // Never written: the meter's byte could not carry it, or the meter is
      // far off and needs a look.
      m.FailureMark = 1;
      run_.SetCorrCell(n, "ОШИБКА");
      places_.Place(ramp, n).FailureMark = 1;
      view_.RepaintRamp();
      continue;
    }
    // Only a write that was accepted sets the pending mark, so the next state does not wait for a
    // meter that was never asked.
    if (run_.run.EnableCorrToCnt &&
        places_.WriteCorrectionsToMeter(m.Serial, m.Info, m.QminNewCorrection, m.Q02maxNewCorrection,
                                        m.QmaxNewCorrection, CorrectionScale(last))) {
      m.WritePending = 1;
      run_.SetCorrCell(n, "Запись");
    }
  }
  // Replaces the writing state set above: with writing disabled there is nothing to wait for.
  if (!run_.run.EnableCorrToCnt) run_.state = kStateSave;
}

void StandSequence::Save() {
  // The environment is read again into both the settings and the run copy before saving, so the
  // copy holds the readings from the end of the run.
  view_.ReadEnvironment(settings_);
  view_.ReadEnvironment(run_.run);
  view_.SaveRun();
  NextState();
  if (run_.run.PlaySound) view_.PlayEnd();
  const int ramp = run_.ramp1 ? 1 : 2;
  bool failure = false;
  // Looks at the marks of all eight places of the active ramp; a single one turns the panel red
  // instead of green.
  for (int n = 0; n < StandRun::kRows; ++n) failure = failure || places_.Place(ramp, n).FailureMark != 0;
  view_.SetInfoColour(failure ? 0x0000FF : 0x00FF00);
}

void StandSequence::EndOfRun() {
  view_.SetOutputWord(Word(kWordEnd));
  // A count of 3 becomes 2 and starts the next run, 1 becomes 0 and finishes, and 0 finishes
  // without being lowered.
  if (runs_left > 0 && --runs_left != 0) {
    run_.ClearResults();
    run_.ClearGridFrom(run_.ramp1 ? StandGrid::Ramp1 : StandGrid::Ramp2, 7);
    // Must follow ClearResults, which resets the run meters, and precede ShowRunSerials, which
    // needs the serials back.
    LoadRunMeters();
    run_.ShowRunSerials();
    run_.state = 1;
    view_.ShowStageText("Повторный запуск калибровки...");
    return;
  }
  // Said once; the stand key or the operator stops the ramp.
  view_.ShowStageText("Калибровка завершена...Нажмите СТОП..");
  if (run_.run.EnableRampaUp) view_.StopActiveRamp();
}

// Each call handles the state found on entry, so a state set here takes effect at the next call.
// Waiting states simply return and are asked again.
void StandSequence::Tick(uint16_t pressure_code, double t1, double t2) {
  const int state = run_.state;
  if (state != 0) {
    const double left = std::max(0.0, (expected_end - now_days_()) * 86400.0);
    view_.ShowRestSeconds(static_cast<int>(left));
  }
  switch (state) {
    case 0:
      view_.ShowRestSeconds(-1);
      return;
    case 1:
      StartOfRun(t1, t2);
      return;
    case 2:
      view_.ShowStageText("Измерение атмосферного давления");
      view_.SetOutputWord(Word(kWordAtmosphere));
      NextState();
      return;
    case 3:
      if (!Elapsed(2000)) return;
      head.pressure_atm = pressure_code;
      view_.MessageLine(view_.TimeOfDay() + ">Атм. давление=" + std::to_string(pressure_code));
      // A code of 0 is taken as a sensor that is not working, and the run ends before anything is
      // pumped.
      if (pressure_code == 0)
        return LeakError("Неисправен датчик давления!", "Неисправен датчик давления!...",
                         "Проверить подключение датчика к контроллеру!...");
      view_.SetOutputWord(Word(kWordPump));
      NextState();
      return;
    case 4: {
      // The setting is in seconds, so 1.5 becomes 1500 ms; a negative time counts as 0 and ends
      // pumping at once.
      const uint32_t p = static_cast<uint32_t>(std::max(0.0, run_.run.PumpTime * 1000));
      if (Elapsed(p)) {
        view_.SetOutputWord(Word(kWordHold));
        NextState();
        view_.ShowStageText("Накачка давления завершена");
      } else {
        view_.ShowStageText("Накачка давления для проверки герметичности (" +
                            std::to_string(static_cast<int64_t>(p - Since(state_tick_)) / 1000) + " c)");
      }
      return;
    }
    case 5:
      if (!Elapsed(2000)) return;
      head.pressure_start = pressure_code;
      view_.MessageLine(view_.TimeOfDay() + ">Давление начальное=" + std::to_string(pressure_code));
      // The rise over atmosphere must reach AtmAddon, whose fraction is cut off. With 1000 before
      // and 1200 now, an AtmAddon of 300 ends the run, while 200 passes.
      if (static_cast<int>(head.pressure_start) - static_cast<int>(head.pressure_atm) <
          static_cast<int>(static_cast<uint16_t>(run_.run.AtmAddon)))
        return LeakError("Нарушена герметиченость!", "Нарушена герметичность!...",
                         "Не удаётся создать требуемое давление!...");
      NextState();
      return;
    case 6: {
      // Overwritten at each call, so the last reading before the state is left remains as the end
      // pressure. The drop is judged each time as well, and a leak ends the run without waiting
      // for the full hold time. A drop equal to the limit already fails.
      head.pressure_end = pressure_code;
      const std::optional<double> drop = PressureDrop(head.pressure_atm, head.pressure_start, head.pressure_end);
      // With no rise pumped (a pressure rise of 0) there is no drop to judge.
      if (drop && *drop >= run_.run.PressureProcent) {
        view_.MessageLine(view_.TimeOfDay() + ">Давление конечное=" + std::to_string(pressure_code) +
                          " величина спада=" +
                          std::to_string(static_cast<int>(head.pressure_start) - static_cast<int>(pressure_code)) +
                          " (" + SeqF1(*drop) + " % )");
        return LeakError("", "Нарушена герметичность!...",
                         "Спад давления: " + SeqF1(*drop) + " % превышает допустимый " + SeqF1(run_.run.PressureProcent));
      }
      const uint32_t h = static_cast<uint32_t>(std::max(0.0, run_.run.PressureTime * 1000));
      if (Elapsed(h)) {
        view_.MessageLine(view_.TimeOfDay() + ">Давление конечное=" + std::to_string(pressure_code));
        view_.SetOutputWord(Word(kWordRelease));
        NextState();
      } else {
        view_.ShowStageText("Проверка герметичности (" +
                            std::to_string(static_cast<int64_t>(h - Since(state_tick_)) / 1000) + " c)");
      }
      return;
    }
    case 7:
      DurationLine("Проверка герметичности:");
      if (run_.run.EnableQmax) {
        view_.SetOutputWord(Word(kWordQmax));
        NextState();
        view_.ShowStageText("Включение калибровки Qmax");
      } else {
        // A disabled point is skipped by jumping to the state that decides about the next one; the
        // same pattern serves 0,2 Qmax and Qmin.
        NextState();
        run_.state = 10;
      }
      return;
    case 8:
      if (!Elapsed(2000)) {
        view_.ShowStageText("Подготовка калибровки Qmax");
        return;
      }
      // Packets are dropped after the settling time, so the volume counts only from the steady
      // flow on.
      for (int n = 0; n < StandRun::kRows; ++n) places_.Run(n).QmaxPackets.clear();
      view_.ShowStatus1("Ожидаемый объём: " + SeqF2(run_.run.VolumeQmax) + " л");
      NextState();
      view_.ShowStageText("Калибровка Qmax");
      return;
    case kStateQmax:
      if (!MeasuringDone(FlowPoint::Qmax, run_.run.VolumeQmax)) return;
      run_.ShowAllPointResults(FlowPoint::Qmax);
      NextState();
      view_.ShowStageText("Калибровка Qmax выполнена");
      view_.ShowStatus1("");
      DurationLine("Продолжительность Qmax:");
      return;
    case 10:
      if (run_.run.Enable02Qmax) {
        view_.SetOutputWord(Word(kWord02Qmax));
        NextState();
        view_.ShowStageText("Включение калибровки 0,2 Qmax");
      } else {
        NextState();
        run_.state = 13;
      }
      return;
    case 11:
      if (!Elapsed(3000)) {
        // Whole elapsed seconds are subtracted: after 1500 ms the text shows 2.
        view_.ShowStageText("Подготовка калибровки 0,2 Qmax (" + std::to_string(3 - Since(state_tick_) / 1000) + " c)");
        return;
      }
      for (int n = 0; n < StandRun::kRows; ++n) {
        places_.Run(n).Q02maxPackets.clear();
        if (places_.Run(n).Serial != 0) run_.ShowPacketCount(n, 0);
      }
      view_.ShowStatus1("Ожидаемый объём: " + SeqF2(run_.run.Volume02Qmax) + " л");
      NextState();
      view_.ShowStageText("Калибровка 0,2 Qmax");
      return;
    case kState02Qmax:
      if (!MeasuringDone(FlowPoint::Q02max, run_.run.Volume02Qmax)) return;
      run_.ShowAllPointResults(FlowPoint::Q02max);
      NextState();
      view_.ShowStageText("Калибровка 0,2 Qmax выполнена");
      view_.ShowStatus1("");
      DurationLine("Продолжительность 0,2 Qmax:");
      return;
    case 13:
      if (run_.run.EnableQmin) {
        view_.SetOutputWord(Word(kWordQmin));
        for (int n = 0; n < StandRun::kRows; ++n) {
          RUN_METER& m = places_.Run(n);
          m.QminPackets.clear();
          // The last packet is emptied along with the Qmin packets, so Corrections reads the
          // stored corrections from a packet received after this point. A meter that stays silent
          // from here on gets no correction.
          m.ClearLastPacket();
          if (m.Serial != 0) run_.ShowPacketCount(n, 0);
        }
        NextState();
        view_.ShowStageText("Включение калибровки Qmin");
      } else {
        NextState();
        run_.state = 16;
      }
      return;
    case 14:
      if (!Elapsed(8000)) {
        view_.ShowStageText("Подготовка калибровки Qmin (" + std::to_string(8 - Since(state_tick_) / 1000) + " c)");
        return;
      }
      NextState();
      view_.ShowStageText("Калибровка Qmin");
      view_.ShowStatus1("Ожидаемый объём: " + SeqF2(run_.run.VolumeQmin) + " л");
      return;
    case kStateQmin:
      QminPhase();
      return;
    case 16:
      Corrections();
      return;
    case kStateWriteCorrections: {
      // Meters that failed in Corrections never became pending and do not hold up the run; one
      // switched off meanwhile drops out of the count.
      int waiting = 0;
      for (int n = 0; n < StandRun::kRows; ++n) {
        const RUN_METER& m = places_.Run(n);
        if (m.Serial != 0 && !m.SwitchedOff && m.WritePending) ++waiting;
      }
      if (waiting > 0) {
        view_.ShowStageText("Запись коррекции в счётчики (осталось " + std::to_string(waiting) + ")");
        return;
      }
      NextState();
      DurationLine("Продолжительность записи коррекции:");
      return;
    }
    case kStateSave:
      // Saving comes first because EndOfRun may clear the results and reload the meters for a
      // repeat. It also sets the state back to 1, which the step inside Save would otherwise
      // increase.
      Save();
      EndOfRun();
      return;
    case kStateEnd:
      EndOfRun();
      return;
    default:
      return;
  }
}

}  // namespace gasstand
