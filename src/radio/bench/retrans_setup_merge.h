#pragma once
// A retransmitter's set-up block written back after the operator edited it
// in a dialog: the block is read again just before the write, and the
// write carries what the retransmitter holds now with only the fields the
// operator changed taken from the dialog. Each block is described by its
// fields: the bits `mask` of the bytes `first`..`last` (a value byte and
// its complement share one mask, so a merged pair stays a pair; a
// frequency triple and its check byte are one field).

#include <cstdint>
#include <span>
#include <vector>

namespace radio {

struct WrittenField {
  uint8_t first = 0;
  uint8_t last = 0;
  uint8_t mask = 0xFF;
};

// `now`: the block as its dialog would write it back untouched after the
// read just before the write; `shown` the same for the read the dialog
// showed; `edited` what the dialog wrote after the operator's changes. A
// field in which `edited` differs from `shown` is taken from `edited`,
// every other bit from `now`. The three blocks have one length; the result
// has it too (empty when they differ).
std::vector<uint8_t> MergeEditedFields(std::span<const uint8_t> now, std::span<const uint8_t> shown,
                                       std::span<const uint8_t> edited, std::span<const WrittenField> fields);

// The fields of the blocks the workbench writes into a retransmitter.
// Older radio, 9 bytes at 6: power, deviation, divider, bandwidth, gain.
inline constexpr WrittenField kRetransRadioFields[] = {
    {0, 1, 0x07}, {0, 1, 0xF0}, {2, 5, 0xFF}, {6, 7, 0xE0}, {6, 7, 0x18}};
// TRC105 radio, 14 bytes at 36: transmitter filter and power, RC and
// Butterworth filters, gain and deviation, carrier and wake-up channels.
inline constexpr WrittenField kRetransTrc105Fields[] = {{0, 1, 0xF0}, {0, 1, 0x0E}, {2, 3, 0xF0}, {2, 3, 0x0F},
                                                        {4, 5, 0x30}, {4, 5, 0x0F}, {6, 9, 0xFF}, {10, 13, 0xFF}};
// Parameters, 11 bytes at 15: the four mode flags, the password with its
// check byte, the network number.
inline constexpr WrittenField kRetransParamsFields[] = {{0, 0, 0x01}, {0, 0, 0x02}, {0, 0, 0x04},
                                                        {0, 0, 0x08}, {1, 9, 0xFF}, {10, 10, 0xFF}};
// Electricity-meter settings, 19 bytes at 35: the meter kind, the polling
// period, the four meter addresses.
inline constexpr WrittenField kRetransMercuryFields[] = {{0, 0, 0xFF}, {1, 2, 0xFF}, {3, 18, 0xFF}};

}  // namespace radio
