#pragma once
// The exchange loop of the device families on the byte channel of a
// connection (a line adapter's serial pass-through): optionally set RTS and
// DTR and purge both buffers, write the request, let the transmitter drain
// (up to 100 x 5 ms), then either wait for the expected answer length (up
// to the answer time-out: on the port's own wait for input while nothing
// has come, in 1 ms steps while part of the answer waits) or sleep a fixed
// time, and take the bytes received. A failure is named by a fault code; each family turns it
// into its own text. The family's protocol record (devkit/protocol_record.h)
// gives the answer length of a request the caller does not name and the
// error-answer length that ends the wait early.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "devkit/protocol_record.h"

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
  Cancelled,  // the owner's cancel flag was raised (a worker being stopped), or
              // the window whose waits are pumped ended
};

struct ExchangeOptions {
  bool set_rts = false;  // RTS and DTR active before the request
  bool set_dtr = false;
  bool purge = false;    // both buffers emptied before the request
  int drain_asks = 100;  // transmitter asks, 5 ms apart
  int settle_ms = 5;     // pause after the transmitter emptied
  // >= 0: sleep this long after the drain and take what has arrived,
  // instead of waiting for a length (in 10 ms slices, ending with fault
  // Cancelled once the cancel flag is raised, when there is one).
  int fixed_wait_ms = -1;
  int timeout_ms = 500;  // answer time-out of the length wait
  // An answer of the error-answer length followed by this much quiet ends
  // the length wait early.
  int error_quiet_ms = 20;
  // False: the protocol record's error-answer length does not end the wait
  // (a family whose windows wait out the time-out for the full length).
  bool record_error_ends_wait = true;
  // Collect: a chunk waiting in the receiver that is larger than the room
  // left in the answer is refused (TooLong, nothing taken) instead of being
  // taken in part (a device that sends more than its answer can hold).
  bool refuse_overflow = false;
  // Collect: > 0 ends the wait once this long has passed without a byte
  // (since the last byte taken, or since the wait began); timeout_ms then
  // caps the whole wait (a device that keeps talking).
  int quiet_ms = 0;
  // When set and raised: the exchange ends after the write and during the
  // wait with fault Cancelled (a worker thread asked to stop).
  const std::atomic<bool>* cancel = nullptr;
  // When set: called between the 10 ms slices of the answer wait (a
  // window's event pump, so that the window takes its events while a
  // silent device is awaited); the cancel flag is asked right after it.
  std::function<void()> pump;
  // Transact: the answer is taken by the port's own read of the expected
  // length within the connection's time-out (which a line adapter serves
  // byte by byte), instead of the wait on the receiver's count; fault
  // NoAnswer when it does not all come. An expected length of 0 awaits
  // nothing. A family whose answer time is its port's time-out.
  bool port_read = false;
};

class ByteExchange {
 public:
  explicit ByteExchange(TZVDConnection* connection, const ProtocolRecord* protocol = nullptr)
      : connection_(connection), protocol_(protocol) {}

  // Writes `request` and waits for `expected` bytes (0: the length the
  // protocol record gives for the request), or, with a fixed wait, for its
  // time. A wait for the length also ends once the error-answer length
  // (`error_length` when not 0, else the record's) has arrived and no more
  // follows within the quiet gap. The count received (>= 1), or -1 with
  // fault() set.
  int32_t SendAndWait(std::span<const uint8_t> request, size_t expected, const ExchangeOptions& options,
                      size_t error_length = 0);
  // Takes into.size() received bytes; false with fault() Read.
  bool Take(std::span<uint8_t> into);

  // The second half of SendAndWait alone, without the settle pause: waits
  // for `expected` bytes in the receiver (the time-out, the error-answer
  // length and the cancel flag as there) and takes nothing out; the count
  // waiting (>= 1), or -1 with fault() set (NoAnswer when nothing came). A
  // protocol whose answer comes in parts waits for each part in turn.
  int32_t WaitFor(size_t expected, const ExchangeOptions& options, size_t error_length = 0);
  // The first half of SendAndWait alone (RTS, DTR and purge as asked, the
  // request written, the transmitter drained): false with fault() set.
  bool Send(std::span<const uint8_t> request, const ExchangeOptions& options);
  // The wait of a protocol whose answers end on their content (a text
  // protocol's terminator) rather than on a length: after the settle pause
  // the bytes are taken out as they arrive and appended to `answer`;
  // `complete` is asked after each chunk with everything collected so far
  // and the size of the new chunk, and ends the wait by returning true. The
  // wait also ends at the time-out and when `answer` is full (fault()
  // TooLong). `count` is what was collected, -1 after a channel fault.
  struct Collected {
    int32_t count = 0;
    bool complete = false;
  };
  using CompleteCheck = std::function<bool(std::span<const uint8_t> so_far, size_t fresh)>;
  Collected Collect(std::span<uint8_t> answer, const ExchangeOptions& options, const CompleteCheck& complete);
  // SendAndWait, then the bytes received taken into `answer`: their count,
  // or -1 with fault() set (TooLong when they do not fit). With port_read:
  // the request sent, then `expected` bytes read into `answer`.
  int32_t Transact(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected,
                   const ExchangeOptions& options, size_t error_length = 0);

  ExchangeFault fault() const { return fault_; }
  TZVDConnection* connection() const { return connection_; }
  // A channel fault's text naming this exchange's port (devkit/port_texts.h).
  std::string NamingPort(std::string_view text) const;
  const ProtocolRecord* protocol() const { return protocol_; }

 private:
  bool Refuse(ExchangeFault fault) {
    fault_ = fault;
    return false;
  }
  int32_t Fail(ExchangeFault fault) {
    fault_ = fault;
    return -1;
  }

  TZVDConnection* connection_;
  const ProtocolRecord* protocol_;
  ExchangeFault fault_ = ExchangeFault::None;
};

}  // namespace devkit
