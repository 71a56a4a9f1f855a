#pragma once
// The link to one lift dispatch block (ЗФР) on a controller's line: single
// line commands to its communication controller (КС), the КС's registers
// and program memory, the byte channel the КС relays to the lift
// controller (ЛК) with its fixed sequences (parameter memory, program
// memory, restart, stop, outputs) and the direct ЛК queries. Every
// operation is synchronous on the current controller connection; one link
// belongs to one thread.

#include <cstdint>
#include <functional>

class TZVDConnection;

namespace lift {

// ЛК query codes.
inline constexpr uint8_t kQueryPresence = 65;    // answers 0xAA
inline constexpr uint8_t kQueryVersion = 101;
inline constexpr uint8_t kQueryState = 108;      // bit 1: the safety device ИГ is on
inline constexpr uint8_t kQuerySupply = 109;     // raw sample of the +110 V supply

// The blocking waits of the link (the 8 ms after a program word, the 10 s
// of a power restart); tests replace them so nothing sleeps. Returns the
// previous one.
using LinkSleep = std::function<void(uint32_t ms)>;
LinkSleep SetLinkSleep(LinkSleep sleep);
// A series of lift block exchanges that must not be interleaved with
// another window's timer poll (a window's operation that lets events run
// between its steps). The lift windows' timer ticks skip while one runs.
class LinkSeries {
 public:
  LinkSeries();
  ~LinkSeries();
  LinkSeries(const LinkSeries&) = delete;
  LinkSeries& operator=(const LinkSeries&) = delete;
};
bool LinkSeriesRunning();

// Waits through the link's sleep (the windows' short pauses between queries).
void LinkPause(uint32_t ms);

}  // namespace lift

struct ZfrLink {
  uint8_t Address = 0;
  uint8_t Answer1 = 0;
  uint8_t Answer2 = 0;
  int32_t Error = 0;          // 0 fine, 1 no answer, 2 an invalid channel answer or echo
  uint8_t ChannelCommand = 0;
  uint32_t StartTick = 0;
  uint32_t EndTick = 0;
  // The connection the link talks on; null: the current connection.
  TZVDConnection* Connection = nullptr;

  bool Exchange(uint8_t data, uint8_t command, int32_t tries);

  bool ReadKsRegister(uint8_t reg, uint8_t* value);
  bool WriteKsRegister(uint8_t reg, uint8_t value);
  bool ReadKsWord(uint16_t address, uint16_t* value);
  bool WriteKsWord(uint16_t address, uint16_t value);
  // The average raw line-voltage sample of 20, 0 on any failure.
  uint32_t MeasureLineVoltage();
  bool PowerResetLk();

  // The answer byte; 0 with Error set on failure.
  uint8_t QueryLk(uint8_t code);
  bool IsLkPresent();

  bool OpenLkChannel();
  bool LkTransfer(uint8_t byte, bool skip_check);
  bool CheckLkAnswer();

  bool ReadLkByte(uint8_t address, uint8_t* value);
  bool WriteLkByte(uint8_t address, uint8_t value);
  bool ReadLkWord(uint16_t address, uint16_t* value);
  bool WriteLkWord(uint16_t address, uint16_t value);
  bool ResetLk();
  bool StopLift();
  bool SetLkOutputs(uint8_t bits);

  // The ГОЦ memories have no line command: both always fail.
  bool ReadGotsMemoryByte(uint32_t address, uint8_t* value);
  bool ReadGotsRomByte(uint32_t address, uint8_t* value);

 private:
  // A checked transfer whose answer byte 1 must be `echo`.
  bool TransferEcho(uint8_t byte, uint8_t echo);
};
