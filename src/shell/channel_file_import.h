#pragma once
// The import of a controller's equipment table from a monitoring poller's
// channel file ("Zivodeve.tr" and other "*.tr": 93-byte records, the first
// one describing the controller: name length, name in 1251, record kind 0,
// type 6, line address at byte 81).

#include <string>

struct SChannelFileController {
  std::string name;  // UTF-8
  int address = 0;
};

namespace shell {

// The controller record at the start of the file; false (with the reason)
// when the file cannot be read or does not start with one.
bool ReadChannelFileController(const std::string& path, SChannelFileController* controller, std::string* reason);

}  // namespace shell

// Converts an equipment-table file into the site's "object.cfg", keeping a
// roll-back copy of the old one. The format of such a file (the outside
// translator's "object.zvd", the table in a channel file) is not described:
// the conversion is refused with a box that says so, "object.cfg" stays as
// it was and the result is false.
bool ImportConfigFile(int site_number, const std::string& path);
