#pragma once
// What every line-block test window shares, without a widget: the borrowed
// connection and the retry question off for the window's life, the
// identity read, the poll tick (busy flag and spacing of the window class,
// the blink flag, the steps' failure hint, the counts and the status line),
// the link lamp, the block's memory bytes (commands 100 and 101) and the
// electronic serial-number block at memory 24..31.

#include <cstdint>
#include <span>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_test_conventions.h"
#include "lines/memory_cells.h"

namespace lines {

// The line voltage of a block's answer to command 10: (code + 6) x 30.7 /
// 256 volts, in single precision.
float LineVoltage(uint8_t code);

struct FrameValues {
  int32_t identity_factor = 1;  // identity attempts = TestOpros x this
  bool busy_flag = false;       // a tick of the class under way stops a second
  uint32_t spacing_ms = 0;      // a tick sooner than this after the last one does nothing
};

class LineBlockFrame {
 public:
  // Borrows the current connection and clears the retry question.
  LineBlockFrame(uint8_t address, const FrameValues& values, PollClass* poll_class);
  ~LineBlockFrame() = default;
  LineBlockFrame(const LineBlockFrame&) = delete;
  LineBlockFrame& operator=(const LineBlockFrame&) = delete;

  // ID (255) and version (248) with the window's identity attempts; a
  // failed ID read leaves the tick error flag set into the first tick.
  // `attempts` other than 0 replaces the window's identity attempts;
  // `tries` per controller block exchange.
  bool ReadIdentity(int32_t attempts = 0, int32_t tries = 1) {
    return identified_ = session_.ReadIdentity(attempts > 0 ? attempts : IdentityAttempts(), tries);
  }
  bool identified() const { return identified_; }
  const SRufDevice& identity() const { return session_.identity(); }
  // The retry question, off while the window is open.
  RetryQuestionOff& retry_question_off() { return session_.retry_question_off(); }
  SRufDevice& identity() { return session_.identity(); }
  // GetDeviceModelName of the identity.
  std::string ModelName() const;

  // The start of a tick: false (nothing to do) while a tick of the class
  // runs or within the spacing; otherwise takes t0 and toggles the blink.
  bool BeginTick();
  // One poll step with TestOpros attempts (or `attempts`).
  bool Step(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2, const char* failure_text,
            int32_t attempts = 0);
  // Marks the tick failed with `failure_text` (the hint only when the tick
  // has no failure yet).
  void Fail(const char* failure_text) { session_.ReportFailure(failure_text); }
  // Clears the tick's failure (windows whose cycle starts clean).
  void ClearFailed() { session_.ClearCycleError(); }
  // Marks the tick failed without touching the hint.
  void MarkFailed() { session_.MarkCycleFailed(); }
  // The spacing of ticks (a test or a benchmark turns it off with 0).
  void set_spacing(uint32_t ms) { values_.spacing_ms = ms; }
  // Sets the hint without failing the tick.
  void SetHint(const std::string& text) { session_.SetHint(text); }
  // An exchange whose failure the window does not report (no hint, no
  // failed tick).
  bool Quiet(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2, int32_t attempts = 0);
  // The same to another line address (the controller itself is address 0).
  bool QuietAt(uint8_t line_address, uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2,
               int32_t attempts = 0);
  bool tick_failed() const { return session_.cycle_failed(); }
  // The end of a tick: the lamp, the counts and the status line; clears the
  // tick error flag, stores the end time and frees the class.
  // With `count` false (a tick that did not poll) the counts stay.
  void EndTick(bool count = true);

  bool blink() const { return blink_; }
  Colour lamp_colour() const { return lamp_colour_; }
  // "Нет связи по РУФ-47" or "связи по РУФ-47 в норме" (empty before the
  // first tick).
  const std::string& lamp_hint() const { return lamp_hint_; }
  // "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс"
  const std::string& status_text() const { return session_.status_text(); }
  // The same with " Качество=%u" after it, and that quality (0..100).
  std::string status_text_with_quality() const { return session_.StatusTextWithQuality(); }
  uint32_t quality() const { return session_.Quality(); }
  // The first failure of the latest failed tick; empty ("ОК.") before one.
  const std::string& hint() const { return session_.hint(); }
  uint32_t exchanges() const { return session_.exchanges(); }
  uint32_t errors() const { return session_.errors(); }
  uint8_t address() const { return session_.address(); }

  // Block memory: command 100 with the memory address (the byte is answer
  // 2); writing reads first, then command 101 with the byte.
  bool ReadBlockMemoryByte(uint8_t memory_address, uint8_t* byte, int32_t attempts);
  bool WriteBlockMemoryByte(uint8_t memory_address, uint8_t byte, int32_t attempts);

  // The serial-number block step: until the block has been read, reads
  // memory 24..31 with one attempt each and stops at the first failure.
  void SerialNumberStep();
  bool serial_read() const { return serial_read_; }
  std::span<const uint8_t, 8> serial() const { return serial_; }
  // "Дата производства контроллера: ..." and the label of the number.
  const std::string& serial_date_text() const { return serial_date_text_; }
  const std::string& serial_text() const { return serial_text_; }
  // An electronic number into 24..31, whole or not at all
  // (WriteCellsWhole: a write confirmed by the block's answer).
  // `attempts` 0: TestOpros. True when all eight went in; eser_write()
  // then tells how a failed one ended.
  bool WriteESerNumBlock(std::span<const uint8_t, 8> number, int32_t attempts);
  CellsWrite eser_write() const { return eser_write_; }
  // A double click on the serial label: a new number written at 24..31
  // (WriteESerNumBlock, one attempt each), the block read again by the
  // next tick. False when the block did not take it.
  bool WriteNewSerialNumber();

 private:
  int32_t IdentityAttempts() const;

  LineTestSession session_;
  FrameValues values_;
  PollClass* poll_class_;
  bool identified_ = false;
  bool blink_ = false;
  uint64_t t0_ = 0;
  Colour lamp_colour_ = Colour::kYellow;
  std::string lamp_hint_;
  bool serial_read_ = false;
  uint8_t serial_[8] = {};
  std::string serial_date_text_;
  std::string serial_text_;
  CellsWrite eser_write_ = CellsWrite::kWritten;
};

}  // namespace lines
