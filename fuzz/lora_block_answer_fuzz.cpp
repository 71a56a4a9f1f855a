// The LoRa block's answers as its polling thread reads them, on arbitrary
// bytes: the first byte says whether the connection has block transfers
// and how the block commands answer; the rest are the line answers (a
// missing answer when the byte pair runs out or its first byte is 0xEE in
// a third place) and the block answers, each a length byte and that many
// bytes. The drain of one packet through the kit's bounds-checked reader
// never yields more than 64 data bytes, and a delivered packet's record is
// whole; the EPROM, SPI and load answers are read only at their exact
// length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "radionet/lora/lora_block.h"
#include "radionet/lora/lora_packet.h"

namespace {

void LoraExpect(bool condition) {
  if (!condition) std::abort();
}

class FuzzLoraExchanger final : public radionet_lora::LoraExchanger {
 public:
  FuzzLoraExchanger(const uint8_t* data, size_t size, bool blocks) : data_(data), size_(size), blocks_(blocks) {}
  bool Line(uint8_t, uint8_t, uint8_t& a1, uint8_t& a2) override {
    if (at_ + 2 > size_) return false;
    a1 = data_[at_];
    a2 = data_[at_ + 1];
    at_ += 2;
    return !(a1 == 0xEE && (at_ / 2) % 3 == 0);
  }
  bool Block(uint8_t, std::span<const uint8_t> request, std::vector<uint8_t>& answer) override {
    answer.clear();
    LoraExpect(request.size() <= 64);
    if (!blocks_ || at_ >= size_) return false;
    const size_t n = data_[at_++];
    for (size_t i = 0; i < n && at_ < size_; ++i) answer.push_back(data_[at_++]);
    return true;
  }
  bool HasBlockTransfers() const override { return blocks_; }
  std::span<const uint8_t> Rest() const { return {data_ + at_, size_ - at_}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool blocks_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool blocks = data[0] & 1;
  FuzzLoraExchanger x(data + 1, size - 1, blocks);
  uint8_t flags = 0;
  const radionet_lora::DrainOutcome out = radionet_lora::DrainPacket(x, flags);
  if (out.kind == radionet_lora::DrainOutcome::kPacket) {
    LoraExpect(out.length <= radionet_lora::kLoraMaxData);
    const radionet_lora::LORA_PACKET p = radionet_lora::MakeLoraPacket(
        std::span<const uint8_t>(out.data.data(), out.length), out.rssi, out.snr, 46000.0);
    const auto bytes = radionet_lora::LoraPacketBytes(p);
    radionet_lora::LORA_PACKET back;
    LoraExpect(radionet_lora::ParseLoraPacket(bytes, back) && back.Length == out.length);
    // Each byte is a code page 1251 character: at most three bytes of UTF-8.
    LoraExpect(radionet_lora::PacketDataText(back).size() <= 3 * out.length);
  } else if (out.kind == radionet_lora::DrainOutcome::kFailed) {
    LoraExpect(!out.error.empty());
  } else {
    LoraExpect(blocks && out.length > radionet_lora::kLoraMaxData);
  }
  // The block answers' readers on what is left.
  const std::span<const uint8_t> rest = x.Rest();
  std::array<uint8_t, 256> image{};
  const uint8_t start = size > 1 ? data[1] : 0;
  const bool eprom = radionet_lora::ReadEpromAnswer(rest, start, image);
  LoraExpect(!eprom || (rest.size() == 32 && start + 32 <= 256));
  uint8_t value = 0;
  LoraExpect(radionet_lora::ReadSpiAnswer(rest, value) == (rest.size() == 2));
  LoraExpect(radionet_lora::LoadAnswerAccepted(rest) == (rest.size() == 1));
  std::array<uint8_t, radionet_lora::kLoraMaxData> packet{};
  const uint8_t length = static_cast<uint8_t>(rest.size());
  LoraExpect(radionet_lora::ReadPacketDataAnswer(rest, length, packet) == (rest.size() <= 64));
  return 0;
}
