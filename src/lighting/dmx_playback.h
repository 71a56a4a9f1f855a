#pragma once
// The player of a lighting script, without the window: a 20 ms tick walks
// the frames as SET, TIME, PAUSE, FADER and GOTO steps and, when a step
// says so, writes its frame to the controller's output or starts the
// controller's fader towards it. Every wait is measured from StepTick: set
// at the start, whenever a frame is written or a fader started, when a
// FADER step ends and when a GOTO step runs (not when a SET or PAUSE step
// ends). Tick differences are taken on unsigned 32-bit values, so the wrap
// of the millisecond tick does no harm.

#include <cstdint>
#include <functional>
#include <string>

#include "lighting/dmx_frame.h"

namespace lighting {

inline constexpr const char* kDmxPlayWriteFailed = "Ошибка записи в R-DMX...";
inline constexpr const char* kDmxPlayFaderFailed = "Ошибка записи в R-DMX FADER...";
inline constexpr const char* kDmxPlayDone = "Успешно выполнено...";

// A step's pause in ms: seconds × 1000 truncated; negative or unreadable
// pauses count as 0, pauses beyond the 32-bit tick as its largest value.
uint32_t DmxPauseMs(const DMX512FRAME& frame);

class DmxPlayer {
 public:
  // The controller operations (true on success) and the clocks.
  std::function<bool(const DMX512FRAME&)> write_frame;
  std::function<bool(const DMX512FRAME&, uint16_t ms)> start_fader;
  std::function<uint32_t()> now_ms;
  // The local time of day as a fraction of a day.
  std::function<double()> time_of_day;
  // Status panel 0.
  std::function<void(const std::string&)> on_status;
  // The marker moved to the step (-1: hidden).
  std::function<void(int step)> on_marker;

  int PlayStep = -1;
  uint32_t StepTick = 0;
  bool SetWritten = false;
  bool FaderStarted = false;
  int Marker = -1;

  bool Playing() const { return PlayStep >= 0; }
  // Nothing for a script without frames; a running script restarts.
  void Start(const DMX512FRAME_LIST& frames);
  void StopPlay();
  bool PlayWriteFrame(const DMX512FRAME& frame);
  bool PlayStartFader(const DMX512FRAME& frame, uint32_t ms);
  // "Применить кадр": a FADER frame starts the fader, any other is written.
  bool ApplyFrame(const DMX512FRAME& frame);
  void NextStep(const DMX512FRAME_LIST& frames);
  void Tick(const DMX512FRAME_LIST& frames);

 private:
  bool TimeOfDayReached(const DMX512FRAME& frame) const;
  void Status(const std::string& text) {
    if (on_status) on_status(text);
  }
};

}  // namespace lighting
