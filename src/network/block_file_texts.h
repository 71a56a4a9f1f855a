#pragma once
// What the Ethernet block windows tell the operator about their own files
// (description, key, loop and list files): where a damaged file went wrong,
// that a file could not be read, and why a save did not happen. A loader that
// refuses a file changes nothing, so the message says the file was not
// loaded; a failed save leaves the earlier file as it was.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/saved_file_check.h"

class TSaveParamsINI;

namespace network {

// Reads a whole file for a loader. False with the operator's text in
// `error` (when given) when the file is missing or cannot be read.
bool ReadBlockFile(const std::string& path, std::string& bytes, std::string* error);

// Writes a store's file now, through the safe routine of the ini file. False
// with the operator's text in `error` (when given) when it was not written;
// the earlier file is then as it was.
bool WriteBlockFileNow(TSaveParamsINI& ini, std::string* error);

// The line finders and the refusal text of a damaged value are the shared
// ones of every saved file's loader.
using foundation::BadValueText;
using foundation::IniKeyLine;
using foundation::IniSectionKeys;

using foundation::MissingFileText;
using foundation::UnreadableFileText;
// "Файл "<path>" не записан, прежний файл сохранен" with the system's reason
// when known.
std::string FileNotWrittenText(const std::string& path, int error);

}  // namespace network
