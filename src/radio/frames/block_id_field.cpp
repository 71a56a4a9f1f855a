/*
 * Splits a typed block identifier into its year and number, and words the message for a text that
 * fails.
 */
#include "radio/frames/block_id_field.h"

#include "foundation/typed_number.h"

namespace radio_frames {

std::optional<BLOCK_ID> ReadBlockIdField(const std::string& text) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto year = foundation::ReadFieldInteger(std::string_view(text).substr(0, dash), 0, 255);
  const auto number = foundation::ReadFieldInteger(std::string_view(text).substr(dash + 1), 0, 65535);
  if (!year || !number) return std::nullopt;
  // BLOCK_ID takes the number before the year, the reverse of the typed order: "09-123" becomes
  // {123, 9}.
  return BLOCK_ID{static_cast<uint16_t>(*number), static_cast<uint8_t>(*year)};
}

std::string BlockIdFieldRefusal(const std::string& text) {
  return "Неверный номер радиоблока: " + text + "\nВведите год и номер через \"-\" (год 0..255, номер 0..65535)";
}

}  // namespace radio_frames
