#pragma once
// What the verification window writes into radio gas meters from the popups
// of its two meter lists (the meters heard by radio and the meters placed on
// the bench): a counter reading, a correction volume, the pressure
// correction and a new serial number; and the valve command that opens a
// placed meter's gas supply before a run. Every command is queued on the
// radio block window's task queue, which sends it when the meter listens,
// retries and shows the result on its task tiles; nothing is queued while
// that window is closed. The operator's texts become numbers only through
// the typed-number module and a value out of range is refused with its
// range, never cut to fit.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gasstand/meter_table.h"
#include "gasstand/serial_range.h"
#include "gasverify/verify_bench.h"
#include "radio/received_packet.h"

namespace radio {
class RadioTaskQueue;
}

namespace gasverify {

// The bench's commands and the list commands, as the radio block window
// queues them.
class MeterRadio : public VerifyCommands {
 public:
  // False while the radio block window is closed: the commands below then
  // queue nothing.
  virtual bool Present() const = 0;
  // The reception info of the window's default sending receiver (for a meter
  // chosen in the heard list).
  virtual TTDVE DefaultSendInfo() const = 0;
  virtual void QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                               const std::string& text) = 0;
  virtual void QueueParamWrite(const TTDVE& route, uint32_t serial, uint8_t param, uint32_t value) = 0;
  virtual void QueueIrbasSerialChange(const TTDVE& route, uint32_t serial, uint32_t new_serial) = 0;
  // Opens (close false) or closes the meter's gas valve.
  virtual void QueueGasValve(const TTDVE& route, uint32_t serial, bool close) = 0;
};

// The commands through the radio block window's task queue; `queue` gives
// the queue while that window is open and null otherwise. All of them go
// directly, not through a retransmitter.
class WorkbenchMeterRadio final : public MeterRadio {
 public:
  explicit WorkbenchMeterRadio(std::function<radio::RadioTaskQueue*()> queue) : queue_(std::move(queue)) {}
  void QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres, bool send_at_once) override;
  void QueueCounterCorrection(const TTDVE& route, uint32_t serial, const MeterCorrectionWrite& write) override;
  void QueueCalibrationExtend(const TTDVE& route, uint32_t serial) override;
  bool Present() const override;
  TTDVE DefaultSendInfo() const override;
  void QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string& text) override;
  void QueueParamWrite(const TTDVE& route, uint32_t serial, uint8_t param, uint32_t value) override;
  void QueueIrbasSerialChange(const TTDVE& route, uint32_t serial, uint32_t new_serial) override;
  void QueueGasValve(const TTDVE& route, uint32_t serial, bool close) override;

 private:
  std::function<radio::RadioTaskQueue*()> queue_;
};

// A refusal: the text shown to the operator (the typed text and its range).
struct Refusal {
  std::string text;
};

// The meter keeps whole litres in 32 bits: the largest reading in m3.
inline constexpr double kMaxReadingM3 = 4294967.295;
// The parameter that carries a correction volume in litres.
inline constexpr uint8_t kCorrectionVolumeParam = 3;
// The EPROM address of the pressure correction byte and its complement.
inline constexpr uint8_t kPressureCorrectionEprom = 67;

// "Записать показания в счетчик...": the typed reading in m3 (',' or '.'),
// queued in litres, in its turn (not at once). Nothing for serial 0.
std::optional<Refusal> WriteCounterReading(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                           const std::string& typed_m3);
// "Записать объём коррекции в счетчик...": the typed whole number of
// litres as parameter 3. An empty text queues nothing.
std::optional<Refusal> WriteCorrectionVolume(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                             const std::string& typed_litres);
// The pressure correction bytes c, c XOR 0xFF of a correction in percent:
// c = trunc(p * 0.01 * 1536); nothing when c does not fit the meter's
// signed byte (one unit is 1/1536 of the reading).
std::optional<std::array<uint8_t, 2>> PressureCorrectionBytes(double percent);
// Queues the pressure correction as the EPROM write at address 67 with the
// text "Запись коррекции по давлению"; a correction the byte cannot carry
// is refused.
std::optional<Refusal> WritePressureCorrection(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                               double percent);

// A typed serial "year-number" (year 0..255, number 0..65535); the refusal
// names the field that is not one.
struct TypedSerial {
  uint32_t serial = 0;
  std::optional<Refusal> refusal;
};
TypedSerial ReadTypedSerial(const std::string& text);

// "Изменение серийного номера...": record `index` of the heard table goes
// to the typed serial. The same serial, or a closed radio block window,
// sends nothing; otherwise the change is queued with the reception info of
// the meter's last packet and the record waits for the new serial.
std::optional<Refusal> ChangeMeterSerial(MeterRadio* radio, gasstand::METER_TABLE& table, int index,
                                         const std::string& typed);

// The serial range of the heard list typed into "от" and "до" (each
// "year-number", read whole). A text that is no block name is refused:
// nothing leaves the table and `in_force`, the range the list shows,
// stays. Otherwise the typed range becomes `in_force`; nothing leaves when
// "до" lies below "от", else the meters outside the range (ends included in
// it) leave the table.
struct AppliedSerialRange {
  std::optional<Refusal> refusal;
  int removed = 0;
};
AppliedSerialRange ApplySerialRange(gasstand::METER_TABLE& table, gasstand::SerialRange& in_force,
                                    const std::string& from, const std::string& to);

}  // namespace gasverify
