/*
 * Simulates a serial port in memory. Write records the bytes and passes them to the responder,
 * whose answer goes through Feed into delayed_. Promote moves chunks that are due into ready_,
 * from which Read takes them, sleeping on arrived_ while it is short of bytes. The mutex guards
 * these queues, the write record, the responder and the injected read and write errors; it is not
 * recursive, so methods that lock it are called only after it is released.
 */
#include "support/fake_com.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/ticks.h"
#include "platform/win_errors.h"

namespace testsupport {

FakeCom::FakeCom() = default;
FakeCom::~FakeCom() = default;

bool FakeCom::IsOpen() { return open_; }

bool FakeCom::OpenByName() {
  last_error_ = 0;
  // Opening an open port succeeds without raising the open count or looking at the injected error.
  // That error is not used up: it fails each real open until FailOpen(0).
  if (open_) return true;
  line_errors = 0;
  port_status = COMSTAT{};
  if (open_error_ != 0) {
    last_error_ = open_error_;
    return false;
  }
  open_ = true;
  ++open_count_;
  return true;
}

bool FakeCom::Close() {
  if (!open_) return true;
  // EscapeFunction refuses a closed port, so whatever these calls send through it has to go out
  // before open_ is cleared.
  SetDTR(false);
  SetRTS(false);
  open_ = false;
  return true;
}

bool FakeCom::SetTimeout(uint32_t timeout_ms) {
  timeout = timeout_ms;
  return open_;
}

bool FakeCom::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  // Failure is assumed first, so every early return below leaves failed set and no bytes counted.
  failed = 1;
  if (!open_) return false;
  if (count > 0 && data == nullptr) {
    last_error_ = win::ERROR_INVALID_PARAMETER;
    return false;
  }
  Bytes block;
  Responder responder;
  uint32_t delay = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (write_error_ != 0) {
      last_error_ = write_error_;
      write_error_ = 0;
      return false;
    }
    // With a cut of 4, a write of 10 bytes records 4 and still returns true; only bytes_written
    // tells the caller that it was short.
    const uint32_t n = write_cut_ != 0 ? std::min(count, write_cut_) : count;
    block.assign(data, data + n);
    written_.insert(written_.end(), block.begin(), block.end());
    written_blocks_.push_back(block);
    responder = responder_;
    delay = responder_delay_;
  }
  bytes_written = static_cast<uint32_t>(block.size());
  failed = 0;
  // Works on the copy taken under the lock and runs with the lock released, because Feed locks the
  // same mutex, as may the responder itself.
  if (responder) {
    Bytes answer = responder(block);
    if (!answer.empty()) Feed(answer, delay);
  }
  ClearErrors();
  return true;
}

uint64_t FakeCom::QuietMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quiet_ms_;
}

bool FakeCom::ReadByte(uint8_t* byte) { return Read(byte, 1); }

bool FakeCom::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (!open_) return false;
  if (count > 0 && buffer == nullptr) {
    last_error_ = win::ERROR_INVALID_PARAMETER;
    return false;
  }
  const uint64_t start = sys::GetTickCount64();
  // With a timeout of 50, a byte factor of 2 and a count of 35, the read ends at most 50 + 2 * 35
  // = 120 ms after its start.
  const uint64_t deadline =
      start + timeout + static_cast<uint64_t>(foundation::BaudIndexByteFactor(baud_index)) * count;
  uint32_t got = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // An injected error fails one read and is then cleared; bytes already fed stay queued for the
    // next.
    if (read_error_ != 0) {
      last_error_ = read_error_;
      read_error_ = 0;
      return false;
    }
    uint64_t last_byte_at = start;
    for (;;) {
      uint64_t now = sys::GetTickCount64();
      Promote(now);
      // Bytes are taken before the deadline is tested, so those due exactly at the deadline still
      // count.
      const uint32_t n = TakeBytes(buffer + got, count - got);
      if (n > 0) {
        got += n;
        last_byte_at = now;
      }
      if (got == count) break;
      if (now >= deadline) break;
      uint64_t wake = deadline;
      // The gap limit starts with the first byte. With a timeout of 50 and a deadline at 120, a
      // single byte at 30 ends the read at 80. A timeout of 0 sets no gap limit, leaving only the
      // deadline.
      if (got > 0 && timeout > 0) {
        const uint64_t quiet_end = last_byte_at + timeout;
        if (now >= quiet_end) break;
        wake = std::min(wake, quiet_end);
      }
      wake = std::min(wake, NextReadyAt());
      // The wait gives up the mutex, so Feed can add bytes meanwhile. An early or spurious wake is
      // harmless, since the loop reads the clock and queues again.
      if (wake > now) arrived_.wait_for(lock, std::chrono::milliseconds(wake - now));
    }
    // A short read adds its whole duration, including the time before any bytes it did get; a
    // complete read adds nothing.
    if (got < count) quiet_ms_ += sys::GetTickCount64() - start;
  }
  bytes_read = got;
  failed = 0;
  ClearErrors();
  if (got == count) return true;
  failed = 1;
  return false;
}

uint32_t FakeCom::GetInQueue() {
  if (!open_) return 0;
  ClearErrors();
  return port_status.cbInQue;
}

bool FakeCom::EscapeFunction(uint32_t function) {
  if (!open_) return false;
  escapes_.push_back(function);
  return true;
}

bool FakeCom::Purge(uint32_t flags) {
  if (!open_) return false;
  purges_.push_back(flags);
  if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Chunks already due are moved first so that they are discarded too; those still delayed
    // survive the purge and arrive later.
    Promote(sys::GetTickCount64());
    ready_.clear();
  }
  return true;
}

uint32_t FakeCom::GetModemStatus() { return open_ ? modem_status_ : 0; }

bool FakeCom::ClearErrors() {
  if (!open_) return false;
  // Both this failure and ordinary line errors are reported once. Read and Write end with this
  // call as well, so they can use up the value before a test asks for it.
  if (next_line_errors_ == 0xFFFFFFFFu) {
    line_errors = 0xFFFFFFFFu;
    port_status = COMSTAT{};
    last_error_ = win::ERROR_GEN_FAILURE;
    next_line_errors_ = 0;
    return false;
  }
  line_errors = next_line_errors_;
  next_line_errors_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Promote(sys::GetTickCount64());
  port_status.cbInQue = static_cast<uint32_t>(ready_.size());
  port_status.cbOutQue = 0;
  return true;
}

void FakeCom::Feed(const Bytes& bytes, uint32_t delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delayed_.push_back(Chunk{sys::GetTickCount64() + delay_ms, bytes});
    // Promote and NextReadyAt look only at the front, so the earliest chunk must be there. A chunk
    // fed with delay 10 right after one with delay 50 goes ahead of it; equal times keep the order
    // of feeding.
    std::stable_sort(delayed_.begin(), delayed_.end(),
                     [](const Chunk& a, const Chunk& b) { return a.ready_at < b.ready_at; });
  }
  arrived_.notify_all();
}

void FakeCom::SetResponder(Responder responder, uint32_t delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
  responder_delay_ = delay_ms;
}

FakeCom::Bytes FakeCom::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

std::vector<FakeCom::Bytes> FakeCom::WrittenBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_blocks_;
}

void FakeCom::ClearWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  written_.clear();
  written_blocks_.clear();
}

size_t FakeCom::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = ready_.size();
  for (const Chunk& c : delayed_) n += c.bytes.size();
  return n;
}

void FakeCom::FailNextWrite(uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_error_ = error;
}

void FakeCom::FailNextRead(uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_error_ = error;
}

void FakeCom::Promote(uint64_t now) {
  while (!delayed_.empty() && delayed_.front().ready_at <= now) {
    ready_.insert(ready_.end(), delayed_.front().bytes.begin(), delayed_.front().bytes.end());
    delayed_.pop_front();
  }
}

uint32_t FakeCom::TakeBytes(uint8_t* buffer, uint32_t count) {
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, ready_.size()));
  std::copy_n(ready_.begin(), n, buffer);
  ready_.erase(ready_.begin(), ready_.begin() + n);
  return n;
}

uint64_t FakeCom::NextReadyAt() const {
  // The largest value stands for no chunk, so the reader's std::min falls back to its own limit.
  return delayed_.empty() ? std::numeric_limits<uint64_t>::max() : delayed_.front().ready_at;
}

}  // namespace testsupport
