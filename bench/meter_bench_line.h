#pragma once
// What the benchmarks of a meter's poll share: the simulated meter on a
// pseudo-terminal mapped to a COM number, the timed loop of polls with the
// counters per poll and per exchange, and the loop that shows memory staying
// flat over many polls.

#include <benchmark/benchmark.h>

#include <termios.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "com_map.h"
#include "echo_line.h"
#include "resident_set.h"

// A simulated meter behind the master side of a pseudo-terminal, mapped as
// the COM port given. With `Pending` void every chunk the line reads goes to
// the meter's Take as it is; else the bytes gather in a `Pending` (a string
// or a byte vector) that the meter's Take consumes. Every answer the meter
// gives counts as one exchange.
template <class Meter, class Pending = void>
class MeterBenchLine {
 public:
  template <class... Args>
  MeterBenchLine(int com, speed_t speed, Args&&... meter_args)
      : meter_(std::forward<Args>(meter_args)...),
        line_(speed, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }) {
    if (line_.ok()) MapBenchCom(com, line_.path());
  }
  bool ok() const { return line_.ok(); }
  // The answers since the last call.
  size_t TakeAnswers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(answers_, 0);
  }
  // Runs `f` on the meter under the line's lock and gives back what it
  // gives (to set the meter up, read it, or empty its own records of what it
  // heard so that they do not grow over long runs).
  template <class F>
  decltype(auto) With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }

 private:
  struct NoPending {};

  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    if constexpr (std::is_void_v<Pending>) {
      out = meter_.Take(std::vector<uint8_t>(bytes, bytes + count));
    } else {
      pending_.insert(pending_.end(), bytes, bytes + count);
      out = meter_.Take(pending_);
    }
    if (!out.empty()) ++answers_;
    return out;
  }

  std::mutex mutex_;
  Meter meter_;
  std::conditional_t<std::is_void_v<Pending>, NoPending, Pending> pending_;
  size_t answers_ = 0;
  EchoLine line_;
};

// A window's view for a session that reports to it (ReportError,
// SetStatus, SetCaption, Refresh): it keeps the last error only.
template <class View>
struct NullMeterView : View {
  void ReportError(const std::string& text) override { error = text; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::string error;
};

// Skips the benchmark when the line has no pseudo-terminal.
template <class Line>
bool LineReady(benchmark::State& state, const Line& line) {
  if (line.ok()) return true;
  state.SkipWithError("no pseudo-terminal");
  return false;
}

// `error`, or `fallback` when it is empty.
inline std::string Failed(const std::string& error, const char* fallback) { return error.empty() ? fallback : error; }

// The polling thread's own CPU time and the wall time of the timed polls,
// and the exchanges they made.
struct PollTimes {
  double cpu = 0;
  double wall = 0;
  size_t exchanges = 0;
};

// Times `poll` (an empty text on success, else the failure's text) once per
// iteration; `count` after each gives the exchanges it made (outside the
// timed part). False, the benchmark skipped with the text, at a failure.
template <class Poll, class Count>
bool TimePolls(benchmark::State& state, Poll&& poll, Count&& count, PollTimes* times) {
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (const std::string error = poll(); !error.empty()) {
      state.SkipWithError(error.c_str());
      return false;
    }
    times->cpu += ThreadCpuSeconds() - c0;
    times->wall += WallSeconds() - w0;
    times->exchanges += count();
  }
  return true;
}

// "<unit>s_per_poll" (with `per_poll`), "wall_ms_per_<unit>" and
// "own_cpu_ms_per_<unit>".
inline void SetMsPerExchangeCounters(benchmark::State& state, const PollTimes& t, const std::string& unit,
                                     bool per_poll) {
  const double exchanges = static_cast<double>(t.exchanges);
  if (per_poll) state.counters[unit + "s_per_poll"] = exchanges / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_" + unit] = t.wall * 1e3 / exchanges;
  state.counters["own_cpu_ms_per_" + unit] = t.cpu * 1e3 / exchanges;
}

// exchanges_per_poll, wall_ms_per_poll and own_us_per_poll, and with any
// exchange wall_ms_per_exchange and own_us_per_exchange.
inline void SetPollCounters(benchmark::State& state, const PollTimes& t) {
  const double polls = static_cast<double>(state.iterations());
  state.counters["exchanges_per_poll"] = static_cast<double>(t.exchanges) / polls;
  state.counters["wall_ms_per_poll"] = t.wall * 1e3 / polls;
  state.counters["own_us_per_poll"] = t.cpu * 1e6 / polls;
  if (t.exchanges == 0) return;
  state.counters["wall_ms_per_exchange"] = t.wall * 1e3 / static_cast<double>(t.exchanges);
  state.counters["own_us_per_exchange"] = t.cpu * 1e6 / static_cast<double>(t.exchanges);
}

// Times `poll` (an empty text on success, else the failure's text) per
// iteration after `first` (the same or another poll, untimed: it opens the
// channel and sets its speed), the line's answers counted as exchanges,
// with the counters of SetPollCounters.
template <class Line, class First, class Poll>
void TimeLinePolls(benchmark::State& state, Line& line, First&& first, Poll&& poll) {
  if (const std::string error = first(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  line.TakeAnswers();
  PollTimes times;
  if (!TimePolls(state, poll, [&line] { return line.TakeAnswers(); }, &times)) return;
  SetPollCounters(state, times);
}

// The resident set after the 100th poll and after the last.
struct ResidentOverPolls {
  long after_100 = 0;
  long at_end = 0;
};

// Calls `poll` (an empty text on success, else the failure's text) `polls`
// times per iteration, `after` after each. False, the benchmark skipped
// with the text, at a failure.
template <class Poll, class After>
bool PollsResident(benchmark::State& state, int polls, Poll&& poll, After&& after, ResidentOverPolls* rss) {
  for (auto _ : state) {
    for (int i = 0; i < polls; ++i) {
      if (i == 100) rss->after_100 = ResidentKb();
      if (const std::string error = poll(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
      }
      after();
    }
    rss->at_end = ResidentKb();
  }
  return true;
}

// BM_...MemoryOverTenThousand...: 10,000 polls, the counters
// rss_kb_after_100 and rss_kb_after_10000.
template <class Poll, class After>
void MemoryOverTenThousandPolls(benchmark::State& state, Poll&& poll, After&& after) {
  ResidentOverPolls rss;
  if (!PollsResident(state, 10000, std::forward<Poll>(poll), std::forward<After>(after), &rss)) return;
  state.counters["rss_kb_after_100"] = static_cast<double>(rss.after_100);
  state.counters["rss_kb_after_10000"] = static_cast<double>(rss.at_end);
}

// rss_kb_after_100, rss_kb_at_end and rss_kb_growth.
inline void SetResidentGrowthCounters(benchmark::State& state, const ResidentOverPolls& rss) {
  state.counters["rss_kb_after_100"] = static_cast<double>(rss.after_100);
  state.counters["rss_kb_at_end"] = static_cast<double>(rss.at_end);
  state.counters["rss_kb_growth"] = static_cast<double>(rss.at_end - rss.after_100);
}
