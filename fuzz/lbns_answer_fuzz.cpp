// The ЛБН-С block's answers through its link (the worker thread that
// carries each line exchange) as its test window reads them: the first
// byte picks the page polled and the operator's commands, the rest (at most
// 48 exchanges: each one waits on the worker, about a millisecond) are the block's answers
// (fuzz/line_answers.h). The link quality stays a percentage, a loop's mode
// is one of the five or none, a loop's spread never turns over, and every
// key row names a slot of the table or none.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "line_answers.h"
#include "multiline/lbns_keys.h"
#include "multiline/lbns_test.h"
#include "services/current_connection.h"

namespace {

void Check(multiline::LbnsTest& test) {
  const float quality = test.link().quality();
  if (!(quality >= 0.0f && quality <= 100.0f)) std::abort();
  for (const multiline::LbnsLoop& loop : test.loops()) {
    if (loop.mode < -1 || loop.mode > 4) std::abort();
    if (loop.minimum > loop.maximum && !(loop.minimum == 255 && loop.maximum == 0)) std::abort();
  }
  for (const multiline::LbnsKeyRow& row : test.key_rows())
    if (row.slot < -1 || row.slot > multiline::kLbnsKeySlots) std::abort();
  if (test.select_row >= static_cast<int>(test.key_rows().size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  fuzzline::LineAnswers line(data + 1, std::min<size_t>(size - 1, 3 * 48));
  TZVDConnection* const saved = CurrentConnection;
  CurrentConnection = &line;
  {
    // The window's thread spins while an exchange waits, as it processes
    // its messages there.
    multiline::LbnsTest test(pick & 0x80 ? 255 : 40, [] { std::this_thread::yield(); });
    (void)test.Open();
    Check(test);
    if (pick & 0x01) test.ModeListChange(pick % 8, (pick >> 1) % 6);
    if (pick & 0x02) test.ModeLabelClick((pick >> 2) % 8);
    if (pick & 0x04) test.SetLed2Choice((pick >> 3) % 5);
    const int page = pick % 3;
    for (int tick = 0; tick < 3 && !line.used_up(); ++tick) {
      test.Tick(tick == 1 && (pick & 0x40) ? multiline::LbnsTest::kKeys : page);
      Check(test);
    }
    if (pick & 0x08) {
      test.ResetSmokeAlarms();
      test.AlarmBoxClick(10, pick & 0x10);
    }
    (void)test.KeyFileText();
  }
  CurrentConnection = saved;
  return 0;
}
