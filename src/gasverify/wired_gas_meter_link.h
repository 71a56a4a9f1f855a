#pragma once
// One exchange with the wired gas meter on the kit's exchange loop: the
// request written, the transmitter drained, the wait for the answer length
// up to the answer time-out, and then by what arrived:
// - nothing: the next try (the port purged first), "Счетчик газа не
//   отвечает..." after the last;
// - exactly the answer length: the answer;
// - more: the answer only when it is the request echoed by the interface
//   followed by the answer (request length + answer length, request first);
//   otherwise the next try, "Получено слишком много байтов..." after the last;
// - less: the next try, "Получено байтов меньше чем ожидалось..." after the
//   last.
// Faults of the channel end the exchange at once with their own text.
// Every step can be written into the window's journal. With a pump, the
// window takes its events during the answer wait; a raised cancel flag
// ends the exchange (cancelled(), no error text) and refuses the next.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TZVDConnection;

namespace gasverify {

class GazLink {
 public:
  using Journal = std::function<void(const std::string& line)>;

  explicit GazLink(TZVDConnection* connection) : connection_(connection) {}

  // The answer time-out of the following exchanges, milliseconds.
  void set_timeout_ms(int ms) { timeout_ms_ = ms; }
  int timeout_ms() const { return timeout_ms_; }
  // Journal lines of every exchange (none when not set).
  void set_journal(Journal journal) { journal_ = std::move(journal); }
  // The window's event pump during the answer wait and the flag that ends
  // the exchange (the window closing).
  void set_pump(std::function<void()> pump, const std::atomic<bool>* cancel) {
    pump_ = std::move(pump);
    cancel_ = cancel;
  }

  // Sends `request` and receives `answer_length` bytes with up to `tries`
  // attempts. True with answer() filled; false with error() set.
  bool Exchange(std::span<const uint8_t> request, size_t answer_length, int tries);

  // One EPROM byte written into the meter at `meter`: the answer time-out
  // set to 3000 ms, 'e' sent with 5 tries, its answer checked (length 10,
  // checksum, 0xFF, address, echo). False with error() set; a refused
  // answer leaves error() empty for the caller's own text.
  bool WriteEpromByte(uint32_t meter, uint8_t address, uint8_t value);

  const std::vector<uint8_t>& answer() const { return answer_; }
  const std::string& error() const { return error_; }
  // The last exchange ended because the cancel flag was raised.
  bool cancelled() const { return cancelled_; }
  // Tries of the last exchange that went out.
  int tries_sent() const { return tries_sent_; }

 private:
  bool Fail(std::string text);
  void Log(const std::string& line) const {
    if (journal_) journal_(line);
  }
  void LogBytes(std::span<const uint8_t> bytes) const;

  TZVDConnection* connection_;
  int timeout_ms_ = 3000;
  Journal journal_;
  std::vector<uint8_t> answer_;
  std::string error_;
  int tries_sent_ = 0;
  std::function<void()> pump_;
  const std::atomic<bool>* cancel_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace gasverify
