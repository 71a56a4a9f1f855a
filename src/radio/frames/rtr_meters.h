#pragma once
// The electricity-meter settings the computer keeps for each radio
// retransmitter: "merc203.ini" of the data folder, section "Data", key the
// retransmitter's identifier text, value the 19 settings bytes as 38
// upper-case hexadecimal digits.

#include <optional>
#include <string>

#include "foundation/merc_fields.h"
#include "radio/block_id.h"

namespace radio_frames {

// The record kept for the retransmitter: only a value of exactly 38
// hexadecimal digits counts. None when the file or the key is missing; a
// value of another form, or a file that cannot be read, is none too, with
// the text naming the file and the line in `refusal` (left empty otherwise).
std::optional<MercRadioRecord> LoadMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id,
                                                        std::string* refusal = nullptr);
// Writes the record (the file replaced whole); false when it cannot be
// written.
bool SaveMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id, const MercRadioRecord& record);

}  // namespace radio_frames
