#pragma once
// The MIPEX element on a serial port of the computer (9600 8N1): the
// exchange of one command and its reply over the current connection's
// serial port, the status poll ("F" with one repeat) and the plain commands
// whose reply is only shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gas/mipex.h"

class TZVDConnection;

namespace gas {

inline constexpr int kMipexDefaultTimeoutMs = 300;
inline constexpr int kMipexMinTimeoutMs = 10;
inline constexpr size_t kMipexReceiveBuffer = 128;

class MipexLink {
 public:
  using Journal = std::function<void(const std::string& line)>;

  explicit MipexLink(TZVDConnection* connection) : connection_(connection) {}

  // The reply time-out; values below 10 ms become 10.
  void set_timeout_ms(int ms) { timeout_ms_ = ms < kMipexMinTimeoutMs ? kMipexMinTimeoutMs : ms; }
  int timeout_ms() const { return timeout_ms_; }
  void set_journal(Journal journal) { journal_ = std::move(journal); }
  // The bytes of every request (out) and reply (in), for the exchange log.
  using ByteJournal = std::function<void(bool out, std::span<const uint8_t> bytes)>;
  void set_byte_journal(ByteJournal journal) { byte_journal_ = std::move(journal); }

  // Sends `request` and waits for a reply of exactly `expected` bytes,
  // repeating a reply of another length `repeats` times. Nothing received
  // ends it at once with "Датчик MIPEX не отвечает...". True with reply()
  // filled.
  bool Exchange(std::span<const uint8_t> request, size_t expected, int repeats);
  // The status poll: "F" with one repeat and the record's XOR byte checked.
  std::optional<MipexRecord> Poll();
  // A plain command (the CR added; commands of 30 characters or more are
  // not sent): any reply up to 128 bytes. True when the command went out;
  // reply() holds what came back (possibly nothing, with error() set).
  bool SendCommand(std::string_view command);

  const std::vector<uint8_t>& reply() const { return reply_; }
  const std::string& error() const { return error_; }
  int attempts() const { return attempts_; }

 private:
  bool Fail(std::string text);
  void Log(const std::string& line) const {
    if (journal_) journal_(line);
  }

  TZVDConnection* connection_;
  int timeout_ms_ = kMipexDefaultTimeoutMs;
  Journal journal_;
  ByteJournal byte_journal_;
  void LogBytes(bool out, std::span<const uint8_t> bytes) const {
    if (byte_journal_) byte_journal_(out, bytes);
  }
  std::vector<uint8_t> reply_;
  std::string error_;
  int attempts_ = 0;
};

}  // namespace gas
