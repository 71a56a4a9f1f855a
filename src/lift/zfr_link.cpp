/*
 * Turns register, memory and control operations on a lift block into sequences of single line
 * exchanges. Everything goes through Exchange, which leaves the two answer bytes and the error
 * code in the link for the next step to use, so operations on one link must not overlap. Longer
 * sequences first open a byte channel and then send bytes under two alternating commands, checking
 * a validity bit and often an echo. A failed step ends its sequence at once. Waits go through a
 * replaceable sleep function, and a depth counter marks a running series of exchanges.
 */
#include "lift/zfr_link.h"

#include <utility>

#include "devkit/line_commands.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lift {

namespace {

LinkSleep& SleepFunction() {
  static LinkSleep sleep = [](uint32_t ms) { sys::Sleep(ms); };
  return sleep;
}

void Pause(uint32_t ms) {
  // An empty function means no wait at all.
  if (SleepFunction()) SleepFunction()(ms);
}

}  // namespace

LinkSleep SetLinkSleep(LinkSleep sleep) { return std::exchange(SleepFunction(), std::move(sleep)); }

void LinkPause(uint32_t ms) { Pause(ms); }

namespace {
// A depth, not a flag, so a nested series ending does not end the outer one.
int& LinkSeriesDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

LinkSeries::LinkSeries() { ++LinkSeriesDepth(); }
LinkSeries::~LinkSeries() { --LinkSeriesDepth(); }
bool LinkSeriesRunning() { return LinkSeriesDepth() > 0; }

}  // namespace lift

namespace lc = devkit::line_command;
namespace llc = devkit::line_command::lift;

bool ZfrLink::Exchange(uint8_t data, uint8_t command, int32_t tries) {
  StartTick = sys::GetTickCount();
  if (tries <= 0) tries = 1;
  // With neither connection set the loop never runs and the result is Error 1. On failure Answer1
  // and Answer2 keep their earlier values, so check the return value before using them.
  TZVDConnection* connection = Connection ? Connection : CurrentConnection;
  for (int32_t i = 0; connection && i < tries; ++i) {
    uint8_t a1 = 0, a2 = 0;
    if (connection->LineExchange(Address, data, command, 0, &a1, &a2, 1, 1)) {
      Answer1 = a1;
      Answer2 = a2;
      EndTick = sys::GetTickCount();
      Error = 0;
      return true;
    }
  }
  EndTick = sys::GetTickCount();
  Error = 1;
  return false;
}

bool ZfrLink::ReadKsRegister(uint8_t reg, uint8_t* value) {
  if (!Exchange(reg, lc::kSelectByte, 1)) return false;
  if (value) *value = Answer2;
  return true;
}

bool ZfrLink::WriteKsRegister(uint8_t reg, uint8_t value) {
  // The read selects the register that the write command then fills.
  return ReadKsRegister(reg, nullptr) && Exchange(value, lc::kWriteByte, 1);
}

bool ZfrLink::ReadKsWord(uint16_t address, uint16_t* value) {
  if (value) *value = 0;
  if (!Exchange(static_cast<uint8_t>(address >> 8), llc::kWordAddressHigh, 1)) return false;
  if (!Exchange(static_cast<uint8_t>(address), llc::kWordAddressLow, 1)) return false;
  // The answer to the low address byte carries the word, low half first: answers 0x78 and 0x56
  // give 0x5678.
  if (value) *value = static_cast<uint16_t>(Answer1 | (Answer2 << 8));
  return true;
}

bool ZfrLink::WriteKsWord(uint16_t address, uint16_t value) {
  uint16_t held = 0;
  // The read also sends the address, which the value commands do not carry. An equal word is not
  // written again.
  if (!ReadKsWord(address, &held)) return false;
  if (held == value) return true;
  if (!Exchange(static_cast<uint8_t>(value >> 8), llc::kWordValueHigh, 1)) return false;
  if (!Exchange(static_cast<uint8_t>(value), llc::kWordValueLow, 1)) return false;
  lift::Pause(8);
  return true;
}

uint32_t ZfrLink::MeasureLineVoltage() {
  uint32_t sum = 0;
  for (int i = 0; i < 20; ++i) {
    // One failed sample discards the whole series. Error tells that 0 from a real zero average.
    if (!Exchange(0, llc::kLineVoltage, 1)) return 0;
    sum += Answer1;
  }
  return sum / 20;
}

bool ZfrLink::PowerResetLk() {
  if (!Exchange(32, llc::kPowerRestart, 10)) return false;
  // Blocks the caller for ten seconds between the two commands, unless the sleep is replaced.
  lift::Pause(10000);
  return Exchange(0, llc::kPowerRestart, 10);
}

uint8_t ZfrLink::QueryLk(uint8_t code) {
  // The query is sent twice and only the second answer is used; its Answer2 bit 0 must be set for
  // Answer1 to count.
  if (!Exchange(code, llc::kQuery, 1) || !Exchange(code, llc::kQuery, 1)) return 0;
  if (!(Answer2 & 1)) {
    Error = 2;
    return 0;
  }
  return Answer1;
}

bool ZfrLink::IsLkPresent() {
  const uint8_t value = QueryLk(lift::kQueryPresence);
  return Error == 0 && value == 0xAA;
}

bool ZfrLink::OpenLkChannel() {
  // Every opening restarts the alternation from the even command.
  ChannelCommand = llc::kChannelEven;
  for (int i = 0; i < 10; ++i)
    if (Exchange(0, llc::kOpenChannel, 1)) return true;
  return false;
}

bool ZfrLink::LkTransfer(uint8_t byte, bool skip_check) {
  if (ChannelCommand != llc::kChannelEven && ChannelCommand != llc::kChannelOdd) ChannelCommand = llc::kChannelEven;
  if (!Exchange(byte, ChannelCommand, 1)) return false;
  // Flips between the even and odd commands. It happens only after an answered exchange, but
  // before the validity check, so an invalid answer still advances the alternation.
  ChannelCommand ^= 1;
  return skip_check || CheckLkAnswer();
}

bool ZfrLink::CheckLkAnswer() {
  if (Answer2 & 1) return true;
  Error = 2;
  return false;
}

// Answers run one byte behind: the reply to this byte should repeat an earlier one, which the
// caller passes as echo.
bool ZfrLink::TransferEcho(uint8_t byte, uint8_t echo) {
  if (!LkTransfer(byte, false)) return false;
  if (Answer1 == echo) return true;
  Error = 2;
  return false;
}

bool ZfrLink::ReadLkByte(uint8_t address, uint8_t* value) {
  if (value) *value = 0;
  if (!OpenLkChannel()) return false;
  if (!LkTransfer(0xF1, true)) return false;
  if (!TransferEcho(address, 0xF1)) return false;
  // The closing 0x41 exists to fetch the answer to the address, which is the value itself.
  if (!LkTransfer(0x41, false)) return false;
  if (value) *value = Answer1;
  return true;
}

bool ZfrLink::WriteLkByte(uint8_t address, uint8_t value) {
  // For value 0x5A the tail is 0xF3, 0x5A, 0x41, and the reply to 0x41 must be 0x5A, which
  // confirms the value arrived.
  return OpenLkChannel() && LkTransfer(0xF0, true) && TransferEcho(address, 0xF0) && TransferEcho(0xF2, address) &&
         TransferEcho(address, 0xF2) && TransferEcho(0xF3, 0) && TransferEcho(value, 0xF3) && TransferEcho(0x41, value);
}

bool ZfrLink::ReadLkWord(uint16_t address, uint16_t* value) {
  if (value) *value = 0;
  const uint8_t high = static_cast<uint8_t>(address >> 8);
  const uint8_t low = static_cast<uint8_t>(address);
  if (!OpenLkChannel() || !LkTransfer(0xF5, true) || !TransferEcho(high, 0xF5) || !TransferEcho(0xF8, high) ||
      !TransferEcho(low, 0xF8) || !LkTransfer(0xF9, false))
    return false;
  // Saved now because the next transfer overwrites Answer1; the high byte comes with the reply to
  // 0x41.
  const uint8_t word_low = Answer1;
  if (!TransferEcho(0xFF, 0xF9) || !LkTransfer(0x41, false)) return false;
  if (value) *value = static_cast<uint16_t>(word_low | (Answer1 << 8));
  return true;
}

bool ZfrLink::WriteLkWord(uint16_t address, uint16_t value) {
  uint16_t held = 0;
  if (!ReadLkWord(address, &held)) return false;
  if (held == value) return true;
  const uint8_t low = static_cast<uint8_t>(value);
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  // Continues in the channel ReadLkWord opened and sends no address of its own, so the read must
  // come directly before. The low byte goes first here, unlike in WriteKsWord.
  if (!LkTransfer(0xF6, true) || !TransferEcho(low, 0xF6) || !TransferEcho(0xF7, low) || !TransferEcho(high, 0xF7))
    return false;
  lift::Pause(8);
  return true;
}

bool ZfrLink::ResetLk() {
  if (!OpenLkChannel() || !LkTransfer(0xF0, true)) return false;
  // The command byte goes out three times, and each reply must be valid.
  for (int i = 0; i < 3; ++i)
    if (!LkTransfer(0xFA, false)) return false;
  return true;
}

bool ZfrLink::StopLift() {
  if (!OpenLkChannel() || !LkTransfer(0xF0, true)) return false;
  for (int i = 0; i < 3; ++i)
    if (!LkTransfer(0xFB, false)) return false;
  return true;
}

bool ZfrLink::SetLkOutputs(uint8_t bits) {
  // The output bits are sent twice, with 0xFF between; replies are checked for validity only, not
  // for echo.
  return OpenLkChannel() && LkTransfer(0xF4, true) && LkTransfer(bits, false) && LkTransfer(0xFF, true) &&
         LkTransfer(bits, false) && LkTransfer(0x41, false);
}

bool ZfrLink::ReadGotsMemoryByte(uint32_t, uint8_t*) { return false; }
bool ZfrLink::ReadGotsRomByte(uint32_t, uint8_t*) { return false; }
