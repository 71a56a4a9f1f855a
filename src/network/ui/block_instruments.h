#pragma once
// The Ethernet blocks as the instrument list reaches them: the registry's
// ЛБН-Е / БНМ-Е instrument (types 13 and 14) probed over its own UDP
// transceiver before its test window or its settings window opens, and the
// Ethernet line adapter (ДРБФ-Е) an instrument is connected through, asked
// by its address for its test window or its settings.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;
class device_transceiver;
class rs_device;

namespace network {

// The probe: the find request of family 2 over the instrument's transceiver
// and its 136-byte state answer, checked. False with the reason in
// `reason`; the transceiver made (kept for the settings' reads) is in
// `transceiver` either way when one could be made.
bool ProbeLbneInstrument(rs_device& device, std::unique_ptr<device_transceiver>& transceiver,
                         std::array<uint8_t, 136>& answer, std::string* reason);

// The instrument's test window after a probe; a failed probe is told in a
// box.
void ShowLbneInstrumentWindow(QWidget* main_window, rs_device& device);
// The instrument's settings: probe, key table (2000 ms), memory block 104
// (2000 ms, optional), the settings window "ЛБН-Е" of family 2, and on OK
// the write of what the window marks changed to the block at the host of
// the instrument's connection. False: nothing of the instrument changed.
bool ConfigureLbneInstrument(QWidget* main_window, rs_device& device);

// The Ethernet line adapter at the host of the instrument's connection:
// its test window, or its settings window "ДРБФ-Е" of family 1 with the
// write of the changes. A new IP address of the adapter becomes the host
// of the instrument's connection (true: the instrument changed).
bool TestDrbfEOfInstrument(QWidget* main_window, rs_device& device);
bool SetUpDrbfEOfInstrument(QWidget* main_window, rs_device& device);

}  // namespace network
