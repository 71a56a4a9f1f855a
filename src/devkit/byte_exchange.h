#pragma once
// The exchange loop of the device families on the byte channel of a
// connection (a line adapter's serial pass-through): optionally set RTS and
// DTR and purge both buffers, write the request, let the transmitter drain
// (up to 100 x 5 ms), then either wait for the expected answer length (in
// 1 ms steps up to the answer time-out) or sleep a fixed time, and take the
// bytes received. A failure is named by a fault code; each family turns it
// into its own text.

#include <cstddef>
#include <cstdint>
#include <span>

class TZVDConnection;

namespace devkit {

enum class ExchangeFault {
  None,
  SetRts,     // RTS could not be set active
  SetDtr,     // DTR could not be set active
  Write,      // the request could not be written
  OutQueue,   // the transmitter count could not be read
  Drain,      // the transmitter did not empty
  InQueue,    // the receiver count could not be read
  NoAnswer,   // nothing arrived
  TooLong,    // more bytes arrived than the answer buffer holds
  Read,       // the received bytes could not be taken out
};

struct ExchangeOptions {
  bool set_rts = false;  // RTS and DTR active before the request
  bool set_dtr = false;
  bool purge = false;    // both buffers emptied before the request
  int drain_asks = 100;  // transmitter asks, 5 ms apart
  int settle_ms = 5;     // pause after the transmitter emptied
  // >= 0: sleep this long after the drain and take what has arrived,
  // instead of waiting for a length.
  int fixed_wait_ms = -1;
  int timeout_ms = 500;  // answer time-out of the length wait
  // An answer of the error-answer length followed by this much quiet ends
  // the length wait early.
  int error_quiet_ms = 20;
};

class ByteExchange {
 public:
  explicit ByteExchange(TZVDConnection* connection) : connection_(connection) {}

  // Writes `request` and waits for `expected` bytes (or, with a fixed wait,
  // for its time). A wait for the length also ends once `error_length`
  // bytes (when not 0) have arrived and no more follow within the quiet gap.
  // The count received (>= 1), or -1 with fault() set.
  int32_t SendAndWait(std::span<const uint8_t> request, size_t expected, const ExchangeOptions& options,
                      size_t error_length = 0);
  // Takes into.size() received bytes; false with fault() Read.
  bool Take(std::span<uint8_t> into);
  // SendAndWait, then the bytes received taken into `answer`: their count,
  // or -1 with fault() set (TooLong when they do not fit).
  int32_t Transact(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected,
                   const ExchangeOptions& options, size_t error_length = 0);

  ExchangeFault fault() const { return fault_; }
  TZVDConnection* connection() const { return connection_; }

 private:
  int32_t Fail(ExchangeFault fault) {
    fault_ = fault;
    return -1;
  }

  TZVDConnection* connection_;
  ExchangeFault fault_ = ExchangeFault::None;
};

}  // namespace devkit
