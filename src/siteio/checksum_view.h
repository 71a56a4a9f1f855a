#pragma once
// The main window's checksum view without its window: the configuration
// checksums computed from a site's files beside those of its controller.
//   1. The controller's side: with a connection to the site's controller,
//      its version record, its checksum block and (from version 249) its
//      zone stamp are read now, under ExchangeLock with the connection
//      busy; without one, the site record's version and the checksums of
//      the last read are shown.
//   2. The version chooses the form (site::ChooseChecksumForm): below 240
//      the view is refused with kChecksumsRefusedText; below 284 the
//      additive forms, from 284 the CRC forms; the zones from 249.
//   3. The site's files are loaded into the current lists ("object.cfg",
//      "object.leg", "object.trs", and "object.ohr" for the zones) and
//      "object.src" is compiled (CompileObjectProgram, whose error box
//      names a compile error). A file that exists and fails to load is
//      reported in `failures` and the computation goes on with what was
//      loaded; a missing file counts as empty.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "site/config_checksums.h"
#include "site/controller_records.h"

class TZVDConnection;

struct SChecksumViewLine {
  std::string name;
  std::optional<uint16_t> site;        // from the site's files
  std::optional<uint16_t> controller;  // the controller's
  double changed = 0;                  // the controller's change date-time (0: none)
  bool Differs() const { return site && controller && *site != *controller; }
};

struct SChecksumView {
  // Refused (below 240) or the controller could not be read: `status` says why.
  bool ok = false;
  std::string status;
  SChecksumChoice choice;
  // The controller's values were read now (else they are the stored ones).
  bool read_now = false;
  SFnvChecksums checksums;   // as read now, for the site record
  SFnvStamp zone_stamp;
  // Six lines in the order of SFnvChecksums, then the zones' line when the
  // zones take part.
  std::vector<SChecksumViewLine> lines;
  std::vector<std::string> failures;
};

namespace siteio {

// `connection`: the connection to this site's controller, or nullptr.
SChecksumView BuildChecksumView(int site_index, TZVDConnection* connection);

}  // namespace siteio
