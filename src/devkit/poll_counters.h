#pragma once
// The poll counters of a device window and their status text
// "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс". A family counts either
// every exchange (a good one as an exchange, a failed one as an error) or
// every poll cycle (each cycle an exchange, a cycle with a failure also an
// error).

#include <cstdint>
#include <string>

namespace devkit {

enum class CountBy { Exchange, Cycle };

class PollCounters {
 public:
  explicit PollCounters(CountBy by) : by_(by) {}

  // One exchange of the cycle. Counting by exchange it is counted at once;
  // counting by cycle a failed one marks the cycle failed.
  void CountExchange(bool ok);
  void MarkCycleFailed() { cycle_failed_ = true; }
  void ClearCycleFailed() { cycle_failed_ = false; }
  bool cycle_failed() const { return cycle_failed_; }

  // The end of a cycle that took `cycle_ms`: counting by cycle, the cycle
  // is counted (unless `count` is false); the status text is built anew.
  void EndCycle(uint32_t cycle_ms, bool count = true);

  const std::string& status_text() const { return status_text_; }
  uint32_t exchanges() const { return exchanges_; }
  uint32_t errors() const { return errors_; }
  uint32_t last_cycle_ms() const { return last_cycle_ms_; }
  void Reset() { exchanges_ = errors_ = 0; }

 private:
  CountBy by_;
  bool cycle_failed_ = false;
  uint32_t exchanges_ = 0;
  uint32_t errors_ = 0;
  uint32_t last_cycle_ms_ = 0;
  std::string status_text_;
};

// "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс"
std::string PollStatusText(uint32_t exchanges, uint32_t errors, uint32_t cycle_ms);

}  // namespace devkit
