#pragma once
// The Modbus TCP transaction on a connection's byte channel, shared by the
// windows and registry instruments that carry MBAP frames over a raw serial
// connection (a local port or a network serial converter): the request is
// written as it is, then the receiver's count is asked every millisecond
// until exactly the expected number of bytes waits or the time-out has
// passed since sending. Exactly that many are taken; more than that are
// all taken and refused; a part of the answer at the time-out is taken and
// refused. What already waits in the receiver before sending (the late
// answer of a try that timed out) is read aside first: an MBAP answer
// carries no request number of ours, and that answer would pass for this
// request's. Main thread; one transaction at a time on the connection.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class SERIAL_LOG;
class TZVDConnection;

namespace devkit {

enum class MbapFault {
  None,
  Write,     // "Не удалось послать запрос..."
  InQueue,   // "Не удается определить количество принятых байт..."
  Read,      // "Не удается выбрать байты из буфера..."
  TooMany,   // "Получено байт: N вместо E"
  NoAnswer,  // "Нет ответа..."
  Short,     // "Получено данных меньше, чем ожидали..."
  Exception, // "Исключение MODBUS номер: N"
};

struct MbapResult {
  MbapFault fault = MbapFault::None;
  // Bytes taken out of the receiver (into the answer, as far as it holds
  // them).
  size_t received = 0;
  uint8_t exception_code = 0;  // fault Exception: byte 8 of the answer
  bool ok() const { return fault == MbapFault::None; }
};

struct MbapOptions {
  int32_t timeout_ms = 300;  // used as it is given
  // Exactly 9 bytes waiting where more are expected end the wait: they are
  // taken, and an exception answer (bit 7 of the function code) is fault
  // Exception, anything else a short answer.
  bool exception_ends_wait = false;
};

// Reads aside whatever waits in the connection's receiver, into the
// journal's incoming bytes when one is given; false when the receiver could
// not be asked or read. Every Modbus TCP exchange calls it before it sends.
bool DropWaitingAnswer(TZVDConnection& connection, SERIAL_LOG* journal = nullptr);

// `answer` holds at least `expected` bytes (fault Read otherwise, nothing
// sent).
MbapResult MbapTransact(TZVDConnection& connection, std::span<const uint8_t> request, std::span<uint8_t> answer,
                        size_t expected, const MbapOptions& options);
inline MbapResult MbapTransact(TZVDConnection& connection, std::span<const uint8_t> request,
                               std::span<uint8_t> answer, size_t expected, int32_t timeout_ms) {
  MbapOptions options;
  options.timeout_ms = timeout_ms;
  return MbapTransact(connection, request, answer, expected, options);
}

// A raw serial connection to a network serial converter that the registry
// made without line settings has its port opened here (a local port or one
// already open stays as it is); false when it cannot be opened.
bool OpenConverterPort(TZVDConnection& connection);

// The house text of a failed transaction ("" for success); a fault of the
// channel names the port of `link`.
std::string MbapFaultText(const MbapResult& result, size_t expected, TZVDConnection* link);

}  // namespace devkit
