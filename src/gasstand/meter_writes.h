#pragma once
// What the stand writes into a radio gas meter outside the run: the three
// flow corrections typed by the operator (or zeroed), the pressure
// correction coefficient and the counter reading, for the meter of the
// place chosen in a ramp grid. The commands are queued in the radio block
// window's task queue (TaskQueueCommands), with the reception info the
// meter was last heard with; nothing is queued while that window is closed.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gasstand/ramp_places.h"

namespace radio {
class RadioTaskQueue;
}

namespace gasstand {

// The pressure correction's EPROM address in the meter.
inline constexpr uint8_t kPressureCorrectionAddress = 0x43;

// The flow corrections the meter's byte carries (x * 15.36 within
// -128..127 for 2 poles, the narrowest scale, so every meter's byte carries
// them), as the operator may type them.
inline constexpr double kCorrectionTypedMin = -8.33;
inline constexpr double kCorrectionTypedMax = 8.26;

// The meter commands through the radio block window's task queue; `queue`
// gives the queue while that window is open and null otherwise.
class TaskQueueCommands final : public MeterCommands {
 public:
  explicit TaskQueueCommands(std::function<radio::RadioTaskQueue*()> queue) : queue_(std::move(queue)) {}
  bool Open() const override { return queue_ && queue_() != nullptr; }
  void QueueGasValve(const TTDVE& route, uint32_t serial, bool close) override;
  void QueueCounterCorrection(const TTDVE& route, uint32_t serial, uint8_t qmin, uint8_t q02max,
                              uint8_t qmax) override;
  void QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres) override;
  void QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string& text) override;

 private:
  std::function<radio::RadioTaskQueue*()> queue_;
};

// The place of a ramp grid's row: ramp 1's when its page is shown, else
// ramp 2's; nothing for a row outside 0..7 or a place without a meter.
std::optional<int> SelectedPlace(const StandPlaces& places, bool ramp1_page, int row);

// The flow-correction dialog's three fields (Qmin, 0.2 Qmax, Qmax) from the
// place's last packet when it is a 'g' packet ("0.000", the user's decimal
// separator); nothing otherwise.
std::optional<std::array<std::string, 3>> CorrectionDialogTexts(const RAMP_PLACE& place);

// The three typed corrections (Qmin, 0.2 Qmax, Qmax) as numbers the
// meter's byte carries; the refusal's text (with its range) of the first
// that is not.
struct TypedCorrections {
  std::array<double, 3> values{};
  std::string refusal;  // empty: all taken
};
TypedCorrections ReadTypedCorrections(const std::array<std::string, 3>& texts);

// The pressure correction byte of P = (Kp - 1) x 100: the integer part of
// P * 0.01 * 1536; nothing when it does not fit the meter's signed byte.
std::optional<uint8_t> PressureCorrectionByte(double percent);

// The pressure correction queued as an EPROM write of p and NOT p at 0x43;
// false (nothing queued) for serial 0 or a value the byte cannot carry.
bool WritePressureCorrection(MeterCommands* commands, uint32_t serial, const TTDVE& info, double percent);

}  // namespace gasstand
