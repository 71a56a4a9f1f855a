#pragma once
// The search for ФНВ-МЕ Ethernet controllers: "VORTAN_FIND_0" to UDP port
// 1030 (broadcast, or one address), about three seconds (60 ticks of
// 50 ms) of 63-byte answers, each controller listed once; and the
// controller's restart command, authorised by the password of its answer.
// The session reports its messages through a handler; the window is a
// view.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "network/eth_find_search.h"
#include "network/ip_address.h"

namespace network {

inline constexpr size_t kFnvMeAnswerSize = 63;
inline constexpr int kFnvMeSearchTicks = 60;

// One controller's answer (FnvMeInfo).
struct FnvMeUnit {
  std::array<uint8_t, kFnvMeAnswerSize> record{};
  bool by_ip = false;
  IpAddress Ip() const;
  IpAddress Gateway() const;
  IpAddress Mask() const;
  MacAddress Mac() const;
  // Up to its zero, at most 16 bytes, code page 1251 given as UTF-8; empty
  // when its first byte is 255.
  std::string Text() const;
};

// Same MAC, own IP, gateway, mask, allowed network address and mask.
bool IsSameFnvMeAnswer(const FnvMeUnit& a, const FnvMeUnit& b);
// "R" or "V" (15 bytes: command, password, MAC).
std::array<uint8_t, 15> BuildFnvMeCommand(char command, const FnvMeUnit& unit);
// "W" (49 bytes: command, password, MAC, field address, length, data): at
// most 32 data bytes, a longer write is cut to its first 32.
std::array<uint8_t, 49> BuildFnvMeWrite(const FnvMeUnit& unit, uint8_t field, std::span<const uint8_t> data);
// The version reply: 'V', Id, build, major, minor.
using FnvMeVersion = std::array<uint8_t, 5>;

class FnvMeSearch : public EthFindSearch {
 public:
  FnvMeSearch() : EthFindSearch("ФНВ-МЕ", kFnvMeSearchTicks) {}

  // Starts a search from the interface ("0.0.0.0" when empty) towards
  // 255.255.255.255 or one address; the controllers found so far stay.
  void Start(const std::string& interface_address, const IpAddress* target = nullptr);
  // One 50-ms tick: true when a new controller was added.
  bool Tick();
  const std::vector<FnvMeUnit>& Units() const { return units_; }
  bool TakeAnswer(std::span<const uint8_t> datagram);
  void SetByIp(size_t row, bool by_ip) {
    if (row < units_.size()) units_[row].by_ip = by_ip;
  }
  // Restarts a listed controller (its address when by IP, else broadcast):
  // true when it answered "R" within 2 s.
  bool Restart(const std::string& interface_address, size_t row);
  // Stops a running search and opens towards a listed controller (its
  // address when by IP, else broadcast).
  bool OpenForRow(const std::string& interface_address, size_t row);
  // Writes one field; true when a fresh 63-byte answer came within 2 s,
  // which then replaces the row's answer.
  bool WriteField(const std::string& interface_address, size_t row, uint8_t field, std::span<const uint8_t> data);
  // Asks a listed controller for its answer again (the search request,
  // to its address when by IP, else broadcast, the answer taken by its
  // MAC): true when it came within 2 s, which then replaces the row's.
  bool Refresh(const std::string& interface_address, size_t row);
  // The version reply within 500 ms; all zero when none came.
  FnvMeVersion ReadVersion(const std::string& interface_address, size_t row);

 private:
  // Sends `frame` and waits up to `wait_ms` for a datagram `accept` takes,
  // on the kit's datagram exchange (others are passed over): true when one
  // came; false with *not_sent set when the frame could not be sent.
  bool Ask(std::span<const uint8_t> frame, int wait_ms, const std::function<bool(std::span<const uint8_t>)>& accept,
           bool* not_sent = nullptr);
  std::vector<FnvMeUnit> units_;
};

}  // namespace network
