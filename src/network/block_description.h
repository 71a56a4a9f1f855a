#pragma once
// Description files of the Ethernet blocks (".drbf"): the settings of a
// found block kept in the ini section "DATA", to be compared later with the
// block as it answers. Written and read through the named parameter store.

#include <functional>
#include <string>

#include "network/eth_block_frames.h"

namespace network {

void SaveBlockDescription(const ZIB_FIND_INFO_DRBF& record, const std::string& file_name, bool by_ip);
// False when the file does not exist. The record's marker is left as it is.
bool LoadBlockDescription(const std::string& file_name, ZIB_FIND_INFO_DRBF& record, bool& by_ip);
// The number of differences, -1 when the file is missing or unreadable;
// every line of the comparison goes to `message` (`name` is the search
// window's block name).
int CompareWithDescription(const ZIB_FIND_INFO_DRBF& record, const std::string& file_name, const std::string& name,
                           const std::function<void(const std::string&)>& message);

}  // namespace network
