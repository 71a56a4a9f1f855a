#pragma once
// Datagrams of network search v2: the find request, the 9-byte head shared
// by answers and requests (length, direction, MAC), the check of an
// answer's head, the building of a request and the meaning of the flags a
// device answers a write with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/ip_address.h"

class FIND2_DEVICE;

namespace network {

inline constexpr char kFindRequest[] = "ZIB_FIND_V2";  // sent without its terminator
inline constexpr size_t kFindRequestSize = 11;
inline constexpr uint16_t kSearchPort = 1030;
inline constexpr size_t kHeadSize = 9;
inline constexpr size_t kMaxDatagram = 16384;
inline constexpr size_t kMaxRecordValue = 255;
inline constexpr uint8_t kDirectionAnswer = 0;
inline constexpr uint8_t kDirectionRequest = 1;
inline constexpr uint8_t kRestartType = 255;
inline constexpr uint8_t kTestType = 254;
inline constexpr uint8_t kPasswordType = 2;

enum class AnswerHead { kOk, kBadLength, kBadDirection };

// Checks the head of an answer; with kOk the MAC of bytes 3..8 is set. The
// declared length and the direction byte come back for the log line.
AnswerHead CheckAnswerHead(const uint8_t* data, size_t length, MacAddress* mac, unsigned* declared,
                           unsigned* direction);

// "AA,0B,..": two upper-case digits per byte joined by commas.
std::string HexList(const uint8_t* data, size_t length);

// The records of one request, in the order they were added. Texts longer
// than a record holds are cut at 255 bytes (at a letter's border for UTF-8).
class RequestRecords {
 public:
  void AddBytes(uint8_t type, const uint8_t* value, size_t n);
  void AddByte(uint8_t type, uint8_t value);
  void AddIp(uint8_t type, const IpAddress& ip);
  void AddMac(uint8_t type, const MacAddress& mac);
  void AddU32(uint8_t type, uint32_t value);
  // A text already in the device's encoding (code page 1251 bytes).
  void AddRaw(uint8_t type, std::string_view bytes);
  // A UTF-8 text, cut at a letter's border.
  void AddUtf8(uint8_t type, std::string_view utf8);
  // A UTF-8 text of the program sent as an 8-bit (code page 1251) text.
  void AddCp1251(uint8_t type, std::string_view utf8);
  bool Empty() const { return bytes_.empty(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The whole request: head with direction 1 and the MAC the device last
// reported, the records, then the write password (a type 2 record, UTF-8)
// when the device's last flags were not zero.
std::vector<uint8_t> BuildDeviceRequest(const FIND2_DEVICE& device, const RequestRecords& records,
                                        const std::string& write_password);

// What the flags of the answer to a write say.
enum class WriteOutcome { kWrongPassword, kRefused, kDone, kDoneRestartNeeded };
WriteOutcome JudgeWriteFlags(uint8_t flags);

// Cuts a UTF-8 text to at most `limit` bytes without splitting a letter.
std::string_view CutUtf8(std::string_view text, size_t limit);

}  // namespace network
