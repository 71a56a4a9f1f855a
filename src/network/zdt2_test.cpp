/*
 * Exchanges commands with one code-reader block over a UDP socket the caller has opened, and turns
 * raw answer bytes into display texts. The state poll and the door command each send one frame and
 * wait on the calling thread, while the loop worker repeats send, wait and compare on its own
 * thread. The worker only borrows the socket, so it must be stopped before the socket goes away.
 */
#include "network/zdt2_test.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/udp_socket.h"
#include "network/eth_block_exchange.h"

namespace network {

namespace {

constexpr uint8_t kZdtCmdState = 83, kZdtCmdDoor = 78, kZdtCmdLoop = 76;

// "+00.0" of a value, without the locale's decimal sign.
std::string ZdtVolts(float value) {
  // Rounding comes before the sign is chosen, so -0.04 shows as "+00.0" and not as "-00.0".
  const long tenths = std::lround(static_cast<double>(value) * 10.0);
  const long magnitude = tenths < 0 ? -tenths : tenths;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02ld.%ld Вольт", tenths < 0 ? '-' : '+', magnitude / 10, magnitude % 10);
  return text;
}

}  // namespace

uint32_t ZdtLineAccumulate(uint32_t accumulator, uint8_t raw) {
  // The sum settles at 16 times the raw value: raw 100 starts it at 1600, and 1600 - 100 + 100
  // stays 1600. Zero means no value yet.
  return accumulator == 0 ? uint32_t{raw} * 16 : accumulator - accumulator / 16 + raw;
}

std::string ZdtLineVoltageText(uint32_t accumulator) {
  return ZdtVolts(static_cast<float>(accumulator) * 5.0f * 356.0f / 229376.0f);
}

std::string ZdtSupplyVoltageText(uint8_t raw) { return ZdtVolts(static_cast<float>(raw) * 5.0f * 49.0f / 2560.0f); }

// The added 100 stands for one block still under way: 10 sent and 9 answered give 100, but 10 of
// 10 give 110.
uint32_t ZdtLoopQuality(uint32_t sent, uint32_t answered) { return sent ? (answered * 100 + 100) / sent : 0; }

std::string ZdtSerialText(const ZdtState& s) {
  return std::to_string(ZdtAnswerByte(s, 50)) + "-" + std::to_string(ZdtAnswerByte(s, 51)) + "-" +
         std::to_string(ZdtAnswerByte(s, 52));
}

std::string ZdtVersionText(const ZdtState& s) {
  return std::to_string(ZdtAnswerByte(s, 54)) + "." + std::to_string(ZdtAnswerByte(s, 53));
}

int ZdtReadState(TUDP& socket, const MacAddress& mac, ZdtState& state) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmd(frame, kZdtCmdState, mac);
  if (!EthCmdSend(socket, frame)) return 1;
  uint8_t answer[kZdtStateAnswerSize];
  if (!EthCmdWaitAnswer(socket, answer, sizeof answer)) return 2;
  std::memcpy(state.data(), answer + 3, kZdtStateSize);
  return 0;
}

int ZdtDoorCommand(TUDP& socket, const MacAddress& mac, uint8_t mode) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kZdtCmdDoor, mac, 0, 2);
  frame[11] = mode;
  frame[12] = 30;
  if (!EthCmdSend(socket, frame)) return 1;
  return EthCmdWaitAck(socket, kZdtCmdDoor) ? 0 : 2;
}

TZdtEthernetThread::TZdtEthernetThread(const ZIB_FIND_INFO_DRBF& record, TUDP& socket)
    : record_(record), socket_(socket) {}

TZdtEthernetThread::~TZdtEthernetThread() { TerminateAndWait(); }

void TZdtEthernetThread::Start() {
  if (!worker_.joinable()) worker_ = std::thread([this] { Execute(); });
}

void TZdtEthernetThread::TerminateAndWait() {
  // The flag is not set back, so a later Start gives a thread that ends at once.
  terminated_ = true;
  if (worker_.joinable()) worker_.join();
}

void TZdtEthernetThread::Execute() {
  while (!terminated_) {
    uint8_t frame[kEthCmdBufferSize];
    MakeEthCmdArg(frame, kZdtCmdLoop, record_.Mac, 0, 64);
    const uint8_t start = StartByte;
    for (int i = 0; i < 64; ++i) frame[11 + i] = static_cast<uint8_t>(start + i);
    uint8_t data[64];
    std::memcpy(data, frame + 11, 64);
    if (!EthCmdSend(socket_, frame)) {
      ++BlocksLost;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (terminated_) break;
    ++BlocksSent;
    uint8_t answer[68];
    if (EthCmdWaitAnswer(socket_, answer, sizeof answer, &terminated_)) {
      if (std::memcmp(answer + 3, data, 64) == 0) ++BlocksAnswered;
      else ++BlocksLost;
      // The pattern moves on after an answer, even a wrong one; an unanswered block goes out again
      // unchanged.
      StartByte = static_cast<uint8_t>(start + 1);
    } else if (!terminated_) {
      ++BlocksLost;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Ended = true;
}

}  // namespace network
