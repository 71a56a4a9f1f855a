#pragma once
// The search for ZIB-5XX controllers: "ZIB-500_FIND" (12 bytes) to UDP
// port 1030 (broadcast, or one address), 100 ticks of 50 ms of 130-byte
// "ZIB" answers, each controller listed once (same MAC and configured IP,
// mask and gateway: the row is refreshed); the network write (28 bytes),
// the settings write (82 bytes) and the restart (9 bytes), each ending in
// a checksum that makes the frame sum to 0 and each waiting up to 2 s for
// its answer on the kit's datagram exchange. The session reports its
// messages through a handler; the window is a view.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "network/eth_find_search.h"
#include "network/ip_address.h"

namespace network {

inline constexpr size_t kZib500AnswerSize = 130;
inline constexpr int kZib500SearchTicks = 100;

struct Zib500Unit {
  std::array<uint8_t, kZib500AnswerSize> record{};
  bool by_ip = false;
  bool access = false;  // password entered, or none needed
  std::string Type() const;
  MacAddress Mac() const;
  IpAddress At(size_t offset) const;  // an address field of the record
  IpAddress Ip() const { return At(14); }      // configured
  IpAddress IpInUse() const { return At(104); }
  bool Dhcp() const { return record[30] != 0 || record[31] != 0; }
  std::string Version() const;
  std::string Serial() const;
  // Name (16) and comment (48): up to their zero; the name empty when its
  // first byte is FF hex. UTF-8 of code page 1251.
  std::string Name() const;
  std::string Comment() const;
  std::string LinkText() const;
};

// The access password: bytes 121..129 unscrambled with the 9-byte mask.
std::string Zib500Password(const Zib500Unit& unit, const std::array<uint8_t, 9>& mask);
// The mask as the setting gives it: 18 hexadecimal digits (anything else:
// all zero).
std::array<uint8_t, 9> Zib500MaskFromText(const std::string& hex);

struct Zib500Network {
  IpAddress ip, mask, gateway, dns;
  bool dhcp = false;
};
std::array<uint8_t, 28> BuildZib500NetworkWrite(const Zib500Unit& unit, const Zib500Network& net);
std::array<uint8_t, 82> BuildZib500SettingsWrite(const Zib500Unit& unit, uint8_t group, uint8_t modbus,
                                                 const std::string& name, const std::string& comment);
std::array<uint8_t, 9> BuildZib500Restart(const Zib500Unit& unit);

class Zib500Search : public EthFindSearch {
 public:
  Zib500Search() : EthFindSearch("ЗИБ-500", kZib500SearchTicks) {}

  void Start(const std::string& interface_address, const IpAddress* target = nullptr);
  // One 50-ms tick: the row an answer added or refreshed, -1 for none.
  int Tick();
  const std::vector<Zib500Unit>& Units() const { return units_; }
  Zib500Unit& Unit(size_t row) { return units_[row]; }
  // A datagram as the search takes it: the row added or refreshed, or -1.
  int TakeAnswer(std::span<const uint8_t> datagram, bool* added = nullptr);
  bool WriteNetwork(const std::string& interface_address, size_t row, const Zib500Network& net);
  bool WriteSettings(const std::string& interface_address, size_t row, uint8_t group, uint8_t modbus,
                     const std::string& name, const std::string& comment);
  bool Restart(const std::string& interface_address, size_t row);
  // Stops the collection and opens towards a row (its configured IP when
  // found by IP, else broadcast); the socket for the Ethernet test.
  bool OpenForRow(const std::string& interface_address, size_t row);
  TUDP& Socket() { return socket_; }

 private:
  bool Write(const std::string& interface_address, size_t row, const uint8_t* frame, size_t size);
  std::vector<Zib500Unit> units_;
};

}  // namespace network
