/*
 * Runs one timer-driven cycle in which the listening window is measured from the tick stored in
 * state 0, so transmitting time counts against it.
 */
#include "radio/bench/auto_read.h"

namespace radio {

std::optional<std::string> AutoReadCycle::Step(bool has_receiver) {
  switch (state_) {
    case 0:
      start_tick_ = Now();
      if (StartTransmission && StartTransmission()) state_ = 1;
      return std::nullopt;
    case 1:
      if (!has_receiver) return std::nullopt;
      if (!Transmitting || !Transmitting()) {
        state_ = 2;
        return std::nullopt;
      }
      return "Считывание (Передача)..." + std::to_string((Now() - start_tick_) / 1000);
    default: {
      // Unsigned subtraction keeps the elapsed time right across a tick wraparound.
      const uint32_t passed = Now() - start_tick_;
      if (passed < kListenMs) return "Считывание (Прием)..." + std::to_string(passed / 1000);
      state_ = 0;
      return std::nullopt;
    }
  }
}

}  // namespace radio
