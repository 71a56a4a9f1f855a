/*
 * Carries out one request-and-answer exchange over a connection's byte channel and turns its
 * outcome into a text. MbapTransact first empties the receiver through DropWaitingAnswer, then
 * sends, then judges the answer purely by how many bytes wait; apart from the exception bit it
 * does not look into the frame. The MbapResult it fills goes to MbapFaultText together with the
 * same expected length. OpenConverterPort stands apart from this path: the exchange opens no port
 * itself.
 */
#include "devkit/mbap_transact.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"

namespace devkit {

bool DropWaitingAnswer(TZVDConnection& connection, SERIAL_LOG* journal) {
  int32_t stale = 0;
  if (!connection.AdapterGetInQueue(&stale)) return false;
  // A negative count passes as nothing waiting here, while the wait loop of MbapTransact makes it
  // fault InQueue.
  if (stale <= 0) return true;
  std::vector<uint8_t> aside(static_cast<size_t>(stale));
  if (!connection.AdapterRead(aside.data(), stale)) return false;
  if (journal) journal->write_in_bytes(aside.data(), aside.size());
  return true;
}

MbapResult MbapTransact(TZVDConnection& connection, std::span<const uint8_t> request, std::span<uint8_t> answer,
                        size_t expected, const MbapOptions& options) {
  MbapResult result;
  if (answer.size() < expected || request.empty()) {
    result.fault = MbapFault::Read;
    return result;
  }
  if (!DropWaitingAnswer(connection)) {
    result.fault = MbapFault::Read;
    return result;
  }
  if (!connection.AdapterWrite(request.data(), static_cast<int32_t>(request.size()))) {
    result.fault = MbapFault::Write;
    return result;
  }
  // Taken after the write has returned, so the time spent sending does not shorten the wait.
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(std::max<int32_t>(options.timeout_ms, 0));
  int32_t waiting = 0;
  for (;;) {
    if (!connection.AdapterGetInQueue(&waiting) || waiting < 0) {
      result.fault = MbapFault::InQueue;
      return result;
    }
    const size_t count = static_cast<size_t>(waiting);
    // With expected 0 this branch is never taken: silence ends as NoAnswer and any byte as
    // TooMany.
    if (count == expected && expected > 0) {
      if (!connection.AdapterRead(answer.data(), waiting)) {
        result.fault = MbapFault::Read;
        return result;
      }
      result.received = count;
      return result;
    }
    if (count > expected) {
      // Everything that waits is taken, so that the next request starts
      // on an empty receiver.
      std::vector<uint8_t> all(count);
      if (!connection.AdapterRead(all.data(), waiting)) {
        result.fault = MbapFault::Read;
        return result;
      }
      // The copy stops at the caller's buffer, but received keeps the full count: 15 bytes waiting
      // for a 14-byte answer copy 14 and report 15.
      std::copy_n(all.begin(), std::min(count, answer.size()), answer.begin());
      result.fault = MbapFault::TooMany;
      result.received = count;
      return result;
    }
    // expected > 9 also ensures that the answer holds bytes 7 and 8. A function byte of 0x83 has
    // bit 7 set, so byte 8 becomes the exception code.
    if (options.exception_ends_wait && count == 9 && expected > 9) {
      if (!connection.AdapterRead(answer.data(), waiting)) {
        result.fault = MbapFault::Read;
        return result;
      }
      result.received = count;
      if (answer[7] & 0x80) {
        result.fault = MbapFault::Exception;
        result.exception_code = answer[8];
      } else {
        result.fault = MbapFault::Short;
      }
      return result;
    }
    // Checked after the look at the receiver, so even a time-out of 0 gets one look.
    if (std::chrono::steady_clock::now() - start >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (waiting == 0) {
    result.fault = MbapFault::NoAnswer;
    return result;
  }
  // Here waiting is below expected, so the bytes fit the answer.
  if (!connection.AdapterRead(answer.data(), waiting)) {
    result.fault = MbapFault::Read;
    return result;
  }
  result.fault = MbapFault::Short;
  result.received = static_cast<size_t>(waiting);
  return result;
}

bool OpenConverterPort(TZVDConnection& connection) {
  auto* raw = dynamic_cast<TRawRS232Connection*>(&connection);
  // A failed cast gives null and must be tested before the other two conditions use raw.
  if (!raw || raw->IsOpen() || raw->port_kind() == 0) return true;
  // The converter's own line speed is its business: 38400 is asked for.
  return raw->AdapterOpen(1, 8, 0, 0, 0);
}

std::string MbapFaultText(const MbapResult& result, size_t expected, TZVDConnection* link) {
  switch (result.fault) {
    case MbapFault::None: return "";
    case MbapFault::Write: return NamingPort("Не удалось послать запрос...", link);
    case MbapFault::InQueue: return NamingPort("Не удается определить количество принятых байт...", link);
    case MbapFault::Read: return "Не удается выбрать байты из буфера...";
    case MbapFault::TooMany:
      return "Получено байт: " + std::to_string(result.received) + " вместо " + std::to_string(expected);
    case MbapFault::NoAnswer: return "Нет ответа...";
    case MbapFault::Short: return "Получено данных меньше, чем ожидали...";
    case MbapFault::Exception: return "Исключение MODBUS номер: " + std::to_string(result.exception_code);
  }
  return "";
}

}  // namespace devkit
