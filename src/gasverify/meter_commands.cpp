/*
 * Turns what an operator enters for a radio gas meter into tasks on the radio queue. The free
 * functions check the text or number first and return a Refusal with the range when it does not
 * fit; a value that passes goes to MeterRadio, whose workbench version asks for the queue anew and
 * drops the command when there is none. An empty result therefore means not refused, which is not
 * the same as queued. ChangeMeterSerial and ApplySerialRange also alter the meter table handed to
 * them.
 */
#include "gasverify/meter_commands.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "gasstand/meter_writes.h"
#include "radio/counters/tile_block_write.h"
#include "radio/packet_format.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace gasverify {

void WorkbenchMeterRadio::QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres, bool send_at_once) {
  if (radio::RadioTaskQueue* q = queue_())
    q->QueueIrbasValueWrite(route, serial, litres, send_at_once, radio::ClearRetransAddr());
}

void WorkbenchMeterRadio::QueueCounterCorrection(const TTDVE& route, uint32_t serial,
                                                 const MeterCorrectionWrite& write) {
  radio::RadioTaskQueue* q = queue_();
  if (!q) return;
  const auto byte = [](const std::array<int8_t, 3>& c) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
  };
  // The block takes both sets of flags; typed is the plain negation of computed, so no value can
  // be marked as both or as neither.
  const std::array<bool, 3> typed{!write.computed[0], !write.computed[1], !write.computed[2]};
  radio_counters::TileBlockWrite block = radio_counters::CounterCorrectionBlock(
      route, serial, byte(write.basis), byte(write.codes), typed, write.computed, write.changed);
  // An empty number keeps whatever the block came with; this has to happen before the block is
  // moved into the queue.
  if (!write.number.empty()) block.number = write.number;
  radio_counters::QueueTileBlockWrite(*q, std::move(block));
}

void WorkbenchMeterRadio::QueueCalibrationExtend(const TTDVE& route, uint32_t serial) {
  // The task carries the wall-clock time in milliseconds since 1970, read when the command is
  // queued, not when it is sent.
  if (radio::RadioTaskQueue* q = queue_())
    q->QueueCalibrationExtend(route, serial, radio::ClearRetransAddr(), std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

bool WorkbenchMeterRadio::Present() const { return queue_() != nullptr; }

TTDVE WorkbenchMeterRadio::DefaultSendInfo() const {
  radio::RadioTaskQueue* q = queue_();
  return q && q->DefaultSendInfo ? q->DefaultSendInfo() : TTDVE{};
}

void WorkbenchMeterRadio::QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address,
                                          std::span<const uint8_t> data, const std::string& text) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueEpromWrite(route, serial, address, data, radio::ClearRetransAddr(), text, 0);
}

void WorkbenchMeterRadio::QueueParamWrite(const TTDVE& route, uint32_t serial, uint8_t param, uint32_t value) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueParamWrite(route, serial, param, value, radio::ClearRetransAddr());
}

void WorkbenchMeterRadio::QueueIrbasSerialChange(const TTDVE& route, uint32_t serial, uint32_t new_serial) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueIrbasSerialChange(route, serial, new_serial, radio::ClearRetransAddr());
}

void WorkbenchMeterRadio::QueueGasValve(const TTDVE& route, uint32_t serial, bool close) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueGasValve(route, serial, close, 0, 0, radio::ClearRetransAddr());
}

std::optional<Refusal> WriteCounterReading(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                           const std::string& typed_m3) {
  // Checked before the serial and the radio, so a bad text is refused even when nothing could be
  // sent. The upper limit times 1000 is 4294967295, the largest 32-bit count; 12.5 m3 goes out as
  // 12500.
  const std::optional<double> m3 = foundation::ReadFieldDecimal(typed_m3, 0.0, kMaxReadingM3);
  if (!m3) return Refusal{foundation::FieldRangeMessage(typed_m3, 0.0, kMaxReadingM3, 3)};
  // The task queue takes the reading in litres, as the meter keeps it.
  if ((serial & 0xFFFFFF) != 0 && radio) radio->QueueIrbasValueWrite(route, serial, *m3 * 1000.0, false);
  return std::nullopt;
}

std::optional<Refusal> WriteCorrectionVolume(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                             const std::string& typed_litres) {
  if (typed_litres.empty()) return std::nullopt;
  const std::optional<int64_t> litres = foundation::ReadFieldInteger(typed_litres, 0, 0xFFFFFFFFLL, false);
  if (!litres) return Refusal{foundation::FieldRangeMessage(typed_litres, 0, 0xFFFFFFFFLL)};
  // The low 24 bits decide whether there is a meter to address, so 0x01000000 counts as no serial.
  // The range above makes the cast to 32 bits lossless.
  if ((serial & 0xFFFFFF) != 0 && radio)
    radio->QueueParamWrite(route, serial, kCorrectionVolumeParam, static_cast<uint32_t>(*litres));
  return std::nullopt;
}

std::optional<std::array<uint8_t, 2>> PressureCorrectionBytes(double percent) {
  // The stand writes the same byte: one rule for both windows.
  const std::optional<uint8_t> c = gasstand::PressureCorrectionByte(percent);
  if (!c) return std::nullopt;
  // By the header's formula 1 % gives 15.36, cut to 15, so the pair is 0x0F, 0xF0; -1 % gives -15,
  // so 0xF1, 0x0E. The XOR works on int, hence the cast.
  return std::array<uint8_t, 2>{*c, static_cast<uint8_t>(*c ^ 0xFF)};
}

std::optional<Refusal> WritePressureCorrection(MeterRadio* radio, const TTDVE& route, uint32_t serial,
                                               double percent) {
  const auto bytes = PressureCorrectionBytes(percent);
  if (!bytes) {
    // The byte carries -128..127 units of 1/1536.
    const double low = -128 * 100.0 / 1536.0, high = 127.99 * 100.0 / 1536.0;
    // The limits come to about -8.33 and 8.33 %; 127.99 stands for the top because truncation
    // still brings fractions above 127 down to it. NaN and infinity are shown as a question mark.
    return Refusal{foundation::FieldRangeMessage(std::isfinite(percent) ? FormatFloat2(static_cast<float>(percent)) : "?", low, high, 2)};
  }
  if ((serial & 0xFFFFFF) != 0 && radio)
    radio->QueueEpromWrite(route, serial, kPressureCorrectionEprom, *bytes, "Запись коррекции по давлению");
  return std::nullopt;
}

TypedSerial ReadTypedSerial(const std::string& text) {
  TypedSerial out;
  // Splits at the first dash: 1-2-3 has the year 1 and the number text 2-3. Without a dash the
  // whole text is the number and the year text is empty.
  const size_t dash = text.find('-');
  const std::string year_text = dash == std::string::npos ? std::string() : text.substr(0, dash);
  const std::string number_text = dash == std::string::npos ? text : text.substr(dash + 1);
  const auto year = foundation::ReadFieldInteger(year_text, 0, 255, false);
  if (!year) {
    out.refusal = Refusal{foundation::FieldRangeMessage(year_text, 0, 255)};
    return out;
  }
  const auto number = foundation::ReadFieldInteger(number_text, 0, 65535, false);
  if (!number) {
    out.refusal = Refusal{foundation::FieldRangeMessage(number_text, 0, 65535)};
    return out;
  }
  // The year lies above the 16 bits of the number: 12-345 gives 12 * 65536 + 345 = 786777. The
  // ranges checked above keep the two from overlapping.
  out.serial = static_cast<uint32_t>(*year) << 16 | static_cast<uint32_t>(*number);
  return out;
}

std::optional<Refusal> ChangeMeterSerial(MeterRadio* radio, gasstand::METER_TABLE& table, int index,
                                         const std::string& typed) {
  if (index < 0 || index >= gasstand::kMeterTableSize) return std::nullopt;
  gasstand::METER_RECORD& record = table.Records[index];
  if (record.Serial == 0 || typed.empty()) return std::nullopt;
  const TypedSerial wanted = ReadTypedSerial(typed);
  if (wanted.refusal) return wanted.refusal;
  // Comes after the reading of the text, so a malformed serial is reported even with the window
  // closed.
  if (wanted.serial == record.Serial || !radio || !radio->Present()) return std::nullopt;
  radio->QueueIrbasSerialChange(record.Info, record.Serial, wanted.serial);
  // Serial keeps its old value here; the new one is noted beside it, and after the queueing, so a
  // record does not wait for a change that was not requested.
  record.ReplacementSerial = wanted.serial;
  return std::nullopt;
}

AppliedSerialRange ApplySerialRange(gasstand::METER_TABLE& table, gasstand::SerialRange& in_force,
                                    const std::string& from, const std::string& to) {
  AppliedSerialRange applied;
  // Has to run before the removal, which uses the limits it puts into in_force. A refusal returns
  // before a meter can leave the table.
  if (auto refusal = gasstand::TakeSerialRange(in_force, from, to)) {
    applied.refusal = Refusal{std::move(*refusal)};
    return applied;
  }
  if (!in_force.Empty()) applied.removed = gasstand::RemoveMetersOutsideRange(table, in_force.from, in_force.to);
  return applied;
}

}  // namespace gasverify
