#pragma once
// A radio block's identifier as the operator types it: the year, '-' and
// the number ("09-123"), each a whole decimal number (year 0..255, number
// 0..65535) with nothing left over.

#include <optional>
#include <string>

#include "radio/block_id.h"

namespace radio_frames {

std::optional<BLOCK_ID> ReadBlockIdField(const std::string& text);
// The operator's message for a text ReadBlockIdField refuses.
std::string BlockIdFieldRefusal(const std::string& text);

}  // namespace radio_frames
