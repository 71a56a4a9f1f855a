// Arbitrary bytes as the radio packets of a meter placed on the verification
// bench (its valve machine steps on each) and as the texts the operator
// types for the writes into meters, the serial range and the key fob. A
// valve command goes only for a packet whose valve bits are both clear, a
// queued reading stays within what the meter keeps, a pressure correction
// is its byte and complement, and nothing is read past the bytes given.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "gasstand/meter_table.h"
#include "gasstand/serial_range.h"
#include "gasverify/key_fob_valves.h"
#include "gasverify/meter_commands.h"

namespace {

struct Checker : gasverify::MeterRadio {
  int opened = 0;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t, double litres, bool) override {
    if (!(litres >= 0 && litres <= 4294967295.0)) std::abort();
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t, const gasverify::MeterCorrectionWrite&) override {}
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
  bool Present() const override { return true; }
  TTDVE DefaultSendInfo() const override { return {}; }
  void QueueEpromWrite(const TTDVE&, uint32_t, uint8_t address, std::span<const uint8_t> data,
                       const std::string&) override {
    if (address != 67 || data.size() != 2 || (data[0] ^ data[1]) != 0xFF) std::abort();
  }
  void QueueParamWrite(const TTDVE&, uint32_t, uint8_t param, uint32_t) override {
    if (param != 3) std::abort();
  }
  void QueueIrbasSerialChange(const TTDVE&, uint32_t serial, uint32_t new_serial) override {
    if (serial == new_serial || new_serial > 0xFFFFFF) std::abort();
  }
  void QueueGasValve(const TTDVE&, uint32_t, bool close) override {
    if (close) std::abort();
    ++opened;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Checker radio;
  uint32_t now = 0;
  gasverify::ValveMachine valves([&now] { return now; });
  // Packets of up to 32 bytes, each after a jump of the clock.
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t n = data[at] % 33;
    const int place = data[at + 1] % 9;
    at += 2;
    if (at + n > size) break;
    const std::vector<uint8_t> packet(data + at, data + at + n);
    at += n;
    now += static_cast<uint32_t>(n) * 7919u;
    const int before = radio.opened;
    valves.OpenValve(place, packet, TTDVE{}, &radio);
    if (radio.opened != before &&
        (packet.size() <= gasverify::kValveStatusByte || (packet[gasverify::kValveStatusByte] & 0x60) != 0))
      std::abort();
  }
  // The same bytes as typed texts.
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
  gasverify::WriteCounterReading(&radio, TTDVE{}, 0x0A0001, text);
  gasverify::WriteCorrectionVolume(&radio, TTDVE{}, 0x0A0001, text);
  std::string refusal;
  gasverify::ReadKeyFobNumber(text, &refusal);
  const gasverify::TypedSerial serial = gasverify::ReadTypedSerial(text);
  if (!serial.refusal && serial.serial > 0xFFFFFF) std::abort();
  double percent = 0;
  if (size >= sizeof percent) {
    std::memcpy(&percent, data, sizeof percent);
    gasverify::WritePressureCorrection(&radio, TTDVE{}, 0x0A0001, percent);
  }
  gasstand::METER_TABLE table;
  gasstand::ClearMeterTable(table);
  gasstand::StoreMeterRecord(table, 0x0A0001, std::span<const uint8_t>(data, std::min<size_t>(size, 26)), TTDVE{});
  gasverify::ChangeMeterSerial(&radio, table, 0, text);
  const size_t half = text.size() / 2;
  gasstand::SerialRange in_force{0x0A0001, 0x0A0002};
  const gasstand::SerialRange before = in_force;
  const gasverify::AppliedSerialRange applied =
      gasverify::ApplySerialRange(table, in_force, text.substr(0, half), text.substr(half));
  // A refused range changes neither the range in force nor the table.
  if (applied.refusal && (in_force != before || applied.removed != 0)) std::abort();
  return 0;
}
