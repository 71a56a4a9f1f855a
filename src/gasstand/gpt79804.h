#pragma once
// The GPT79804 electrical safety tester on a serial line (115200 baud,
// 8N1): SCPI-style text commands, each ended by one LF (never CR), and one
// reply line ended by CR or LF. The four test steps of the production
// safety check set the tester's manual step up, start it with
// "FUNC:TEST ON" and poll "MEAS ?" while the reply still says "TEST".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TZVDConnection;

namespace gasstand {

inline constexpr size_t kGpt79804ReplyBuffer = 512;

enum class Gpt79804Step { GB, IR, ACW, DCW };

// The commands of a step before "FUNC:TEST ON", in order.
std::span<const char* const> Gpt79804StepCommands(Gpt79804Step step);
// The bytes of a command on the wire: the text and one LF (none added when
// it ends in LF already).
std::vector<uint8_t> Gpt79804CommandBytes(const std::string& command);

class Gpt79804Link {
 public:
  explicit Gpt79804Link(TZVDConnection* connection) : connection_(connection) {}

  // Milliseconds one exchange waits for the reply line; never below 10.
  void set_timeout_ms(uint32_t ms) { timeout_ms_ = ms < 10 ? 10 : ms; }
  uint32_t timeout_ms() const { return timeout_ms_; }
  // Every command sent and every reply line, as the window's list shows them.
  void set_listing(std::function<void(const std::string&)> listing) { listing_ = std::move(listing); }
  // The exchange journal's lines: "> " and each command sent, "< " and each
  // reply line.
  void set_journal(std::function<void(const std::string&)> journal) { journal_ = std::move(journal); }

  // Sends one command and collects one reply line. False with error() set
  // after a fault; a silent tester is no fault (the reply stays empty). An
  // empty command sends nothing.
  bool Exchange(const std::string& command);
  // A test step: its commands, "FUNC:TEST ON", then "MEAS ?" while the
  // reply contains "TEST". The last reply; false after a fault.
  bool RunStep(Gpt79804Step step);

  const std::string& reply() const { return reply_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  void List(const std::string& line) const {
    if (listing_) listing_(line);
  }
  void Journal(const std::string& line) const {
    if (journal_) journal_(line);
  }

  TZVDConnection* connection_;
  uint32_t timeout_ms_ = 1000;
  std::function<void(const std::string&)> listing_;
  std::function<void(const std::string&)> journal_;
  std::string reply_;
  std::string error_;
};

}  // namespace gasstand
