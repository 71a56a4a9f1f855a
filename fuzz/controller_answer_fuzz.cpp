// Arbitrary controller answers through the block protocol: the fuzz input is
// what the far end of the line sends, one byte per byte sent, and decides
// which block operations run. No input may crash the connection, write
// outside a buffer or loop for ever.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/serial_port.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"

namespace {

// A port whose far end answers from the fuzz input and falls silent, without
// waiting, when the input has run out.
class FuzzCom final : public COM {
 public:
  FuzzCom(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool IsOpen() override { return open_; }
  bool OpenByName() override { return open_ = true; }
  bool Close() override {
    open_ = false;
    return true;
  }
  bool Write(const uint8_t*, uint32_t count) override {
    bytes_written = count;
    return open_;
  }
  bool Read(uint8_t* buffer, uint32_t count) override {
    bytes_read = 0;
    if (!open_) return false;
    while (bytes_read < count && position_ < size_) buffer[bytes_read++] = data_[position_++];
    return bytes_read == count;
  }
  bool Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer,
                   uint32_t expected_length, uint32_t, bool) override {
    if (!request || !request_length || !answer || !expected_length) return false;
    return Read(answer, expected_length);
  }
  bool Purge(uint32_t) override { return true; }
  bool EscapeFunction(uint32_t) override { return true; }
  bool ClearErrors() override { return true; }
  uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool open_ = false;
};

// Can skip the connect (whose T-mode fallback waits for the line) and be
// marked connected at once.
class FuzzConnection final : public TRS232Connection {
 public:
  using TRS232Connection::TRS232Connection;
  void MarkConnected() { connected_ = 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AskOnRetryExhausted = 0;
  if (size < 3) return 0;
  // The first bytes choose the operations; the rest is the line.
  const uint8_t mode = data[0];
  const uint8_t plan = data[1];
  const uint8_t count = data[2];
  auto port = std::make_unique<FuzzCom>(data + 3, size - 3);
  FuzzCom* line = port.get();
  line->OpenByName();
  FuzzConnection connection("1", std::move(port));
  if (mode == 0xC3) {
    // The whole connect, with its T-mode fallback (slow: it waits 100 ms
    // for each missing line answer).
    if (!connection.Open() || !connection.Connect()) return 0;
  } else {
    connection.MarkConnected();
  }
  std::vector<uint8_t> buffer(count);
  const int32_t tries = 1 + (plan & 3);
  for (int round = 0; round < 4; ++round) {
    switch ((plan >> (2 * round)) & 3) {
      case 0:
        connection.ReadBlock(line->Next(), buffer.data(), count, tries);
        break;
      case 1:
        connection.WriteBlock(line->Next(), buffer.data(), count, tries);
        break;
      case 2: {
        std::vector<uint8_t> answer(count / 2);
        connection.Transact(buffer.data(), count, answer.data(), static_cast<int32_t>(answer.size()), tries);
        break;
      }
      case 3:
        connection.ReadId(nullptr);
        (void)connection.GetVersionText();
        break;
    }
  }
  (void)connection.CheckConnection(count % 4);
  return 0;
}
