#pragma once
// A UPS on the Megatec serial text protocol as an instrument of the
// registry (type 17): the status query "Q1" and its answer
// "(in fault out load freq battery temp flags", the operator's commands
// (tests, beeper, cancel, shutdown), and the worker that polls the UPS
// every 500 ms and sends one pending command at a time. The worker reports
// to its window through a callback that the window hands to its own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "instruments/device.h"

class device_transceiver;

class device_MEGATEC final : public rs_device {
 public:
  static constexpr uint32_t kMegatecType = 17;
  device_MEGATEC();

  // Values of the last "Q1" answer (the load as a fraction).
  float input_voltage = 0;
  float input_fault_voltage = 0;
  float output_voltage = 0;
  float load = 0;
  float input_frequency = 0;
  float battery_voltage = 0;
  float temperature = 0;

  // Each character of `text` as a request of its own, then a carriage
  // return whose answer (up to 128 bytes, ended by a carriage return) is
  // returned without it; nothing when no answer came.
  std::optional<std::string> Query(device_transceiver* transceiver, const std::string& text);
  // The command and a carriage return: true unless the UPS echoes the
  // command (it does so with a command it does not support).
  bool SendCommand(device_transceiver* transceiver, const std::string& command);
  // 2 for an answer "(" and a number; 3 otherwise with the reason.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The window makes its own connection in its worker.
  void show_window() override { show_registered_window(false); }
};

namespace engineering {

struct MegatecStatus {
  float input = 0, input_fault = 0, output = 0;
  int load = 0;
  float frequency = 0, battery = 0, temperature = 0;
  std::string flags;  // b7 .. b0
};
// The fields of a "Q1" answer; nothing when fewer than eight were read.
std::optional<MegatecStatus> ParseMegatecQ1(const std::string& answer);
// The memo's lines, each ended by CR LF.
std::string MegatecMemoText(const MegatecStatus& status);
// The UPS test's minutes and the shutdown's delay in minutes as the UPS
// takes them.
inline constexpr int kMegatecTestMinutesMin = 1;
inline constexpr int kMegatecTestMinutesMax = 99;
inline constexpr double kMegatecShutdownMin = 0.1;
inline constexpr double kMegatecShutdownMax = 10;
// "T%02d" of the minutes typed, one whole number 1..99; otherwise nothing
// and `refusal` (when given) holds the message with the range: 150 is not
// sent as 99, nor 0 as 1.
std::optional<std::string> MegatecTestCommand(const std::string& minutes_text, std::string* refusal = nullptr);
// "S%.1f" of the delay typed, a decimal number 0.1..10 with ',' or '.';
// otherwise nothing and `refusal` holds the message with the range.
std::optional<std::string> MegatecShutdownCommand(const std::string& delay_text, std::string* refusal = nullptr);

// Registers device_MEGATEC with the instrument registry.
void RegisterMegatecDevice();

class MegatecWorker {
 public:
  struct Report {
    std::string status;  // empty: unchanged
    std::string memo;    // empty: unchanged
    int load = -1;       // the bar's percentage; -1: unchanged
    bool enable_actions = false;
  };
  MegatecWorker(device_MEGATEC& ups, std::function<void(const Report&)> report);
  ~MegatecWorker();
  MegatecWorker(const MegatecWorker&) = delete;
  MegatecWorker& operator=(const MegatecWorker&) = delete;

  void Start();
  // Asks the worker to end, ends its wait for an answer and joins it.
  void Stop();
  // The command to send after the next poll; false while one is pending.
  bool SetCommand(const std::string& command);
  bool running() const { return thread_.joinable(); }

 private:
  void Run();
  // Waits up to `ms` in 10 ms steps; false when asked to end.
  bool Wait(int ms);

  device_MEGATEC& ups_;
  std::function<void(const Report&)> report_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::mutex mutex_;
  std::string pending_;
};

}  // namespace engineering
