#pragma once
// The search for the maker's Linux controllers (ФНВ-ПК): one broadcast of
// "VORTAN_FIND_5" from a chosen interface to UDP port 1030, then about three
// seconds (60 ticks of 50 ms) of 267-byte answers, each unit listed once.
// The session reports its messages through a handler; the window is a view.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "network/eth_find_search.h"
#include "network/ip_address.h"

namespace network {

inline constexpr size_t kFnvPkAnswerSize = 267;
inline constexpr int kFnvPkSearchTicks = 60;

// One unit's answer as the list shows it.
struct FnvPkUnit {
  std::array<uint8_t, kFnvPkAnswerSize> record{};
  IpAddress Ip() const;
  IpAddress Mask() const;
  MacAddress Mac() const;
  // Time 0 ("Время старта") or 1 ("Время"): "hh:mm:ss  dd.mm.yyyy".
  std::string TimeText(int which) const;
  // Up to its zero, at most 128 bytes, code page 1251 given as UTF-8.
  std::string Description() const;
  // The 8 identifier bytes as 16 upper-case hex digits.
  std::string IdentifierText() const;
  // The same IP, mask, MAC and 128 description bytes.
  bool SameUnit(const FnvPkUnit& other) const;
};

// The instrument connections of a unit.
std::string FnvPkConnectionByIp(const FnvPkUnit& unit);   // "udp,<IP>"
std::string FnvPkConnectionByMac(const FnvPkUnit& unit);  // "budp,<12 lower-case hex>"
std::string FnvPkOpenConnection(const FnvPkUnit& unit);   // "budp,<MAC>:1030,1000"
// A line of "sn#.txt".
std::string FnvPkListLine(const FnvPkUnit& unit);

class FnvPkSearch : public EthFindSearch {
 public:
  FnvPkSearch() : EthFindSearch("ФНВ-ПК", kFnvPkSearchTicks) {}

  // Starts a search from the interface ("0.0.0.0" when empty); the units
  // found so far stay.
  void Start(const std::string& interface_address);
  // One 50-ms tick: true when a new unit was added.
  bool Tick();
  // Empties the list.
  void Clear() { units_.clear(); }
  const std::vector<FnvPkUnit>& Units() const { return units_; }
  // Takes an answer as the tick does (for datagrams that came otherwise).
  bool TakeAnswer(std::span<const uint8_t> datagram);

 private:
  std::vector<FnvPkUnit> units_;
};

}  // namespace network
