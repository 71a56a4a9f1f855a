#pragma once
// The instrument registry: the ordered list of instruments the program
// keeps, stored as sections "DEVICE1", "DEVICE2", ... of the program settings
// file.

#include <memory>
#include <string>
#include <vector>

#include "foundation/my_ini_file.h"
#include "instruments/device.h"

class device_registry {
 public:
  std::vector<std::unique_ptr<rs_device>> devices;

  // The DEVICE sections from the first one the program cannot read (no name
  // or an unknown type) to the last, with their keys as they stand. They are
  // not instruments of the list, but a save writes them back unchanged after
  // the instruments, so that a damaged section costs no instrument.
  std::vector<TMYIniFile::TKeyList> unread;

  // Appends the stored instruments: sections DEVICE1, DEVICE2, ... up to the
  // first one without a name or of an unknown type; that section and the
  // following ones go into `unread`. A type that is no whole number, or a
  // status that is no whole status value, ends the list the same way, with
  // the text naming the file and its line in `refusal` (when given).
  void load(TMYIniFile& file, std::string* refusal = nullptr);
  // Writes every instrument into DEVICE<n> (emptied first), then the unread
  // sections as they were read, and removes the DEVICE sections beyond.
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
