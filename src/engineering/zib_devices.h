#pragma once
// The ZIB-5XX heating controllers as instruments of the registry: the
// regulator ZIB-500 and the controller ZIB-XXX, each over Modbus RTU (types
// 38, 40) or over Modbus TCP frames on the instrument's raw connection
// (types 37, 39); a Modbus address 0..247. The link test reads register 0,
// the serial number registers 1025 and 1026; the window is the ZIB-5XX
// controller window (opened by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

namespace engineering {

class ZibDevice : public modbus_address_device {
 public:
  static constexpr uint32_t kZib500Tcp = 37, kZib500 = 38, kZibXxxTcp = 39, kZibXxx = 40;
  explicit ZibDevice(uint32_t device_type);

  bool tcp() const { return type == kZib500Tcp || type == kZibXxxTcp; }
  bool zib_xxx() const { return type == kZibXxxTcp || type == kZibXxx; }

  // 2 when register 0 was read, 3 otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // RTU: "<low 1025>-<high 1025>-<1026>"; TCP: "<high 1025>-<low 1025>-<1026
  // read low byte first>".
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
  // The TCP instruments are set up in their window; the RTU ones are not
  // set up.
  void configure() override;

};

}  // namespace engineering

class device_ZIB500TCP final : public engineering::ZibDevice {
 public:
  device_ZIB500TCP() : ZibDevice(kZib500Tcp) {}
};
class device_ZIB500 final : public engineering::ZibDevice {
 public:
  device_ZIB500() : ZibDevice(kZib500) {}
};
class device_ZIBXXXTCP final : public engineering::ZibDevice {
 public:
  device_ZIBXXXTCP() : ZibDevice(kZibXxxTcp) {}
};
class device_ZIBXXX final : public engineering::ZibDevice {
 public:
  device_ZIBXXX() : ZibDevice(kZibXxx) {}
};

namespace engineering {

// The answer time-outs the controller window's box takes (ms); the window
// and the TCP instruments bring its stored "TimeOut" into them alike.
inline constexpr int kZibMinTimeoutMs = 50;
inline constexpr int kZibMaxTimeoutMs = 600000;

// The answer wait of the TCP instruments: "TimeOut" of the controller
// window's section "FormZib500", default 300, within the window's range.
int32_t ZibInstrumentTimeout();

void RegisterZibDevices();

}  // namespace engineering
