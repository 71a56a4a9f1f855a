/*
 * Runs a script as a state machine that Tick advances by at most one step per call. PlayStep is
 * the current frame, -1 when idle, and SetWritten and FaderStarted keep a SET or FADER from being
 * sent again while its pause runs. A failed write or fader start reports its status and stops the
 * script.
 */
#include "lighting/dmx_playback.h"

#include <cmath>

namespace lighting {

uint32_t DmxPauseMs(const DMX512FRAME& frame) {
  const double ms = frame.Pause * 1000.0;
  // Written as a negation so that NaN gives 0 too; the cap below precedes the cast, which is
  // undefined for values out of range.
  if (!(ms > 0)) return 0;
  if (ms >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(std::trunc(ms));
}

void DmxPlayer::Start(const DMX512FRAME_LIST& frames) {
  if (frames.Count() == 0) return;
  StepTick = now_ms();
  SetWritten = false;
  FaderStarted = false;
  PlayStep = 0;
}

void DmxPlayer::StopPlay() {
  SetWritten = false;
  FaderStarted = false;
  PlayStep = -1;
  if (Marker != -1 && on_marker) on_marker(-1);
  Marker = -1;
}

bool DmxPlayer::PlayWriteFrame(const DMX512FRAME& frame) {
  // Taken before the write, so the time the write takes counts towards the pause.
  StepTick = now_ms();
  const bool ok = write_frame && write_frame(frame);
  if (!ok) {
    Status(kDmxPlayWriteFailed);
    StopPlay();
  }
  return ok;
}

bool DmxPlayer::PlayStartFader(const DMX512FRAME& frame, uint32_t ms) {
  StepTick = now_ms();
  // The controller's fade time is a 16-bit register of milliseconds: a
  // longer fade (a script file written by hand) is not cut to its low 16
  // bits and sent as another time, the step fails and nothing is sent.
  const bool ok = ms <= 0xFFFF && start_fader && start_fader(frame, static_cast<uint16_t>(ms));
  if (!ok) {
    Status(kDmxPlayFaderFailed);
    StopPlay();
  }
  return ok;
}

bool DmxPlayer::ApplyFrame(const DMX512FRAME& frame) {
  if (frame.Action == kDmxFader) return PlayStartFader(frame, DmxPauseMs(frame));
  return PlayWriteFrame(frame);
}

void DmxPlayer::NextStep(const DMX512FRAME_LIST& frames) {
  PlayStep += 1;
  SetWritten = false;
  FaderStarted = false;
  if (PlayStep >= frames.Count()) {
    StopPlay();
    Status(kDmxPlayDone);
  }
}

bool DmxPlayer::TimeOfDayReached(const DMX512FRAME& frame) const {
  const double step = frame.Time - std::floor(frame.Time);
  // Compares within one day: at 09:00 a step for 08:00 runs at once.
  return time_of_day() >= step;
}

void DmxPlayer::Tick(const DMX512FRAME_LIST& frames) {
  // Catches a GOTO target past the end or a shortened script; it stops without the "done" status.
  if (PlayStep >= frames.Count()) PlayStep = -1;
  if (PlayStep < 0) {
    StopPlay();
    return;
  }
  if (PlayStep != Marker) {
    Marker = PlayStep;
    if (on_marker) on_marker(Marker);
  }
  const DMX512FRAME* frame = frames.Get(PlayStep);
  if (!frame) {
    StopPlay();
    return;
  }
  const uint32_t pause = DmxPauseMs(*frame);
  switch (frame->Action) {
    case kDmxSet:
      if (!SetWritten) {
        if (!PlayWriteFrame(*frame)) return;
        SetWritten = true;
      }
      if (static_cast<uint32_t>(now_ms() - StepTick) >= pause) NextStep(frames);
      break;
    case kDmxTime:
      // NextStep must not follow a failed write: StopPlay has set PlayStep to -1, and adding 1
      // would restart the script at frame 0.
      if (TimeOfDayReached(*frame) && PlayWriteFrame(*frame)) NextStep(frames);
      break;
    case kDmxPause:
      // StepTick still dates from the last write: after a SET of 2 s, a PAUSE of 5 s sends its
      // frame 3 s after the SET step ended.
      if (static_cast<uint32_t>(now_ms() - StepTick) >= pause && PlayWriteFrame(*frame)) NextStep(frames);
      break;
    case kDmxFader:
      if (!FaderStarted) {
        if (!PlayStartFader(*frame, pause)) return;
        FaderStarted = true;
        StepTick = now_ms();
      } else if (static_cast<uint64_t>(static_cast<uint32_t>(now_ms() - StepTick)) >= uint64_t{pause} + 10) {
        StepTick = now_ms();
        NextStep(frames);
      }
      break;
    case kDmxGoto: {
      StepTick = now_ms();
      const DMX512FRAME* next = frames.Get(PlayStep + 1);
      // Leaves a loop once the TIME step behind it is due; otherwise jumps to Target.
      if (next && next->Action == kDmxTime && TimeOfDayReached(*next))
        NextStep(frames);
      else
        PlayStep = frame->Target;
      break;
    }
    default:
      break;  // an unknown step holds the script until it is stopped
  }
}

}  // namespace lighting
