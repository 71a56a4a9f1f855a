#pragma once
// FakeCom: an in-memory byte transport with the interface of COM, for testing
// protocol code without a device. It keeps COM's results and counters
// (bytes_written, bytes_read, failed, last error and its text) and COM's read
// timing: a read of n bytes waits at most timeout + factor(baud) * n ms, or
// `timeout` ms after the last byte, for bytes that the test feeds. The base
// Transaction algorithm runs unchanged over the fake Write and Read.
//
//   FakeCom port;
//   port.SetResponder([](const Bytes& req) { return Bytes{0x06}; });
//   port.OpenByName();
//   port.Transaction(...);
//   EXPECT_EQ(port.Written(), ...);
//
// Feed() and the responder's answers may be delayed; FailNextWrite(),
// FailNextRead() and FailOpen() inject system errors (Win32 codes);
// CutWritesTo() makes the "driver" cut writes short.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/serial_port.h"

namespace testsupport {

class FakeCom : public COM {
 public:
  using Bytes = std::vector<uint8_t>;
  // Gets each block written, returns the bytes that the far end answers.
  using Responder = std::function<Bytes(const Bytes& written)>;

  FakeCom();
  ~FakeCom() override;

  // --- COM ---
  bool IsOpen() override;
  bool OpenByName() override;
  bool Close() override;
  bool SetTimeout(uint32_t timeout_ms) override;
  bool Write(const uint8_t* data, uint32_t count) override;
  bool ReadByte(uint8_t* byte) override;
  bool Read(uint8_t* buffer, uint32_t count) override;
  uint32_t GetInQueue() override;
  bool EscapeFunction(uint32_t function) override;
  bool Purge(uint32_t flags) override;
  uint32_t GetModemStatus() override;
  bool ClearErrors() override;

  // --- Test side (thread-safe) ---
  // Bytes that become readable after delay_ms.
  void Feed(const Bytes& bytes, uint32_t delay_ms = 0);
  // Answers every write; delay_ms before the answer becomes readable.
  void SetResponder(Responder responder, uint32_t delay_ms = 0);
  // Everything written so far, and each Write call's block.
  Bytes Written() const;
  std::vector<Bytes> WrittenBlocks() const;
  void ClearWritten();
  // Bytes fed but not read yet (ready or still delayed).
  size_t Pending() const;
  // Milliseconds that reads spent waiting for bytes which never came: the
  // time the line stood quiet because the code under test gave up waiting,
  // not the time a busy test machine kept the code from running.
  uint64_t QuietMs() const;

  void FailOpen(uint32_t error) { open_error_ = error; }
  void FailNextWrite(uint32_t error);
  void FailNextRead(uint32_t error);
  // Every later write sends at most max_bytes (0: no cut).
  void CutWritesTo(uint32_t max_bytes) { write_cut_ = max_bytes; }
  // Line errors reported by the next ClearErrors; 0xFFFFFFFF: the call fails.
  void SetLineErrors(uint32_t bits) { next_line_errors_ = bits; }
  void SetModemStatus(uint32_t bits) { modem_status_ = bits; }

  // What the code under test did.
  std::vector<uint32_t> EscapeCalls() const { return escapes_; }
  std::vector<uint32_t> PurgeCalls() const { return purges_; }
  int OpenCount() const { return open_count_; }

 private:
  struct Chunk {
    uint64_t ready_at;
    Bytes bytes;
  };
  // Moves every chunk whose time has come into the ready queue.
  void Promote(uint64_t now);
  uint32_t TakeBytes(uint8_t* buffer, uint32_t count);
  uint64_t NextReadyAt() const;

  bool open_ = false;
  uint32_t open_error_ = 0;
  int open_count_ = 0;
  uint32_t write_cut_ = 0;
  uint32_t next_line_errors_ = 0;
  uint32_t modem_status_ = 0;
  std::vector<uint32_t> escapes_;
  std::vector<uint32_t> purges_;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<uint8_t> ready_;
  std::deque<Chunk> delayed_;
  Bytes written_;
  std::vector<Bytes> written_blocks_;
  Responder responder_;
  uint32_t responder_delay_ = 0;
  uint32_t write_error_ = 0;
  uint32_t read_error_ = 0;
  uint64_t quiet_ms_ = 0;
};

}  // namespace testsupport
