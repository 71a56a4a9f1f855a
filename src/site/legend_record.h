#pragma once
// One legend: the human name of a device (channel 0) or of one of its
// channels, keyed by the equipment-table row number and the channel.
//
// The text field holds the legend as the site keeps it: at most 149
// characters, zero-terminated. Characters of the controller's OEM code page
// that the Windows code page lacks (176..215) are kept as escapes '$' and
// three decimal digits; the escapes are undone on the way into a controller.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace foundation {
class SavedFileCheck;
}

struct SLegend {
  static constexpr size_t kTextSize = 150;
  static constexpr size_t kMaxText = kTextSize - 1;

  uint8_t row;
  uint8_t channel;
  char text[kTextSize];

  SLegend() { std::memset(this, 0, sizeof *this); }
  SLegend(uint8_t row_number, uint8_t channel_number, const std::string& legend_text);

  // Text length + 3 (row, channel, 0 byte); with `escaped` the length is
  // counted with the escapes undone (the controller form).
  int PackedSize(bool escaped) const;
  // Ends the text at `length` when it is between 0 and 149.
  void Truncate(int length);
  size_t TextLength() const { return strnlen(text, kTextSize); }

  // The line of "object.leg" without CR LF: "%u,%u,%s" (legend_list.cpp).
  std::string Format() const;
  // Reads such a line: at most 199 characters looked at, at least 4; blanks
  // and tabs before the row, the channel and the text are skipped; the text
  // is the rest of the line, at most 149 characters. False when a ',' is
  // missing, when the row or the channel is not a whole number of 0..255, or
  // when the text holds an escape of a code above 255 (refused on line
  // `line_number` in `check` when given).
  bool Parse(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);
  // Row + channel + the text's bytes as the controller holds them (OEM code
  // page, one byte per escape), 16 bits wrapping.
  uint16_t Sum() const;
};

// Undoes the escapes of a legend's text: '$' and three decimal digits of a
// code 000..255 become the one byte of that code; at most 150 text
// positions are looked at. A '$' without three digits, or with a code above
// 255 (no byte), stays as it is.
std::string DecodeLegendEscapes(const SLegend& legend);
// False when the text holds an escape ('$' and three digits) whose code is
// above 255: no byte, a damaged escape.
bool LegendEscapesAreBytes(std::string_view text);
// Makes the escapes: every byte 176..215 becomes '$' and its three digits;
// the result is cut to 149 characters.
std::string EncodeLegendEscapes(const SLegend& legend);
