#pragma once
// The legends editor's rules without its window: caption texts, the byte
// count of the legends in the controller, the position of one legend in the
// controller's legend memory and the in-place write of one legend.

#include <cstdint>
#include <string>

class TLegendList;
class TZVDConnection;

namespace editors {

// "Легенды%s: " and the site name in double quotes, %s the level suffix.
std::string LegendsCaption(int level, const std::string& site_name);

// "Легенды: %d строк %d байт%s": the count, the packed size in the
// controller's form without the end byte, and "*" while modified.
std::string LegendsGroupCaption(const TLegendList& legends);

// Byte position of legend `index` in the controller's legend memory: the
// packed sizes (controller form) of the legends before it.
int LegendBytePosition(const TLegendList& legends, int index);

// A legend text as "object.leg" can hold it: the file reads everything from
// a ';' on as a comment, so a typed ';' becomes a blank and a box says so.
std::string StorableLegendText(const std::string& utf8_text);

// A name typed for a device (channel 0) or one of its channels: an empty
// text removes the legend; another text replaces the legend's text where it
// stands, so its place in "object.leg" and in the controller's legend memory
// stays; the text it already has changes nothing. The text is cut to 149
// characters. True when the list changed.
bool RenameLegend(TLegendList& legends, uint8_t row, uint8_t channel, const std::string& utf8_text);

enum class LegendWrite { kRadioRefused, kLengthRefused, kFailed, kWritten };

// "Записать": writes legend `index` of the list over its bytes in the
// controller. `positions_kept` says that no legend was added or removed and
// no text changed its length since the list was read, so that every legend
// still lies where the controller has it. A radio controller (class 2) and
// moved positions are refused with their boxes and nothing is sent;
// otherwise the connection is taken for the write (BeginUse/EndUse), the
// legend's blocks are read from the controller and written back with only
// the legend's bytes changed (a failed read writes nothing), the result is
// shown in a box and a success goes to the operator log.
LegendWrite WriteLegendInPlace(TZVDConnection& connection, const TLegendList& legends, int index,
                               bool positions_kept, const std::string& site_name);

}  // namespace editors
