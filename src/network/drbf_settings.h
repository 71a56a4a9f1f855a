#pragma once
// What the Ethernet block settings window edits, without the window: the
// values its controls hold (DrbfFormValues), how a found record fills them,
// how the edited values and the change markers follow from them, the check
// on OK, the loop vocabulary of the I/O controller with its loop record, the
// key table's roles, and what the caller writes back afterwards
// (DrbfSettingsResult). The window (network/ui) is a view of this.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "network/eth_block_frames.h"
#include "site/ds1990_key.h"

namespace network {

// Change markers in their declared order (eight to a byte; parity is two
// bits wide).
enum DrbfMark {
  mIp, mMac, mSubNetMask, mGateWay, mUnused4, mTcpActivity, mBaudVal, mFlags,
  mText, mLogin, mPassword, mNetIp1, mNetMask1, mNetIp2, mNetMask2, mNetIp3,
  mNetMask3, mNetIp4, mNetMask4, mRs485, mTwoStops, mParity, mParityHigh, mTelnet,
  mBroadcast, mDebug, mBit7, mUseDallas, mSymbolGap, mDisable4001, mOpenTime, mButtonTime,
  mEnableUdp, mDhcp, mStrategy, mStrategyBlock, mArmDelay, mServerPort, mServerAddress, mTempPorogHi,
  mTempPorogLo,
  kDrbfMarkCount
};
using DrbfMarks = std::bitset<kDrbfMarkCount>;

// The twelve fixed rates of the speed choice; item 12 is "Другая".
extern const std::array<int, 12> kBaudRates;
// The item of a divider: the first rate r with 6250000 / r - 1 == divider,
// else 12.
int BaudItemOf(uint16_t divider);

struct DrbfFormValues {
  std::string text, login, password, ip, mask, gateway, mac;
  int access_option = 1;  // 1 any address, 2 only the list
  std::array<std::string, 4> net_ip, net_mask;
  std::array<bool, 4> net_used{};  // networks 2..4 ("Использовать"); [0] unused
  int baud_item = 12;
  std::string baud_text;
  std::string tcp_activity;
  int parity = 0;
  bool two_stops = false, rs485 = false, broadcast = false, telnet = false, debug = false, rts_cts = false,
       disable_minus = false, use_dallas = false, disable4001 = false;
  std::string symbol_gap;
  bool enable_udp_shown = false, enable_udp = false;
  bool dhcp_shown = false, dhcp = false;
  bool symbol_gap_shown = true, disable4001_shown = true;
  bool strategy_shown = false;
  int strategy = 0;  // 0 one zone, 1 eight zones
  int arm_delay = 0;
  bool server_shown = false;
  std::string server_address, server_port;
  bool temperature_shown = false;
  int temp_hi = 15, temp_lo = 1;
  std::string open_time, need_open_time;  // family 3
  bool new_loop_scheme = false;           // family 2 from version 2.4
  bool use_dallas_shown = true;
};

// The controls as a found record shows them (family 1, 2 or 3).
DrbfFormValues FormFromRecord(const ZIB_FIND_INFO_DRBF& found, int family);

// Stores the controls into `values` (a copy of the found record to begin
// with) and recomputes the markers; the server address and port are
// compared with those the caller gave.
void MarkChanges(const DrbfFormValues& form, const ZIB_FIND_INFO_DRBF& found, int family,
                 const std::string& given_server, uint16_t given_port, ZIB_FIND_INFO_DRBF& values, DrbfMarks& marks);

// The check on OK: false with the message when a number field the operator
// changed does not hold one number of its range (the message names the
// field, the text and the range) or when the list is chosen without network
// 1; otherwise the last adjustments to `values` and the markers.
bool ApplyOk(const DrbfFormValues& form, const ZIB_FIND_INFO_DRBF& found, int family, ZIB_FIND_INFO_DRBF& values,
             DrbfMarks& marks, std::string* message, uint16_t given_port = 0);
// The refusal message of the first changed number field that does not hold
// a number of its range; empty when every one does.
std::string NumberFieldRefusal(const DrbfFormValues& form, const ZIB_FIND_INFO_DRBF& found, int family,
                               uint16_t given_port);

// Loops of the I/O controller.
std::string LoopThresholdText(uint8_t code);
std::string LoopTypeName(int type, int minor_version);
std::string LoopTypeShortName(int type, int minor_version);
uint8_t StdLowerThreshold(int type);
uint8_t StdMiddleThreshold(int type);
uint8_t StdUpperThreshold(int type);

// Loop states and the state of each band of the code axis (top, middle to
// upper, lower to middle, bottom) by editor (old: five types) and type.
enum class LoopState { kNorm, kAlarm, kFault, kOff };
std::string LoopStateName(LoopState state);
uint32_t LoopStateColour(LoopState state);  // 0xRRGGBB
std::array<LoopState, 4> LoopBandStates(bool new_scheme, int type);
// The new editor opens on its typical page when the thresholds are the
// standard ones of the type; its "Стандарт" button hides only at 159/196/212.
bool IsStandardLoop(int type, uint8_t lower, uint8_t middle, uint8_t upper);
bool StandardButtonVisible(uint8_t lower, uint8_t middle, uint8_t upper);
// The code under a pointer y pixels below the top of the 256-pixel graph.
uint8_t LoopCodeAt(int y);

struct LoopRecord {
  uint8_t valid = 0;
  uint8_t OhrMask[16] = {};  // lower, upper of loops 1..8
  uint8_t ohr_changed = 0;
  uint8_t SkMask[8] = {};  // middle thresholds
  uint8_t sk_changed = 0;
  uint8_t ShType[8] = {};
  uint8_t type_changed = 0;
};
// Choosing a type for loop i (0..7): the type and the standard thresholds
// of that type, each marked only when it changes.
void ChooseLoopType(LoopRecord& loops, int loop, int type);

// The role of key row a (0..99) and its colour (0xRRGGBB).
struct KeyRole {
  std::string role;
  uint32_t colour = 0xFFFFFF;
};
KeyRole KeyRoleOf(int index, bool valid_code, int version_high, bool eight_zones, int keys_per_zone);

// What the window hands back after OK.
struct DrbfSettingsResult {
  ZIB_FIND_INFO_DRBF values;
  DrbfMarks marks;
  std::array<SDs1990Key, kKeyCount> keys{};
  std::array<uint8_t, kKeyCount> key_changed{};
  LoopRecord loops;
  std::array<uint8_t, 24> strategy_read{};
  std::array<uint8_t, 24> strategy_new{};
  std::string server_address;
  uint16_t server_port = 0;
};

}  // namespace network
