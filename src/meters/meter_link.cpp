/*
 * Runs one request on the byte channel in two calls. SendAndWait writes the frame, waits for the
 * transmitter to empty and then only counts the incoming bytes; Take removes them from the receive
 * queue. Failures go to the report callback, and the journal is optional.
 */
#include "meters/meter_link.h"

#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace meters {

PollTimer TimerAfterPass(bool auto_update) { return {auto_update, auto_update ? 10000 : 1000}; }

MeterLink::MeterLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report,
                     std::string no_answer)
    : connection_(connection), log_(log), report_(std::move(report)), no_answer_(std::move(no_answer)) {}

void MeterLink::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

int32_t MeterLink::SendAndWait(const uint8_t* frame, size_t n, size_t expected) {
  if (log_) {
    Journal(" Посылаем байт: " + std::to_string(n) + ", ждем ответа длиной " + std::to_string(expected) + " байт");
    log_->write_out_bytes(frame, n);
  }
  if (!connection_ || !connection_->AdapterWrite(frame, static_cast<int32_t>(n))) {
    report_("Не удалось послать запрос...");
    return -1;
  }
  int32_t waiting = 0;
  // Polls until the transmitter is empty, so the answer time-out below does not include sending
  // time.
  for (int i = 0; i < 100; ++i) {
    if (!connection_->AdapterGetOutQueue(&waiting)) {
      report_("Не удается определить количество байт в передатчике...");
      return -1;
    }
    if (waiting == 0) break;
    sys::Sleep(5);
  }
  if (waiting != 0) {
    report_("Передатчику не удается послать байты ...");
    return -1;
  }
  sys::Sleep(5);
  const uint64_t start = sys::GetTickCount64();
  int32_t count = 0;
  for (;;) {
    if (!connection_->AdapterGetInQueue(&count)) {
      report_("Не удается определить количество принятых байт...");
      return -1;
    }
    // More bytes than expected also end the wait. On time-out a shorter answer is still returned:
    // 4 of 6 bytes gives 4, and the caller judges the length.
    if (count >= static_cast<int32_t>(expected)) break;
    sys::Sleep(1);
    if (sys::GetTickCount64() - start >= static_cast<uint64_t>(TimeOut)) break;
  }
  if (count <= 0) {
    report_(no_answer_);
    return -1;
  }
  return count;
}

bool MeterLink::Take(uint8_t* into, int32_t count) {
  // Unlike SendAndWait, this does not check connection_, so call it only after a positive count;
  // the buffer must hold count bytes, which may exceed the expected length.
  if (!connection_->AdapterRead(into, count)) {
    report_("Не удается выбрать байты из буфера...");
    return false;
  }
  if (log_) log_->write_in_bytes(into, static_cast<size_t>(count));
  return true;
}

}  // namespace meters
