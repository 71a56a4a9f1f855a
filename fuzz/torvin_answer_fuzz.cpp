// What comes from a ТОРВИН-Д line and from the operator's files: the status
// block of a read answer and every reading over it, the serial digits and
// their texts, a serial number typed as text, and the ".trvd" tile list.
// None may read past its bytes, and each keeps its own limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <string_view>

#include "gas/torvin_list_file.h"
#include "gas/torvin_registers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  gas::TorvinStatusBlock block{};
  for (size_t i = 0; i < block.size() && 2 * i + 1 < size; ++i)
    block[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  const gas::TorvinSerial serial = gas::TorvinSerialOf(block);
  if (gas::NibblesToHexText(serial).size() != 8) std::abort();
  if (gas::NibblesToSerialText(serial).size() > 9) std::abort();
  if (gas::NibblesLowWord(serial) != block[1] || gas::NibblesHighWord(serial) != block[2]) std::abort();
  for (int unit = 0; unit <= 3; ++unit) {
    const double p = gas::PressureInUnit(block[4], unit);
    if (p < 0 || p > 6553.5) std::abort();
  }
  const double h = gas::HumidityPercent(block[6]);
  if (h < 0 || h >= 400) std::abort();
  (void)gas::Ds18b20StateText(block[3]);
  (void)gas::Ds18b20Celsius(block[3]);
  (void)gas::PressureChipCelsius(block[4], block[5]);
  (void)gas::HumidityChipCelsius(block[6], block[7]);
  if (gas::TorvinVersionText(block[8]).size() > 7) std::abort();

  const gas::TorvinSerial typed = gas::SerialTextToNibbles(text);
  for (uint8_t cell : typed)
    if (cell > 9) std::abort();

  std::vector<gas::TorvinListEntry> entries;
  std::string error;
  if (gas::TorvinListFromBytes(text, "fuzz.trvd", &entries, &error)) {
    if (!error.empty()) std::abort();
    for (const gas::TorvinListEntry& entry : entries) {
      if (entry.address < 0 || entry.address > 247) std::abort();
      for (uint8_t cell : entry.serial)
        if (cell > 9) std::abort();
    }
  } else if (error.empty() || !entries.empty()) {
    std::abort();  // a refused file says why and gives no entries
  }
  return 0;
}
