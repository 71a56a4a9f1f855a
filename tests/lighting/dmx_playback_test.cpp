// The lighting script player on a fake clock: what is written or faded and
// when, SET/PAUSE waits measured from the write, FADER waits with their
// 10 ms margin, GOTO loops and TIME steps, a GOTO beyond the script, write
// failures that stop the script, and the wrap of the millisecond tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lighting/dmx_playback.h"

namespace {

using lighting::DMX512FRAME;
using lighting::DMX512FRAME_LIST;

struct Event {
  uint32_t t;
  char kind;  // 'w' frame written, 'f' fader started
  int frame;  // the frame's marker value (Value[0])
  uint16_t ms;
};

struct Bench {
  DMX512FRAME_LIST frames;
  lighting::DmxPlayer player;
  uint32_t now = 0;
  double day = 0.5;  // noon
  bool fail_writes = false;
  bool fail_fader = false;
  std::vector<Event> events;
  std::vector<std::string> texts;
  std::vector<int> markers;

  explicit Bench(uint32_t start = 1000) : now(start) {
    player.now_ms = [this] { return now; };
    player.time_of_day = [this] { return day; };
    player.write_frame = [this](const DMX512FRAME& f) {
      events.push_back({now, 'w', f.Value[0], 0});
      return !fail_writes;
    };
    player.start_fader = [this](const DMX512FRAME& f, uint16_t ms) {
      events.push_back({now, 'f', f.Value[0], ms});
      return !fail_fader;
    };
    player.on_status = [this](const std::string& t) { texts.push_back(t); };
    player.on_marker = [this](int m) { markers.push_back(m); };
  }
  DMX512FRAME* Step(uint8_t action, double pause, int target = 0, double time = 0) {
    DMX512FRAME* f = frames.Add();
    f->Action = action;
    f->Pause = pause;
    f->Target = target;
    f->Time = time;
    f->Value[0] = static_cast<uint8_t>(frames.Count());  // 1-based marker
    return f;
  }
  // 20 ms ticks until `until` ms after the start or the script stops.
  void Run(uint32_t span) {
    const uint32_t start = now;
    player.Start(frames);
    while (static_cast<uint32_t>(now - start) <= span && player.Playing()) {
      player.Tick(frames);
      now += 20;
    }
  }
};

}  // namespace

TEST(DmxPlayback, SetThenPauseCountsFromTheWrite) {
  Bench b;
  b.Step(lighting::kDmxSet, 2);
  b.Step(lighting::kDmxPause, 3);
  b.Run(60000);
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].t, 1000u);
  EXPECT_EQ(b.events[0].frame, 1);
  EXPECT_EQ(b.events[1].t, 4000u) << "both waits from the SET write";
  EXPECT_EQ(b.events[1].frame, 2);
  ASSERT_EQ(b.texts.size(), 1u);
  EXPECT_EQ(b.texts[0], "Успешно выполнено...");
  EXPECT_FALSE(b.player.Playing());
  EXPECT_EQ(b.markers.back(), -1) << "the marker is hidden when the script ends";
}

TEST(DmxPlayback, FaderThenSet) {
  Bench b;
  b.Step(lighting::kDmxFader, 1.5);
  b.Step(lighting::kDmxSet, 1);
  b.Run(60000);
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].kind, 'f');
  EXPECT_EQ(b.events[0].t, 1000u);
  EXPECT_EQ(b.events[0].ms, 1500);
  EXPECT_EQ(b.events[1].kind, 'w');
  EXPECT_GE(b.events[1].t, 1000u + 1510u);
  EXPECT_LE(b.events[1].t, 1000u + 1510u + 40u);
  EXPECT_EQ(b.texts, std::vector<std::string>{"Успешно выполнено..."});
}

TEST(DmxPlayback, GotoLoopAlternatesEverySecond) {
  Bench b;
  b.Step(lighting::kDmxSet, 1);
  b.Step(lighting::kDmxSet, 1);
  b.Step(lighting::kDmxGoto, 0, 0);
  b.Run(10000);
  EXPECT_TRUE(b.player.Playing()) << "the loop runs for ever";
  ASSERT_GE(b.events.size(), 8u);
  for (size_t i = 0; i + 1 < b.events.size(); ++i) {
    EXPECT_EQ(b.events[i].frame, i % 2 == 0 ? 1 : 2) << i;
    const uint32_t gap = b.events[i + 1].t - b.events[i].t;
    EXPECT_GE(gap, 1000u) << i;
    EXPECT_LE(gap, 1040u) << i;
  }
  EXPECT_TRUE(b.texts.empty());
}

TEST(DmxPlayback, TimeStepsPassedFireAtOnceAndGotoWaitsForTheTimeOfDay) {
  Bench passed;
  passed.day = 0.8;  // 19:12
  passed.Step(lighting::kDmxTime, 0, 0, 0.75);
  passed.Run(100);
  ASSERT_EQ(passed.events.size(), 1u);
  EXPECT_EQ(passed.events[0].t, 1000u);
  EXPECT_EQ(passed.texts, std::vector<std::string>{"Успешно выполнено..."});

  // SET 1 s, GOTO 1, TIME 18:00, SET 5 s, started before 18:00.
  Bench b;
  b.day = 0.74;
  b.Step(lighting::kDmxSet, 1);
  b.Step(lighting::kDmxGoto, 0, 0);
  b.Step(lighting::kDmxTime, 0, 0, 0.75);
  b.Step(lighting::kDmxSet, 5);
  b.player.Start(b.frames);
  for (int i = 0; i < 160; ++i, b.now += 20) b.player.Tick(b.frames);  // 3.2 s
  for (const Event& e : b.events) EXPECT_EQ(e.frame, 1);
  EXPECT_GE(b.events.size(), 3u);
  b.day = 0.75;
  const size_t before = b.events.size();
  for (int i = 0; i < 400 && b.player.Playing(); ++i, b.now += 20) b.player.Tick(b.frames);
  ASSERT_GE(b.events.size(), before + 2);
  const Event& time_step = b.events[b.events.size() - 2];
  const Event& last = b.events.back();
  EXPECT_EQ(time_step.frame, 3);
  EXPECT_EQ(last.frame, 4);
  EXPECT_FALSE(b.player.Playing());
  EXPECT_EQ(b.texts, std::vector<std::string>{"Успешно выполнено..."});
}

TEST(DmxPlayback, GotoBeyondTheLastFrameStopsWithoutAText) {
  Bench b;
  b.Step(lighting::kDmxSet, 0);
  b.Step(lighting::kDmxGoto, 0, 7);
  b.Run(1000);
  EXPECT_FALSE(b.player.Playing());
  EXPECT_EQ(b.events.size(), 1u);
  EXPECT_TRUE(b.texts.empty());
}

TEST(DmxPlayback, FailedWritesStopWithTheirTexts) {
  Bench b;
  b.fail_writes = true;
  b.Step(lighting::kDmxSet, 1);
  b.Step(lighting::kDmxSet, 1);
  b.Run(5000);
  EXPECT_EQ(b.events.size(), 1u) << "nothing more after the failure";
  EXPECT_EQ(b.texts, std::vector<std::string>{"Ошибка записи в R-DMX..."});
  EXPECT_FALSE(b.player.Playing());

  Bench f;
  f.fail_fader = true;
  f.Step(lighting::kDmxFader, 1);
  f.Run(5000);
  EXPECT_EQ(f.texts, std::vector<std::string>{"Ошибка записи в R-DMX FADER..."});

  // Applying a frame by hand while playing: a failure stops the script.
  Bench a;
  a.Step(lighting::kDmxSet, 10);
  a.player.Start(a.frames);
  a.player.Tick(a.frames);
  a.fail_writes = true;
  EXPECT_FALSE(a.player.ApplyFrame(*a.frames.Get(0)));
  EXPECT_FALSE(a.player.Playing());
}

TEST(DmxPlayback, ZeroFaderLongFaderAndTickWrap) {
  Bench zero(0xFFFFFFF0u);  // the tick wraps during the run
  zero.Step(lighting::kDmxFader, 0);
  zero.Step(lighting::kDmxSet, 0.1);
  zero.Run(5000);
  ASSERT_EQ(zero.events.size(), 2u);
  EXPECT_EQ(zero.events[0].ms, 0);
  // The step ends at the next tick, the SET frame goes out on the one after.
  EXPECT_EQ(static_cast<uint32_t>(zero.events[1].t - zero.events[0].t), 40u);
  EXPECT_EQ(zero.texts, std::vector<std::string>{"Успешно выполнено..."});

  // A fade longer than the controller's 16-bit millisecond register (a
  // script file written by hand) is not sent cut to its low 16 bits (70 s
  // once went out as 4.464 s): the step fails and playback stops.
  Bench longer;
  longer.Step(lighting::kDmxFader, 70);
  longer.player.Start(longer.frames);
  longer.player.Tick(longer.frames);
  EXPECT_TRUE(longer.events.empty());
  EXPECT_EQ(longer.texts, std::vector<std::string>{"Ошибка записи в R-DMX FADER..."});
  EXPECT_FALSE(longer.player.Playing());
  Bench longest;
  longest.Step(lighting::kDmxFader, 65.535);
  longest.player.Start(longest.frames);
  longest.player.Tick(longest.frames);
  ASSERT_EQ(longest.events.size(), 1u);
  EXPECT_EQ(longest.events[0].ms, 65535);

  Bench empty;
  empty.player.Start(empty.frames);
  EXPECT_FALSE(empty.player.Playing());
}

TEST(DmxPlayback, PlayTwiceRestartsAtStepZero) {
  Bench b;
  b.Step(lighting::kDmxSet, 0);
  b.Step(lighting::kDmxSet, 60);
  b.player.Start(b.frames);
  b.player.Tick(b.frames);
  b.now += 20;
  b.player.Tick(b.frames);
  EXPECT_EQ(b.player.PlayStep, 1);
  b.player.Start(b.frames);
  EXPECT_EQ(b.player.PlayStep, 0);
  b.player.Tick(b.frames);
  EXPECT_EQ(b.markers.back(), 0) << "the marker jumps back";
}
