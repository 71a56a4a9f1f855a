/*
 * Takes the fields one at a time, compares the window's two copies inside the field and, on a
 * difference, merges the edited bytes into the present ones under the field's mask.
 */
#include "foundation/edited_fields.h"

#include <algorithm>

namespace foundation {
namespace {

// The length of a text field's characters (without the ending zero).
size_t TextLength(std::span<const uint8_t> field) {
  // A field with no zero in it counts at its full size.
  return static_cast<size_t>(std::find(field.begin(), field.end(), uint8_t{0}) - field.begin());
}

bool Changed(std::span<const uint8_t> shown, std::span<const uint8_t> edited, const EditedField& f) {
  if (f.text) {
    const size_t n = TextLength(edited);
    return n != TextLength(shown) || !std::equal(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(n),
                                                 shown.begin());
  }
  for (size_t i = 0; i < edited.size(); ++i)
    if ((edited[i] ^ shown[i]) & f.mask) return true;
  return false;
}

}  // namespace

bool PutEditedFields(std::span<uint8_t> present, std::span<const uint8_t> shown, std::span<const uint8_t> edited,
                     std::span<const EditedField> fields) {
  const size_t length = std::min({present.size(), shown.size(), edited.size()});
  bool changed = false;
  for (const EditedField& f : fields) {
    // The order of the two tests keeps the subtraction from wrapping below zero.
    if (f.at > length || f.size > length - f.at) continue;
    const std::span<const uint8_t> was = shown.subspan(f.at, f.size);
    const std::span<const uint8_t> now = edited.subspan(f.at, f.size);
    if (!Changed(was, now, f)) continue;
    changed = true;
    // "AB" in an 8-byte field copies 3 bytes; a text filling the field has no zero to take along.
    const size_t n = f.text ? std::min(TextLength(now) + 1, f.size) : f.size;
    // With mask 0x0F, present 0xA5 and edited 0x3C give 0xAC.
    for (size_t i = 0; i < n; ++i)
      present[f.at + i] = static_cast<uint8_t>((present[f.at + i] & ~f.mask) | (now[i] & f.mask));
  }
  return changed;
}

}  // namespace foundation
