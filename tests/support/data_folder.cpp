/*
 * Copies six program globals on construction and assigns them back on destruction, so nested
 * objects must be destroyed in reverse order.
 */
#include "support/data_folder.h"

#include "foundation/program_globals.h"

namespace testsupport {

ScopedDataFolder::ScopedDataFolder()
    : data_folder_(DataFolder),
      program_folder_(ProgramFolder),
      program_log_(ProgramLogFileName),
      position_file_(PositionFileName),
      last_dev_file_(LastDevFileName),
      operator_log_(OperatorLogFileName) {}

// Delegation copies the globals before DataFolder changes; otherwise the destructor would put back
// `folder`.
ScopedDataFolder::ScopedDataFolder(const std::string& folder) : ScopedDataFolder() { DataFolder = folder; }

ScopedDataFolder::~ScopedDataFolder() {
  DataFolder = data_folder_;
  ProgramFolder = program_folder_;
  ProgramLogFileName = program_log_;
  PositionFileName = position_file_;
  LastDevFileName = last_dev_file_;
  OperatorLogFileName = operator_log_;
}

}  // namespace testsupport
