#pragma once
// The Ethernet blocks that answer the 16-byte find request on UDP port 1030:
// line adapters (family 1, with their DIN-rail variant), I/O controllers
// (family 2) and code-reader blocks (family 3). Here: the 132-byte block
// record, the find answers, the old and new line-adapter frames, the command
// frame of families 2 and 3 with its acknowledgement and program-wide
// sequence byte, and the small checksums these protocols share. Pure
// functions on bytes; the exchanges are in eth_block_exchange.h.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "network/ip_address.h"

static_assert(std::endian::native == std::endian::little, "the block record is a little-endian memory image");

#pragma pack(push, 1)
struct ZIB_FIND_INFO_DRBF {
  uint8_t Marker = 0;  // 'I'
  uint8_t Unused1 = 0;
  IpAddress Ip;
  MacAddress Mac;
  IpAddress SubNetMask;
  IpAddress GateWay;
  uint16_t SerNum = 0;
  uint8_t SymbolGap = 0;
  uint8_t Disable4001 = 0;
  uint8_t EnableUdp = 0;
  uint8_t Unused25 = 0;
  uint8_t NetFlag = 0;
  uint8_t Strategy = 0;
  uint8_t ArmDelay = 0;
  uint8_t Dhcp = 0;
  uint8_t Unused30 = 0;
  uint16_t TcpActivity = 0;
  uint16_t BaudVal = 0;
  uint8_t Flags = 0;
  char Text[16] = {};
  char Login[8] = {};
  char Password[8] = {};
  IpAddress NetIp1, NetMask1, NetIp2, NetMask2, NetIp3, NetMask3, NetIp4, NetMask4;
  uint8_t Unused100 = 0;
  uint8_t TempPorogHi = 0;
  uint8_t TempPorogLo = 0;
  uint8_t Unused103[26] = {};
  uint8_t VersionL = 0;
  uint8_t VersionH = 0;
  uint8_t FlashAdrH = 0;

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  // Allowed network k (0..3): its address and its mask.
  IpAddress& NetIp(int k) { return (&NetIp1)[2 * k]; }
  IpAddress& NetMask(int k) { return (&NetIp1)[2 * k + 1]; }
  const IpAddress& NetIp(int k) const { return (&NetIp1)[2 * k]; }
  const IpAddress& NetMask(int k) const { return (&NetIp1)[2 * k + 1]; }
};
#pragma pack(pop)
static_assert(sizeof(ZIB_FIND_INFO_DRBF) == 132);
static_assert(offsetof(ZIB_FIND_INFO_DRBF, BaudVal) == 33 && offsetof(ZIB_FIND_INFO_DRBF, Text) == 36 &&
              offsetof(ZIB_FIND_INFO_DRBF, NetIp1) == 68 && offsetof(ZIB_FIND_INFO_DRBF, TempPorogHi) == 101 &&
              offsetof(ZIB_FIND_INFO_DRBF, VersionL) == 129);

namespace network {

inline constexpr uint16_t kBlockPort = 1030;
inline constexpr size_t kDrbfRecordSize = 132;
inline constexpr size_t kDinRecordSize = 102;
inline constexpr size_t kStateAnswerSize = 136;
inline constexpr size_t kDrbfOldFrameSize = 69;
inline constexpr size_t kDrbfFrameSize = 75;
// 256, not 255: a frame of the 244 data bytes SetEthCmdData allows needs
// 256 bytes with its checksum.
inline constexpr size_t kEthCmdBufferSize = 256;
inline constexpr uint8_t kMaxDrbfData = 64;
inline constexpr uint8_t kMaxEthCmdArgData = 243;
inline constexpr uint8_t kMaxEthCmdData = 244;

// Line-adapter and command-frame commands.
inline constexpr uint8_t kCmdReadBlock = 69;    // 'E'
inline constexpr uint8_t kCmdReadJournal = 73;  // 'I'
inline constexpr uint8_t kCmdWriteKey = 75;     // 'K'
inline constexpr uint8_t kCmdRestart = 82;      // 'R'
inline constexpr uint8_t kCmdWrite = 87;        // 'W'
inline constexpr uint8_t kCmdSetClock = 105;    // 'i'
inline constexpr uint8_t kCmdReadKey = 107;     // 'k'

// Parameter addresses of the write command (the record byte A + 1 for A
// up to 102) and the I/O controller's further parameters.
namespace param {
inline constexpr uint16_t kIp = 1, kMac = 5, kSubNetMask = 11, kGateWay = 15, kSerNum = 19, kSymbolGap = 21,
                          kDisable4001 = 22, kEnableUdp = 23, kNetFlag = 25, kStrategy = 26, kArmDelay = 27,
                          kDhcp = 28, kTcpActivity = 30, kBaudVal = 32, kFlags = 34, kText = 35, kLogin = 51,
                          kPassword = 59, kNetIp1 = 67, kTempPorogHi = 100, kTempPorogLo = 101, kDryContacts = 104,
                          kSecurityLoops = 112, kLoopTypes = 128, kStrategyBlock = 136, kGorKevPort = 160,
                          kGorKevAddress = 162, kKeyTable = 224;
}  // namespace param

// Results of the block exchanges.
inline constexpr int kBlockOk = 0;
inline constexpr int kBlockNoAnswer = 52;
inline constexpr int kBlockNoSocket = 75;

// Flags bits.
inline constexpr uint8_t kFlagRs485 = 0x01, kFlagTwoStops = 0x02, kFlagParity = 0x0C, kFlagTelnet = 0x10,
                         kFlagBroadcast = 0x20, kFlagDebug = 0x40, kFlagBit7 = 0x80;

// The 16-byte find request of a family ('1', '2' or '3'); returns buffer.
uint8_t* MakeEthFindRequest(uint8_t* buffer, char family_digit);

// A line adapter of version 1.0 takes the old frame.
bool IsOldDrbf(const ZIB_FIND_INFO_DRBF& record);
// Speed in bit/s of a divider: 6250000 / (divider + 1).
uint32_t BaudFromDivider(uint16_t divider);
// Divider of a rate (a rate below 33 counts as 33), kept in 16 bits.
uint16_t DividerFromBaud(int rate);
// "H.L".
std::string VersionText(const ZIB_FIND_INFO_DRBF& record);
// A text field as shown: up to its first zero, empty when the first byte is
// 0xFF; the bytes are taken as 1251 text and given as UTF-8.
std::string FieldText(const char* field, size_t size);
// Puts UTF-8 text into a field as 1251: at most `keep` bytes, then a zero
// when there is room; bytes after the zero stay as they are.
void SetFieldText(char* field, size_t size, const std::string& utf8, size_t keep);

// Answers to the find request and their records. A state answer is valid
// when byte 0 is 'I', byte 2 is 132 and its bytes sum to 0.
bool RecordFromStateAnswer(std::span<const uint8_t> answer, ZIB_FIND_INFO_DRBF& record);
bool IsValidStateAnswer(std::span<const uint8_t> answer);

// Line-adapter frames: zeroed, command (and MAC) set.
void MakeDrbfOldFrame(uint8_t* frame69, uint8_t command);
void MakeDrbfFrame(uint8_t* frame75, uint8_t command, const MacAddress& mac);
void DrbfOldFrameChecksum(uint8_t* frame69);
void DrbfFrameChecksum(uint8_t* frame75);
// A whole write (or, with command 82, restart) frame for the adapter: the
// old 69-byte frame for version 1.0, else the new 75-byte frame; the length
// is limited to 64.
size_t BuildDrbfFrame(uint8_t* frame75, const ZIB_FIND_INFO_DRBF& record, uint8_t command, uint16_t address,
                      const uint8_t* data, size_t length);

// The checksums of the other frames (each makes the covered bytes sum to 0).
void EthCmdChecksumB(uint8_t* frame);
void EthShortFrameChecksum(uint8_t* frame18);
void Checksum14(uint8_t* frame14);
void DinFrameChecksum(uint8_t* frame122);
// Copies up to 244 data bytes from byte 11 and the count into byte 10;
// false (nothing changed) for more.
bool SetEthCmdData(uint8_t* frame, const uint8_t* data, size_t length);

// Command frames (kEthCmdBufferSize-byte buffers).
void MakeEthCmd(uint8_t* frame, uint8_t command, const MacAddress& mac);
void MakeEthCmdArg(uint8_t* frame, uint8_t command, const MacAddress& mac, uint16_t argument, uint8_t length);
void EthCmdChecksum(uint8_t* frame);
// Bytes sent: data length + 12.
size_t EthCmdSize(const uint8_t* frame);
// Advances the program-wide sequence byte into byte 7 and writes the
// checksum; returns the frame's size.
size_t EthCmdPrepare(uint8_t* frame);
uint8_t EthCmdSequence();
void SetEthCmdSequence(uint8_t value);
// An acknowledgement of `command` for the frame sent last.
bool IsEthCmdAck(std::span<const uint8_t> ack, uint8_t command);

// The description file name of a block: its MAC text and ".drbf".
std::string DrbfDescriptionFileName(const ZIB_FIND_INFO_DRBF& record);

// The key table: 100 keys of 8 bytes at 224, read in 13 blocks of 64.
inline constexpr int kKeyCount = 100;
inline constexpr int kKeyTableReads = 13;
inline constexpr size_t kKeyTableSize = 800;

}  // namespace network
