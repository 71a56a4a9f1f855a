#pragma once
// The code-reader block (ЗДТ2-Е) test: its 56-byte state answer ('S') and
// the texts the test window shows of it, the door command ('N'), and the
// loop worker TZdtEthernetThread that sends 64-byte 'L' blocks back to
// back over the window's socket and counts the answers.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "network/eth_block_frames.h"

class TUDP;

namespace network {

inline constexpr size_t kZdtStateAnswerSize = 56, kZdtStateSize = 52;
// The state block: answer bytes 3..54.
using ZdtState = std::array<uint8_t, kZdtStateSize>;
// Answer byte n of the state lies at ZdtState[n - 3].
inline uint8_t ZdtAnswerByte(const ZdtState& s, size_t n) { return s[n - 3]; }

// The line voltage accumulator after a raw value (its first value is
// raw x 16, then acc - acc / 16 + raw).
uint32_t ZdtLineAccumulate(uint32_t accumulator, uint8_t raw);
// "+24.1 Вольт" of the accumulator; of a supply raw value.
std::string ZdtLineVoltageText(uint32_t accumulator);
std::string ZdtSupplyVoltageText(uint8_t raw);
// The loop quality, (answered x 100 + 100) / sent, as the status line and
// (limited to 100) the percentage label show it.
uint32_t ZdtLoopQuality(uint32_t sent, uint32_t answered);
// "Серийный номер" and "Версия ПО".
std::string ZdtSerialText(const ZdtState& s);
std::string ZdtVersionText(const ZdtState& s);

// The state poll: 0 received, 1 send failed, 2 no answer.
int ZdtReadState(TUDP& socket, const MacAddress& mac, ZdtState& state);
// The door command with a mode (0..7; 0xFF with none chosen): 0 acknowledged,
// 1 send failed, 2 no acknowledgement.
int ZdtDoorCommand(TUDP& socket, const MacAddress& mac, uint8_t mode);

class TZdtEthernetThread {
 public:
  TZdtEthernetThread(const ZIB_FIND_INFO_DRBF& record, TUDP& socket);
  ~TZdtEthernetThread();
  void Start();
  void TerminateAndWait();
  std::atomic<uint32_t> BlocksSent{0}, BlocksLost{0}, BlocksAnswered{0};
  std::atomic<uint8_t> StartByte{0};
  std::atomic<bool> Ended{false};

 private:
  void Execute();
  ZIB_FIND_INFO_DRBF record_;
  TUDP& socket_;
  std::atomic<bool> terminated_{false};
  std::thread worker_;
};

}  // namespace network
