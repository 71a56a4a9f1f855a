/*
 * Drives one block's poll ticks: BeginTick admits a tick, the steps exchange with the block, and
 * EndTick sets the lamp, counts the tick and frees the window class. Step reports a failure to the
 * session, which fails the tick, while Quiet and QuietAt go straight to the current connection and
 * leave the tick's result alone. The memory and serial-number methods are built on Quiet, so their
 * failures show only in their return values.
 */
#include "lines/line_block_frame.h"

#include "devkit/eser_num.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"

namespace lines {

namespace {
constexpr uint8_t kBlockFrameSerialAddress = 24;
}  // namespace

// Code 194 gives 200 x 30.7 / 256, about 23.98 V; code 0 still gives about 0.72 V because of the
// offset.
float LineVoltage(uint8_t code) { return (static_cast<float>(code) + 6.0f) * 30.7f / 256.0f; }

LineBlockFrame::LineBlockFrame(uint8_t address, const FrameValues& values, PollClass* poll_class)
    : session_(address, poll_class), values_(values), poll_class_(poll_class) {}

int32_t LineBlockFrame::IdentityAttempts() const {
  return link_layer::TestOprosAttempts() * (values_.identity_factor > 0 ? values_.identity_factor : 1);
}

std::string LineBlockFrame::ModelName() const { return GetDeviceModelName(session_.identity()); }

// A refused tick leaves the blink and the start time untouched. After true, EndTick must follow,
// since with busy_flag set nothing else here releases the class.
bool LineBlockFrame::BeginTick() {
  const uint64_t now = sys::GetTickCount64();
  if (values_.busy_flag && poll_class_->busy) return false;
  // The gap runs from the end of the last tick of the class, not its start: with spacing 100 and
  // an end at 5000, a tick at 5080 is refused and one at 5100 runs.
  if (values_.spacing_ms != 0 && now - poll_class_->last_cycle_end < values_.spacing_ms) return false;
  if (values_.busy_flag) poll_class_->busy = true;
  t0_ = now;
  blink_ = !blink_;
  return true;
}

bool LineBlockFrame::Step(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2,
                          const char* failure_text, int32_t attempts) {
  return session_.Exchange(data, command, answer1, answer2,
                           attempts > 0 ? attempts : link_layer::TestOprosAttempts(), failure_text);
}

bool LineBlockFrame::Quiet(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2, int32_t attempts) {
  return QuietAt(session_.address(), data, command, answer1, answer2, attempts);
}

// The answers are copied out only on success, so after a failure the caller's variables keep their
// old values. Either pointer may be null.
bool LineBlockFrame::QuietAt(uint8_t line_address, uint8_t data, uint8_t command, uint8_t* answer1,
                             uint8_t* answer2, int32_t attempts) {
  uint8_t a1 = 0, a2 = 0;
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !connection->LineExchange(line_address, data, command, 0, &a1, &a2,
                                               attempts > 0 ? attempts : link_layer::TestOprosAttempts(), 1))
    return false;
  if (answer1) *answer1 = a1;
  if (answer2) *answer2 = a2;
  return true;
}

void LineBlockFrame::EndTick(bool count) {
  if (session_.cycle_failed()) {
    lamp_colour_ = blink_ ? Colour::kRed : Colour::kYellow;
    lamp_hint_ = "Нет связи по РУФ-47";
  } else {
    lamp_colour_ = blink_ ? Colour::kLime : Colour::kYellow;
    lamp_hint_ = "связи по РУФ-47 в норме";
  }
  // Counting needs the failure flag, so the flag is cleared only afterwards; the next tick then
  // starts without this one's failure.
  session_.CountCycle(t0_, count);
  session_.ClearCycleError();
  poll_class_->last_cycle_end = sys::GetTickCount64();
  if (values_.busy_flag) poll_class_->busy = false;
}

bool LineBlockFrame::ReadBlockMemoryByte(uint8_t memory_address, uint8_t* byte, int32_t attempts) {
  return Quiet(memory_address, 100, nullptr, byte, attempts);
}

bool LineBlockFrame::WriteBlockMemoryByte(uint8_t memory_address, uint8_t byte, int32_t attempts) {
  uint8_t current = 0;
  // Command 101 carries the byte but no address; the address goes out with the read before it.
  // When that read fails, nothing is written.
  return ReadBlockMemoryByte(memory_address, &current, attempts) && Quiet(byte, 101, nullptr, nullptr, attempts);
}

void LineBlockFrame::SerialNumberStep() {
  if (serial_read_) return;
  uint8_t bytes[8] = {};
  // Bytes gather in a local array, so a read that breaks off leaves serial_ as it was, and the
  // next call starts again from the first byte.
  for (int i = 0; i < 8; ++i)
    if (!ReadBlockMemoryByte(static_cast<uint8_t>(kBlockFrameSerialAddress + i), &bytes[i], 1)) return;
  serial_read_ = true;
  for (int i = 0; i < 8; ++i) serial_[i] = bytes[i];
  if (serial_[3] == 255) {
    serial_date_text_ = "Дата производства контроллера: НЕ УКАЗАНА";
    serial_text_ = "НЕ УКАЗАН";
  } else {
    serial_date_text_ = "Дата производства контроллера: " + devkit::ESerNumDateText(serial_);
    serial_text_ = devkit::ESerNumHexText(serial_, false);
  }
}

bool LineBlockFrame::WriteESerNumBlock(std::span<const uint8_t, 8> number, int32_t attempts) {
  const MemoryCells cells{
      [this, attempts](uint8_t at, uint8_t* byte) { return ReadBlockMemoryByte(at, byte, attempts); },
      [this, attempts](uint8_t at, uint8_t byte) { return WriteBlockMemoryByte(at, byte, attempts); }};
  eser_write_ = WriteCellsWhole(cells, kBlockFrameSerialAddress, number, false);
  return eser_write_ == CellsWrite::kWritten;
}

bool LineBlockFrame::WriteNewSerialNumber() {
  uint8_t number[8];
  GenerateESerNum(number);
  const bool written = WriteESerNumBlock(number, 1);
  // Cleared even when the write failed, so that the next SerialNumberStep shows what the block
  // really holds.
  serial_read_ = false;
  return written;
}

}  // namespace lines
