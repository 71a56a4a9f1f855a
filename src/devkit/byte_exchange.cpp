#include "devkit/byte_exchange.h"

#include <algorithm>

#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"

namespace devkit {

namespace {
// How long one wait for input may sleep: all that is left, or a short slice
// when a cancel flag must be looked at while waiting.
uint32_t WaitSlice(const ExchangeOptions& options, uint64_t left_ms) {
  return static_cast<uint32_t>(options.cancel || options.pump ? std::min<uint64_t>(left_ms, 10) : left_ms);
}

// A time in the options as a wait: below zero (a stored setting gone wrong)
// is no wait, never one without end.
uint64_t WaitMs(int ms) { return static_cast<uint64_t>(std::max(ms, 0)); }

// The owner's cancel flag is raised, or the window whose poll runs this
// exchange has closed (platform/wait_pump.h).
bool Cancelled(const ExchangeOptions& options) {
  return (options.cancel && options.cancel->load()) || sys::WaitsStopped();
}
}  // namespace

int32_t ByteExchange::SendAndWait(std::span<const uint8_t> request, size_t expected, const ExchangeOptions& options,
                                  size_t error_length) {
  fault_ = ExchangeFault::None;
  expected = ExpectedLength(protocol_, request, expected);
  if (error_length == 0 && protocol_ && options.record_error_ends_wait) error_length = protocol_->error_length;
  if (!Send(request, options)) return -1;
  const auto cancelled = [&options] { return Cancelled(options); };
  if (cancelled()) return Fail(ExchangeFault::Cancelled);
  if (options.fixed_wait_ms >= 0) {
    // With a cancel flag the wait is slept in slices of 10 ms, so a worker
    // asked to stop leaves without taking the answer.
    uint64_t left = static_cast<uint64_t>(options.fixed_wait_ms);
    do {
      const uint32_t slice = WaitSlice(options, left);
      sys::Sleep(slice);
      left -= slice;
      if (options.pump) options.pump();
      if (cancelled()) return Fail(ExchangeFault::Cancelled);
    } while (left > 0);
    int32_t count = 0;
    if (!connection_->AdapterGetInQueue(&count)) return Fail(ExchangeFault::InQueue);
    if (count <= 0) return Fail(ExchangeFault::NoAnswer);
    return count;
  }
  if (options.settle_ms > 0) sys::Sleep(static_cast<uint32_t>(options.settle_ms));
  return WaitFor(expected, options, error_length);
}

int32_t ByteExchange::WaitFor(size_t expected, const ExchangeOptions& options, size_t error_length) {
  fault_ = ExchangeFault::None;
  if (!connection_) return Fail(ExchangeFault::InQueue);
  const auto cancelled = [&options] { return Cancelled(options); };
  int32_t count = 0;
  const uint64_t timeout = WaitMs(options.timeout_ms);
  const uint64_t start = sys::GetTickCount64();
  int32_t seen = -1;
  uint64_t seen_at = start;
  for (;;) {
    if (!connection_->AdapterGetInQueue(&count)) return Fail(ExchangeFault::InQueue);
    if (count >= static_cast<int32_t>(expected)) break;
    const uint64_t now = sys::GetTickCount64();
    // An error answer is shorter: once it is complete and nothing follows
    // it within the quiet gap, it is the answer.
    if (error_length != 0 && count >= static_cast<int32_t>(error_length)) {
      if (count != seen) {
        seen = count;
        seen_at = now;
      } else if (now - seen_at >= static_cast<uint64_t>(options.error_quiet_ms)) {
        break;
      }
    }
    const uint64_t spent = now - start;
    if (spent >= timeout) break;
    if (options.pump) options.pump();
    if (cancelled()) return Fail(ExchangeFault::Cancelled);
    // Nothing yet: the port wakes the wait when the answer starts. Part
    // of it waiting: the rest is asked for every millisecond.
    if (count <= 0) {
      connection_->AdapterWaitInput(WaitSlice(options, timeout - spent));
    } else {
      sys::Sleep(1);
    }
  }
  if (count <= 0) return Fail(ExchangeFault::NoAnswer);
  return count;
}

bool ByteExchange::Send(std::span<const uint8_t> request, const ExchangeOptions& options) {
  fault_ = ExchangeFault::None;
  if (!connection_) return Refuse(ExchangeFault::Write);
  if (options.set_rts && !connection_->AdapterSetRTS(true)) return Refuse(ExchangeFault::SetRts);
  if (options.set_dtr && !connection_->AdapterSetDTR(true)) return Refuse(ExchangeFault::SetDtr);
  if (options.purge) connection_->AdapterPurge();
  if (!connection_->AdapterWrite(request.data(), static_cast<int32_t>(request.size())))
    return Refuse(ExchangeFault::Write);
  int32_t waiting = 0;
  for (int i = 0; i < options.drain_asks; ++i) {
    if (!connection_->AdapterGetOutQueue(&waiting)) return Refuse(ExchangeFault::OutQueue);
    if (waiting == 0) break;
    sys::Sleep(5);
  }
  if (waiting != 0) return Refuse(ExchangeFault::Drain);
  return true;
}

ByteExchange::Collected ByteExchange::Collect(std::span<uint8_t> answer, const ExchangeOptions& options,
                                              const CompleteCheck& complete) {
  fault_ = ExchangeFault::None;
  Collected got;
  if (!connection_) {
    fault_ = ExchangeFault::InQueue;
    got.count = -1;
    return got;
  }
  if (options.settle_ms > 0) sys::Sleep(static_cast<uint32_t>(options.settle_ms));
  const uint64_t timeout = WaitMs(options.timeout_ms);
  const uint64_t start = sys::GetTickCount64();
  uint64_t last = start;
  size_t n = 0;
  for (;;) {
    if (Cancelled(options)) {
      fault_ = ExchangeFault::Cancelled;
      return got;
    }
    int32_t waiting = 0;
    if (!connection_->AdapterGetInQueue(&waiting)) {
      fault_ = ExchangeFault::InQueue;
      got.count = -1;
      return got;
    }
    if (waiting > 0) {
      last = sys::GetTickCount64();
      const size_t room = answer.size() - n;
      if (options.refuse_overflow && static_cast<size_t>(waiting) > room) {
        fault_ = ExchangeFault::TooLong;
        return got;
      }
      const size_t take = std::min(static_cast<size_t>(waiting), room);
      if (take > 0 && !connection_->AdapterRead(answer.data() + n, static_cast<int32_t>(take))) {
        fault_ = ExchangeFault::Read;
        got.count = -1;
        return got;
      }
      n += take;
      got.count = static_cast<int32_t>(n);
      if (take > 0 && complete && complete(answer.first(n), take)) {
        got.complete = true;
        return got;
      }
      if (n == answer.size()) {
        fault_ = ExchangeFault::TooLong;
        return got;
      }
    }
    const uint64_t now = sys::GetTickCount64();
    const uint64_t spent = now - start;
    if (spent >= timeout) return got;
    uint64_t wait_ms = timeout - spent;
    if (options.quiet_ms > 0) {
      const uint64_t quiet = now - last;
      if (quiet >= static_cast<uint64_t>(options.quiet_ms)) return got;
      wait_ms = std::min(wait_ms, static_cast<uint64_t>(options.quiet_ms) - quiet);
    }
    // What came has been taken: the port wakes the wait when more comes.
    if (waiting <= 0) connection_->AdapterWaitInput(WaitSlice(options, wait_ms));
    if (options.pump) options.pump();
  }
}

bool ByteExchange::Take(std::span<uint8_t> into) {
  if (!connection_ || !connection_->AdapterRead(into.data(), static_cast<int32_t>(into.size()))) {
    fault_ = ExchangeFault::Read;
    return false;
  }
  return true;
}

int32_t ByteExchange::Transact(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected,
                               const ExchangeOptions& options, size_t error_length) {
  if (options.port_read) {
    fault_ = ExchangeFault::None;
    expected = ExpectedLength(protocol_, request, expected);
    if (expected > answer.size()) return Fail(ExchangeFault::TooLong);
    // An owner that ended sends nothing more.
    if (Cancelled(options)) return Fail(ExchangeFault::Cancelled);
    if (!Send(request, options)) return -1;
    if (Cancelled(options)) return Fail(ExchangeFault::Cancelled);
    if (expected == 0) return 0;
    // The port's read gives up at once when the window whose waits it
    // pumps ends: that is no silent device.
    if (!connection_->AdapterRead(answer.data(), static_cast<int32_t>(expected)))
      return Fail(Cancelled(options) ? ExchangeFault::Cancelled : ExchangeFault::NoAnswer);
    return static_cast<int32_t>(expected);
  }
  const int32_t count = SendAndWait(request, expected, options, error_length);
  if (count < 0) return -1;
  if (static_cast<size_t>(count) > answer.size()) return Fail(ExchangeFault::TooLong);
  if (!Take(answer.first(static_cast<size_t>(count)))) return -1;
  return count;
}

std::string ByteExchange::NamingPort(std::string_view text) const { return devkit::NamingPort(text, connection_); }

}  // namespace devkit
