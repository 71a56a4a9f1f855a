// Arbitrary bytes as what the GPT79804 tester sends back after a command,
// through the link as the window uses it: the reply line is cut at its first
// CR or LF, a reply of 512 bytes or more is refused with its count, and a
// reply without a line end is reported; nothing is written outside the
// reply buffer and every run ends within the time-out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/serial_port.h"
#include "gasstand/gpt79804.h"
#include "link/raw_serial_connection.h"

namespace {

// A port whose far end answers the first write with the fuzz input and
// reports exactly what is waiting.
class GptFuzzCom final : public COM {
 public:
  explicit GptFuzzCom(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}
  bool IsOpen() override { return open_; }
  bool OpenByName() override { return open_ = true; }
  bool Close() override {
    open_ = false;
    return true;
  }
  bool SetTimeout(uint32_t ms) override {
    timeout = ms;
    return true;
  }
  bool Write(const uint8_t*, uint32_t count) override {
    bytes_written = count;
    if (!open_) return false;
    answered_ = true;
    return true;
  }
  bool Read(uint8_t* buffer, uint32_t count) override {
    bytes_read = 0;
    if (!open_ || Waiting() < count) return false;
    for (uint32_t i = 0; i < count; ++i) buffer[i] = answer_[position_++];
    bytes_read = count;
    return true;
  }
  bool ReadByte(uint8_t* byte) override { return Read(byte, 1); }
  uint32_t GetInQueue() override { return open_ ? Waiting() : 0; }
  bool Purge(uint32_t) override { return open_; }
  bool ClearErrors() override { return true; }
  bool EscapeFunction(uint32_t) override { return open_; }

 private:
  uint32_t Waiting() const { return answered_ ? static_cast<uint32_t>(answer_.size() - position_) : 0; }
  std::vector<uint8_t> answer_;
  size_t position_ = 0;
  bool open_ = false;
  bool answered_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<uint8_t> answer(data, data + size);
  TRawRS232Connection connection(0, std::make_unique<GptFuzzCom>(answer));
  if (!connection.AdapterOpen(0, 11, 0, 0, 0)) return 0;
  gasstand::Gpt79804Link link(&connection);
  link.set_timeout_ms(10);
  std::vector<std::string> listed;
  link.set_listing([&listed](const std::string& line) { listed.push_back(line); });
  const bool ok = link.Exchange("MEAS ?");
  const std::string& reply = link.reply();
  if (reply.size() >= gasstand::kGpt79804ReplyBuffer) std::abort();
  if (reply.find_first_of("\r\n") != std::string::npos) std::abort();
  if (ok && !reply.empty() && (listed.size() != 2 || listed.back() != reply)) std::abort();
  if (!ok) {
    if (link.error().empty()) std::abort();
    if (link.error().rfind("Получено слишком много байтов : ", 0) == 0 && size < gasstand::kGpt79804ReplyBuffer)
      std::abort();
  }
  return 0;
}
