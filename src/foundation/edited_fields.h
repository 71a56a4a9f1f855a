#pragma once
// The operator's changes of a settings window put over the bytes a device
// holds now (read just before the write). A field is what the window shows
// as one value: a run of bytes (an address, a number, a text) or some bits
// of one byte (a box, a choice).
// Where the window's edited copy differs from the copy it was filled from in
// a field, that field of the edited copy goes over the present bytes; every
// other byte and bit stays as the device holds it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace foundation {

struct EditedField {
  size_t at = 0;
  size_t size = 1;
  uint8_t mask = 0xFF;  // the bits of each byte that belong to the field
  // A zero-ended text: it counts as changed when its characters do, and its
  // characters with the ending zero go over; the bytes after the zero are
  // nobody's to see and stay as the device holds them.
  bool text = false;
};

// `present`, `shown` and `edited` are copies of the same bytes (fields
// reaching beyond the shortest are passed over). True when a field changed.
bool PutEditedFields(std::span<uint8_t> present, std::span<const uint8_t> shown, std::span<const uint8_t> edited,
                     std::span<const EditedField> fields);

}  // namespace foundation
