// What comes from a KIO line and from the operator's files: the register
// block of a read answer and every decoder over it, the serial number's text
// and check word, the module's information text with its look-ups, the
// ".gdu" module list, and the firmware image's header step and acceptance.
// None may read past its bytes, and each keeps its own limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/firmware_files.h"
#include "gas/kio_module_list.h"
#include "gas/kio_registers.h"
#include "gas/kio_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  gas::KioBlock block{};
  const bool whole = gas::KioBlockFromBytes(bytes, block);
  if (whole != (size >= 2 * gas::kKioRegisterCount)) std::abort();
  for (int i = -1; i <= gas::kKioChannels; ++i) {
    (void)gas::KioStateText(block, i);
    (void)gas::KioStateLines(block, i);
    const double c = gas::KioConcentration(block, i);
    if (c < -327.68 || c > 327.67) std::abort();
    (void)gas::KioVoltage(block, i);
    (void)gas::KioCurrent(block, i);
  }
  const int address = gas::KioAddressOf(block);
  if (address < 0 || address > 255) std::abort();
  if (gas::KioVersionText(block).size() > 7 || gas::KioChecksumText(block).size() != 4) std::abort();
  const gas::KioSerial serial = gas::KioSerialOf(block);
  if (gas::KioSerialText(serial).size() > 9) std::abort();

  const gas::KioSerial parsed = gas::KioSerialParse(std::string(text));
  if (!gas::KioSerialZero(parsed) && !gas::KioSerialCheckOk(gas::KioSerialRegisters(parsed))) std::abort();

  gas::KIO_INFO info;
  info.SetText(text);
  if (info.Text().size() > gas::kKioInfoMaxText) std::abort();
  for (int n = 0; n <= 12; ++n)
    if (info.GetValue(gas::KioInfoKey(n)).size() > 255) std::abort();
  info.AppendValue('<', text);
  if (info.Text().size() > gas::kKioInfoMaxText) std::abort();

  std::vector<gas::KioListEntry> entries;
  if (gas::KioListFromBytes(text, "fuzz.gdu", &entries, nullptr))
    for (const gas::KioListEntry& entry : entries)
      if (entry.address < 1 || entry.address > gas::kKioHighestAddress) std::abort();

  std::vector<uint8_t> image(gas::kKioFirmwareRoom, 0xFF);
  uint32_t length = static_cast<uint32_t>(std::min(size, image.size()));
  std::copy(data, data + length, image.begin());
  if (controllers::ApplyFirmwareHeader(image.data(), static_cast<uint32_t>(image.size()), length) &&
      length > image.size())
    std::abort();
  return 0;
}
