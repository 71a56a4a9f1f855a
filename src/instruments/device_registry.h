#pragma once
// The instrument registry: the ordered list of instruments the program
// keeps, stored as sections "DEVICE1", "DEVICE2", ... of the program settings
// file.

#include <memory>
#include <string>
#include <vector>

#include "instruments/device.h"

class TMYIniFile;

class device_registry {
 public:
  std::vector<std::unique_ptr<rs_device>> devices;

  // Appends the stored instruments: sections DEVICE1, DEVICE2, ... up to the
  // first one without a name or of an unknown type.
  void load(TMYIniFile& file);
  // Writes every instrument into DEVICE<n> (emptied first) and removes the
  // DEVICE sections beyond the last one.
  void save(TMYIniFile& file) const;
  // The first instrument whose name equals the text exactly; null for none.
  rs_device* find_by_name(const std::string& name) const;
  // Index of the instrument in the list; -1 when it is not registered.
  int index_of(const device* instrument) const;
};

// The program's instrument list: filled at start-up from the settings file,
// emptied by the instrument list window when the program ends.
extern device_registry DeviceRegistry;

namespace instruments {

// "DEVICE" followed by n.
std::string DeviceSectionName(unsigned n);

}  // namespace instruments
