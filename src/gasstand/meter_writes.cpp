/*
 * Turns what the operator typed or chose into meter commands: a text is read against its range, a
 * number becomes the signed byte the meter stores, and the command goes to the radio task queue. A
 * value that does not fit is refused instead of clipped, and this is decided before anything is
 * queued. TaskQueueCommands asks for the queue at every command and drops the command when it gets
 * null.
 */
#include "gasstand/meter_writes.h"

#include <cmath>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "gasstand/shown_number.h"
#include "radio/meter_packets.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace gasstand {

void TaskQueueCommands::QueueGasValve(const TTDVE& route, uint32_t serial, bool close) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueGasValve(route, serial, close, 0, 0, radio::ClearRetransAddr());
}

void TaskQueueCommands::QueueCounterCorrection(const TTDVE& route, uint32_t serial, uint8_t qmin, uint8_t q02max,
                                               uint8_t qmax) {
  if (radio::RadioTaskQueue* q = queue_())
    q->QueueCounterCorrection(route, serial, qmin, q02max, qmax, radio::ClearRetransAddr());
}

void TaskQueueCommands::QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres) {
  if (radio::RadioTaskQueue* q = queue_()) q->QueueIrbasValueWrite(route, serial, litres, false, radio::ClearRetransAddr());
}

void TaskQueueCommands::QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address,
                                        std::span<const uint8_t> data, const std::string& text) {
  if (radio::RadioTaskQueue* q = queue_())
    q->QueueEpromWrite(route, serial, address, data, radio::ClearRetransAddr(), text, 0);
}

std::optional<int> SelectedPlace(const StandPlaces& places, bool ramp1_page, int row) {
  if (row < 0 || row > 7) return std::nullopt;
  const int ramp = ramp1_page ? 1 : 2;
  if ((places.Place(ramp, row).Serial & 0xFFFFFF) == 0) return std::nullopt;
  // One index over both ramps, as EnsureMeterValveOpen takes it: row 3 of ramp 2 gives 8 + 3 = 11.
  return (ramp - 1) * 8 + row;
}

std::optional<std::array<std::string, 3>> CorrectionDialogTexts(const RAMP_PLACE& place) {
  if (place.LastPacket[1] != 'g') return std::nullopt;
  const std::span<const uint8_t> packet(place.LastPacket, kPacketHeadSize);
  std::array<std::string, 3> texts;
  for (int i = 0; i < 3; ++i)
    texts[static_cast<size_t>(i)] = ShownNumber(radio::GasCalibrationPercent(packet, i), 3);
  return texts;
}

TypedCorrections ReadTypedCorrections(const std::array<std::string, 3>& texts) {
  TypedCorrections out;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::optional<double> v = foundation::ReadFieldDecimal(texts[i], kCorrectionTypedMin, kCorrectionTypedMax);
    if (!v) {
      // Reading stops at the first refused text; the values before it are already filled in, so
      // refusal has to be looked at before values.
      out.refusal = foundation::FieldRangeMessage(texts[i], kCorrectionTypedMin, kCorrectionTypedMax, 2);
      return out;
    }
    out.values[i] = *v;
  }
  return out;
}

std::optional<uint8_t> PressureCorrectionByte(double percent) {
  // NaN would pass the range test below, since its comparisons are false, and converting it to int
  // is undefined.
  if (!std::isfinite(percent)) return std::nullopt;
  // 5 % gives 76.8, cut to 76 = 0x4C; -5 % gives -76 = 0xB4. 8.33 % still fits as 127, while 8.34
  // % gives 128 and is refused.
  const double code = std::trunc(percent * 0.01 * 1536.0);
  // A coefficient the byte cannot carry is refused: its low bits would be
  // another coefficient.
  if (code < -128 || code > 127) return std::nullopt;
  return static_cast<uint8_t>(static_cast<int>(code) & 0xFF);
}

bool WritePressureCorrection(MeterCommands* commands, uint32_t serial, const TTDVE& info, double percent) {
  if ((serial & 0xFFFFFF) == 0) return false;
  const std::optional<uint8_t> p = PressureCorrectionByte(percent);
  if (!p) return false;
  const std::array<uint8_t, 2> bytes{*p, static_cast<uint8_t>(~*p)};
  // Without a command object the result is still true: it tells that serial and value were fit to
  // write, not that a command was sent.
  if (commands) commands->QueueEpromWrite(info, serial, kPressureCorrectionAddress, bytes, "Запись коррекции по давлению");
  return true;
}

}  // namespace gasstand
