#pragma once
// The unattended calibration of one ramp, one tick every 500 ms: the
// atmospheric pressure, the leak test (pump, hold, drop), the flows Qmax,
// 0.2 Qmax and Qmin until every meter has counted its volume, the new
// corrections written into the meters and their acknowledgements awaited,
// the calibration file saved, and the run repeated as many times as asked.
// The stand is driven by its output word only; the window gives the
// pressure code and ramp temperatures of the link's last reply, and shows
// what the sequence tells it through SequenceView.

#include <cstdint>
#include <functional>
#include <string>

#include "gasstand/calib_file.h"
#include "gasstand/stand_run.h"

namespace gasstand {

// The output words of the sequence's profiles for ramp 1 and ramp 2.
struct RampWords {
  uint16_t ramp1, ramp2;
};
inline constexpr RampWords kWordStart{4864, 3200};            // "Начало"
inline constexpr RampWords kWordAtmosphere{5056, 3520};       // "Измерение атмосферного давления"
inline constexpr RampWords kWordPump{4882, 3210};             // "Накачка проверки герметичности"
inline constexpr RampWords kWordHold{4880, 3208};             // "Проверка герметичности"
inline constexpr RampWords kWordRelease{5008, 3464};          // "Сброс давления после проверки герметичности"
inline constexpr RampWords kWordQmax{5009, 3465};             // "Тест Qmax"
inline constexpr RampWords kWord02Qmax{5010, 3466};           // "Тест 0.2 Qmax"
inline constexpr RampWords kWordQmin{13076, 19596};           // "Тест Qmin"
inline constexpr RampWords kWordEnd{4928, 3264};              // "Завершение"

inline constexpr int kStateSave = 18;
inline constexpr int kStateEnd = 19;

// Where the sequence's results go in the window.
class SequenceView {
 public:
  virtual ~SequenceView() = default;
  virtual void SetOutputWord(uint16_t word) = 0;
  // Status panel 0 and the information panel (the window adds the ramp).
  virtual void ShowStageText(const std::string& text) = 0;
  // A line of "Сообщения", whatever the debug switch says.
  virtual void MessageLine(const std::string& line) = 0;
  // Status panel 1.
  virtual void ShowStatus1(const std::string& text) = 0;
  // The alarm window with its two lines.
  virtual void ShowError(const std::string& line1, const std::string& line2) = 0;
  // The ambient values typed into the settings.
  virtual void ReadEnvironment(STAND_SETTINGS& settings) = 0;
  // The run saved under the day's next name; the path, empty when it could
  // not be written.
  virtual std::string SaveRun() = 0;
  // The runs still to do (0 hides the panel), the remaining seconds (-1
  // hides the panel), the information panel's colour (TColor; -1 button
  // face), the repainted ramp grid, the end sound and the stop of the ramp.
  virtual void ShowRepeats(int runs_left) = 0;
  virtual void ShowRestSeconds(int seconds) = 0;
  virtual void SetInfoColour(int colour) = 0;
  // The information panel shown again at a run's start when its view
  // switch is on (a loaded file's description had taken its place).
  virtual void ShowInfoPanel() {}
  virtual void RepaintRamp() {}
  virtual void PlayEnd() {}
  virtual void StopActiveRamp() = 0;
  // At the start of a run, after the run copy is taken: the compensation
  // mode window's choices when it is open.
  virtual void TakeCompensationChoices(STAND_SETTINGS& /*run*/) {}
  // "HH:MM:SS" of now for the message lines.
  virtual std::string TimeOfDay() const = 0;
};

class StandSequence {
 public:
  // `tick` the system's millisecond tick; `now_days` the date-time now in
  // days since 30 December 1899.
  StandSequence(StandRun& run, StandPlaces& places, STAND_SETTINGS& settings, SequenceView& view,
                std::function<uint32_t()> tick, std::function<double()> now_days);

  // Runs still to do (0 or 1: one run); set at the start.
  int runs_left = 0;
  // The pressure codes and times of the run (kept for the file).
  CalibrationHead head;
  double expected_end = 0;

  // One tick with the link's pressure code and the ramp temperatures.
  void Tick(uint16_t pressure_code, double t1, double t2);
  // The run meters from the active ramp's places (switched-off marks
  // cleared).
  void LoadRunMeters();

 private:
  uint16_t Word(const RampWords& w) const { return run_.ramp1 ? w.ramp1 : w.ramp2; }
  void NextState();
  bool Elapsed(uint32_t ms) const { return static_cast<uint32_t>(tick_() - state_tick_) > ms; }
  uint32_t Since(uint32_t from) const { return static_cast<uint32_t>(tick_() - from); }
  void DurationLine(const std::string& text);
  void LeakError(const std::string& stage, const std::string& line1, const std::string& line2);
  void StartOfRun(double t1, double t2);
  bool MeasuringDone(FlowPoint point, double volume) const;
  void QminPhase();
  void Corrections();
  // Whether the run meter's last packet, from which its stored corrections
  // are read, is a packet it sent (not a cleared or missing one).
  static bool HasRunPacket(const RUN_METER& m);
  void Save();
  void EndOfRun();

  StandRun& run_;
  StandPlaces& places_;
  STAND_SETTINGS& settings_;
  SequenceView& view_;
  std::function<uint32_t()> tick_;
  std::function<double()> now_days_;
  uint32_t state_tick_ = 0;
  uint32_t phase_tick_ = 0;
};

// The leak test's drop in % of the pumped rise; nothing when there was no
// rise (Ps not above Pa), where a drop has no value.
std::optional<double> PressureDrop(uint16_t pa, uint16_t ps, uint16_t pe);

}  // namespace gasstand
