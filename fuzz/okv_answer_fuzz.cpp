// The ОКВ line unit's answers as its set-up window reads them: the first
// byte picks the operator's requests (noise, thresholds, switches, a
// reflection scan, channel noise, crosstalk, output options) made between
// the poll ticks; the rest are the unit's answers (fuzz/line_answers.h),
// the identity among them, so every variant's texts are made. Every text is
// whole, the threshold bars stay on their scale, the scan state is one the
// window knows, and nothing reads outside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line_answers.h"
#include "lines/okv_setup.h"
#include "services/current_connection.h"

namespace {

void Requests(lines::OkvSetup& okv, uint8_t pick, int tick) {
  switch ((pick + tick) % 8) {
    case 0: okv.RequestNoise(); break;
    case 1: okv.ThresholdMoved(1 + (tick & 1), (pick * 7 + tick) & 0xFF); break;
    case 2: okv.RequestSwitch(pick & 1, pick & 2, pick & 4); break;
    case 3: okv.RequestReflection(1 + (tick & 1)); break;
    case 4: okv.RequestChannelNoise(); break;
    case 5: okv.RequestCrosstalk(); break;
    case 6: okv.RequestZero(); break;
    default: (void)okv.ApplyOptions(pick & 8, pick & 16, pick & 32); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  fuzzline::LineAnswers line(data + 1, size - 1);
  TZVDConnection* const saved = CurrentConnection;
  CurrentConnection = &line;
  {
    lines::OkvSetup okv(32);
    okv.set_paced(false);
    int scans = 0;
    okv.reflection_done = [&scans](int state) {
      if (state != 1 && state != 2) std::abort();
      ++scans;
    };
    (void)okv.Open();
    for (int tick = 0; tick < 48 && !line.used_up(); ++tick) {
      if (pick & 0x80 || tick % 3 == 0) Requests(okv, pick, tick);
      okv.Tick((pick & 0x40) == 0 || tick % 2 == 0);
      const int state = okv.reflection_state();
      if (state != 0 && state != 1 && state != 2 && state != 11 && state != 12) std::abort();
      for (int i = 0; i < 2; ++i)
        if (okv.threshold_position[i] < 0 || okv.threshold_position[i] > 255) std::abort();
      if (okv.frame().quality() > 100) std::abort();
    }
    for (int x = 0; x < 512; x += 37) {
      (void)lines::OkvSetup::CursorTime(x);
      (void)lines::OkvSetup::CursorDistance(x);
    }
    for (int y = 0; y < 260; y += 13) (void)okv.CursorLevel(y);
    (void)okv.ThresholdText(pick);
  }
  CurrentConnection = saved;
  return 0;
}
