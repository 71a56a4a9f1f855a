#pragma once
// The settings of a ФНВ-МЕ controller as its settings window edits them:
// the values the window shows (filled from the controller's 63-byte
// answer), the new configuration and the change marks collected from
// them, and the order in which the marked items are written ("W" field,
// length, the texts of failure and success, whether the controller must
// be restarted afterwards).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "network/fnvme_search.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace network {

// The rate of a serial port for a rate constant: 2048000 / (c + 1).
int FnvMeRateOfConstant(uint16_t constant);
// The rate constant of a non-standard rate: 2048000 / v - 1, v taken as 33
// when it is 32 or less.
uint16_t FnvMeConstantOfRate(int rate);
inline constexpr int kFnvMeNonStandardRate = 16;

// What the settings window shows. Texts are UTF-8.
struct FnvMeEdit {
  std::string text, login, password;
  std::string ip, mask, gateway, mac, net, net_mask;
  int rate_index = 0;  // 0..15 the standard rates, 16 "Нестандартная"
  int rate = 0;        // the non-standard field
  // The rate constant follows the non-standard field even when a standard
  // rate is chosen (the field was edited, or a factory set-up asks for it).
  bool rate_from_field = false;
  int parity = 0;  // None, Odd, Even, Space
  bool two_stop = false;
  bool rs485 = false;
  bool broadcast = false, com_enabled = false, telnet = false, debug = false, terminator = false, dhcp = false;
  // Hidden for a controller of version 6: the serial and option items
  // then keep the controller's values and are never marked.
  bool serial_shown = true;
  bool dhcp_shown = false;
};

FnvMeEdit FnvMeEditFromAnswer(const FnvMeUnit& unit);

enum FnvMeMark {
  kFnvMeText, kFnvMeLogin, kFnvMePassword, kFnvMeIp, kFnvMeMask, kFnvMeGateway, kFnvMeMac, kFnvMeNet,
  kFnvMeNetMask, kFnvMeRateIndex, kFnvMeParity, kFnvMeTwoStop, kFnvMeNonStandard, kFnvMeRateConstant,
  kFnvMeKind, kFnvMeBroadcast, kFnvMeComEnabled, kFnvMeTelnet, kFnvMeDebug, kFnvMeTerminator, kFnvMeDhcp,
  kFnvMeMarkCount
};

struct FnvMeChanges {
  // The new configuration laid out as the answer (byte 0 'I').
  std::array<uint8_t, kFnvMeAnswerSize> record{};
  std::array<bool, kFnvMeMarkCount> marks{};
  // The operator's message for the first typed address that is not a
  // dotted quad ("" when every one is): such an address keeps the
  // controller's value and is not marked, and the window refuses its OK.
  std::string refused;
  bool Any() const;
};

FnvMeChanges CollectFnvMeChanges(const FnvMeUnit& controller, const FnvMeEdit& edit);

// The edited items on the controller's answer as it is now: the items the
// engineer changed (where `edited` differs from the answer `shown` the
// dialog was filled from) with the values the dialog shows, and everything
// else (the items left alone, hidden option bits, bit 0 of the option byte,
// a non-standard rate's index) as the controller holds it now.
FnvMeChanges RebaseFnvMeChanges(const FnvMeChanges& edited, const FnvMeUnit& shown, const FnvMeUnit& now);
// True when one of the marked items is a byte the dialog shows only part
// of (the serial byte, the option byte).
bool FnvMeChangesHoldHiddenBits(const FnvMeChanges& changes);

struct FnvMeWriteStep {
  uint8_t field = 0;  // the "W" field address (answer offset + 11)
  uint8_t length = 0;
  std::string failure;
  std::vector<std::string> successes;
  bool restart = false;
};

// The marked items in the order they are written.
std::vector<FnvMeWriteStep> PlanFnvMeWrites(const FnvMeChanges& changes);

// The 8-byte login or password field as text (up to its zero).
std::string FnvMeFieldText(const FnvMeUnit& unit, size_t offset, size_t size);

// The number the factory set-up dialog gave last ("FnvmeDef", "Num" of
// "params.ini"): shown as the previous number, the next one offered. A
// whole number 0..65535, 0 when none is stored; a damaged one ("abc",
// empty, "7x", out of range) reads as none, never as its leading digits or
// cut to 65535, and is refused in `check` (when given) naming its line.
int FnvmeLastNumber(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace network
