#pragma once
// The controller's whole journal and poll parameters for the family's
// windows, read under the program's exchange lock. Each call is one use of
// the connection (BeginUse ... EndUse): a local serial port is open only
// inside a use.

#include <cstdint>
#include <vector>

#include "site/controller_records.h"

class TZVDConnection;

namespace controllers {

// Reads the identification record for the journal's size, then the records
// from the first. False (the connection's last error set) when either read
// fails.
bool ReadWholeJournal(TZVDConnection& connection, std::vector<SJurRecord>& records);

// Reads and writes the poll-parameter block under the exchange lock.
bool ReadControllerParams(TZVDConnection& connection, SFnvParams& params);
bool WriteControllerParams(TZVDConnection& connection, const SFnvParams& params);

}  // namespace controllers
