// Arbitrary datagrams into the answer parsers of the remote serial ports:
// the RS2UDP converter's answers (judged against a command, sequence number
// and answer size taken from the input, then the status fields) and the line
// adapter's data answers. No input may read outside the datagram, and what a
// parser accepts must hold what it promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/line_adapter_port.h"
#include "link/remote_com.h"

namespace {

void RemotePortCheck(bool condition) {
  if (!condition) std::abort();
}

void FuzzRs2Udp(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const uint8_t command = data[0];
  const uint16_t sequence = static_cast<uint16_t>(data[1] | (data[2] << 8));
  // Answer sizes the port waits for: 5, 9, 25 and 25 + n up to 1000 bytes.
  static const size_t kBase[] = {rs2udp::kHeaderSize, rs2udp::kStatusAnswerSize, rs2udp::kStatusBlockSize};
  size_t answer_size = kBase[data[3] % 3];
  if (answer_size == rs2udp::kStatusBlockSize) answer_size += data[3] / 3 % 8 * 125;
  // The datagram gets its own copy so that reads past it are caught.
  std::vector<uint8_t> datagram(data + 4, data + size);
  const rs2udp::Verdict verdict =
      rs2udp::JudgeDatagram(datagram.data(), datagram.size(), command, sequence, answer_size);
  if (verdict == rs2udp::Verdict::kAnswer) {
    const uint16_t echoed = static_cast<uint16_t>(datagram[1] | (datagram[2] << 8));
    RemotePortCheck(datagram.size() == answer_size && datagram[0] == command && echoed == sequence);
  }
  rs2udp::StatusBlock block;
  RemotePortCheck(rs2udp::ParseStatusBlock(datagram.data(), datagram.size(), &block) ==
        (datagram.size() >= rs2udp::kStatusBlockSize));
  uint32_t status = 0;
  RemotePortCheck(rs2udp::ParseStatus(datagram.data(), datagram.size(), &status) ==
        (datagram.size() >= rs2udp::kStatusAnswerSize));
}

void FuzzLineAdapter(const uint8_t* data, size_t size) {
  std::vector<uint8_t> datagram(data, data + size);
  line_adapter::DataAnswer answer;
  if (line_adapter::ParseDataAnswer(datagram.data(), datagram.size(), &answer) != line_adapter::AnswerError::kNone)
    return;
  const uint8_t* begin = datagram.data();
  const uint8_t* end = begin + datagram.size();
  RemotePortCheck(answer.bytes >= begin && answer.bytes + answer.count <= end);
  // The accepted answer's bytes up to its checksum add up to 0.
  const size_t checked = 4u + datagram[2];
  uint8_t sum = 0;
  for (size_t i = 0; i < checked; ++i) sum = static_cast<uint8_t>(sum + datagram[i]);
  RemotePortCheck(sum == 0);
  // The serial bytes lie before the checksum.
  RemotePortCheck(answer.bytes + answer.count <= begin + checked - 1);
  volatile uint8_t touch = 0;
  for (size_t i = 0; i < answer.count; ++i) touch = static_cast<uint8_t>(touch ^ answer.bytes[i]);
  (void)touch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the parser; the rest is the datagram.
  if (data[0] & 1)
    FuzzRs2Udp(data + 1, size - 1);
  else
    FuzzLineAdapter(data + 1, size - 1);
  return 0;
}
