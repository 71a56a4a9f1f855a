/*
 * Parses typed block names into serials and builds a range from two of them, stopping at the first
 * refused field so that its message is the one returned.
 */
#include "gasstand/serial_range.h"

#include "radio/frames/block_id_field.h"

namespace gasstand {

std::optional<uint32_t> ReadSerialField(const std::string& field, const std::string& text, std::string* refusal) {
  if (const std::optional<BLOCK_ID> id = radio_frames::ReadBlockIdField(text)) return id->Value();
  if (refusal)
    *refusal = field + "\nНеверный номер радиоблока: " + text +
               "\nВведите год и номер через \"-\" (год 0..255, номер 0..65535)";
  return std::nullopt;
}

std::optional<std::string> TakeSerialRange(SerialRange& in_force, const std::string& from_text,
                                           const std::string& to_text) {
  std::string refusal;
  const std::optional<uint32_t> from = ReadSerialField(kShownFromField, from_text, &refusal);
  if (!from) return refusal;
  const std::optional<uint32_t> to = ReadSerialField(kShownToField, to_text, &refusal);
  if (!to) return refusal;
  // Reached only with both ends read, so a refusal leaves no half-changed range; "10-05" to
  // "10-01" is accepted and holds nothing.
  in_force = SerialRange{*from, *to};
  return std::nullopt;
}

}  // namespace gasstand
