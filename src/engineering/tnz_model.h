#pragma once
// The data of the TNZ controller window and its line editor, without the
// windows: the colour scale of temperatures, the identity texts, the serial
// number entry, the sensor tables of a line (128 ROM codes of four
// registers) and the layout of the editor's sensors as it is written back.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engineering {

using TnzCode = std::array<uint8_t, 8>;

// The colour (0x00BBGGRR) of a whole-degree temperature: blue at -55, cyan
// at 0, green at 15, yellow at 30, red at 125. Temperatures outside
// -55..125 take the colour of the nearer end.
uint32_t TemperatureColor(int t);

// "ПО" text "major.minor" of register 8193; the serial text "8197-8196".
std::string TnzVersionText(uint16_t version);
std::string TnzSerialText(uint16_t low, uint16_t high);
// "12-345": 12 for register 8197, 345 for 8196. False without a "-" or
// when a part is not a number of 0..65535.
bool TnzParseSerial(const std::string& text, uint16_t* high, uint16_t* low);

// The codes of a table or a search result (words as read, the code's byte
// 2k in the low half of word 4i + k), up to the first entry that is not a
// valid 1-Wire code.
std::vector<TnzCode> TnzCodesOf(const std::vector<uint16_t>& words);

// The 512 words of a line's table written back: the codes in the order of
// their slots (the map's keys), closed up to positions 0, 1, 2 ..., the rest
// 0xFF bytes. `positions` gets each slot's new position.
std::vector<uint16_t> TnzPackTable(const std::map<int, TnzCode>& by_slot, std::map<int, int>* positions);

}  // namespace engineering
