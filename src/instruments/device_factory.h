#pragma once
// The instrument factory: a type number (0..41) gives a new instrument of the
// type's class. The classes compiled with the registry are built in; a
// subsystem whose instrument class lives in its own folder registers its
// maker with RegisterDeviceClass before the registry is loaded (for example
// the controller family's device_FNVPK, type 19). A type whose maker is not
// registered is built as a plain rs_device with the type's number and address
// caption, so its registry section still loads, saves and is checked.

#include <cstdint>
#include <memory>
#include <string>

#include "instruments/device.h"

using DeviceMaker = rs_device* (*)();

namespace instruments {

// Replaces the maker of a type; false for a number outside 0..41.
bool RegisterDeviceClass(uint32_t type, DeviceMaker maker);

}  // namespace instruments

// A new instrument of the type's class, owned by the caller; null for an
// unknown type. Name, connection, folder and address are empty and valid.
rs_device* CreateDevice(uint32_t type);
// CreateDevice, then name "none", address "0" and the folder "devices" of
// the data folder.
rs_device* CreateDefaultDevice(uint32_t type);
// CreateDevice with the connection text and the program's current
// connection attached as the instrument's own (not taken over).
rs_device* CreateDeviceOnCurrentConnection(uint32_t type, const std::string& connection_text);

// One instrument kept in a section of the per-window settings file: loaded
// at construction, written back at destruction. A section whose stored
// status is damaged is not taken (the instrument keeps its defaults) and
// not written back, so that the operator can mend the named line.
class device_stored {
 public:
  // Throws the integer 0 for an unknown type.
  device_stored(const std::string& section, uint32_t type);
  ~device_stored();
  device_stored(const device_stored&) = delete;
  device_stored& operator=(const device_stored&) = delete;

  rs_device* get() const { return device_.get(); }
  // The text naming the file and the line of a damaged section; empty when
  // the section was taken or there was none.
  const std::string& refusal() const { return refusal_; }

 private:
  std::unique_ptr<rs_device> device_;
  std::string section_;
  std::string refusal_;
};
