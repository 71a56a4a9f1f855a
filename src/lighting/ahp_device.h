#pragma once
// The lighting cabinet as an instrument of the registry (type 41, "Шкаф АХП
// (Modbus TCP)"): a Modbus address 0..247, Modbus TCP frames over the
// instrument's raw connection. The link test reads register 1, the serial
// number registers 8..10; the window is the cabinet window (opened by the
// family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

class device_AHP_TCP final : public modbus_address_device {
 public:
  static constexpr uint32_t kAhpType = 41;
  device_AHP_TCP();

  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // "%04d%04d%04d" of registers 8, 9 and 10.
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
  // Set up in the cabinet window.
  void configure() override { show_window(); }

};

namespace lighting {

// The answer time-out the cabinet window's box lets through.
inline constexpr int kAhpTimeOutMinMs = 5;
inline constexpr int kAhpTimeOutMaxMs = 60000;
// The least answer time-out of the instrument: a link test over the network
// is not given less, whatever the window works with.
inline constexpr int kAhpInstrumentTimeOutMinMs = 50;
// The answer time-out of the cabinet window: "TimeOut" of its section
// "FormAhp", default 200, within what the window's box lets through.
int32_t AhpWindowTimeout();
// The answer time-out of the instrument: the window's, raised to
// kAhpInstrumentTimeOutMinMs.
int32_t AhpInstrumentTimeout();

void RegisterAhpDevice();

}  // namespace lighting
