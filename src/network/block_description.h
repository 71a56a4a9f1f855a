#pragma once
// Description files of the Ethernet blocks (".drbf"): the settings of a
// found block kept in the ini section "DATA", to be compared later with the
// block as it answers. Written and read through the named parameter store.

#include <functional>
#include <string>

#include "network/eth_block_frames.h"

namespace network {

// Replaces an existing file only once the new one is whole. False, with the
// operator's text in `error` (when given), when it could not be written.
bool SaveBlockDescription(const ZIB_FIND_INFO_DRBF& record, const std::string& file_name, bool by_ip,
                          std::string* error = nullptr);
// False, with the record and the mark unchanged and the operator's text in
// `error` (when given), when the file is missing or unreadable or a value
// does not read as its field (a number that is not one or does not fit its
// field, an address that is not one, a mark that is no flag). The record's
// marker is left as it is.
bool LoadBlockDescription(const std::string& file_name, ZIB_FIND_INFO_DRBF& record, bool& by_ip,
                          std::string* error = nullptr);
// The number of differences, -1 when the file is missing or unreadable;
// every line of the comparison goes to `message` (`name` is the search
// window's block name).
int CompareWithDescription(const ZIB_FIND_INFO_DRBF& record, const std::string& file_name, const std::string& name,
                           const std::function<void(const std::string&)>& message);

}  // namespace network
