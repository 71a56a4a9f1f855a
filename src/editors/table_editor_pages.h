#pragma once
// The meanings of a row's bytes on the editor's device pages: the tab
// captions, the state texts of the pumps, fans and the line interface unit,
// and the byte changes the page controls make.

#include <cstdint>
#include <string>

#include "site/equipment_table.h"

namespace editors {

// Caption of the tab of a TYPE: the short type name, except 0 "НЕТ", 6
// "Пульт (МЗР)" and 17 "КЗА (ДРБФ)".
std::string DevicePageCaption(uint8_t type);
// Types that have a tab: 0..33.
inline constexpr int kDevicePageCount = 34;

std::string PumpStateText(uint8_t add);
std::string FanStateText(uint8_t add);
// The line interface unit's state by TEMP (outside 0..9 the text of 0) and
// its status by ADD & 0x0F.
std::string OmvrStateText(int8_t temp);
std::string OmvrStatusText(uint8_t add);
// The state text of a type-7 row: the journal's text of a record of device
// type 10 with the row's STATE and ADD, at most 200 characters.
std::string Type7StateText(const SZvdRow& row);

// Channel-mode combo box: the index from LEFT and RIGHT bits of `mask`, and
// the bytes after choosing `index` (type 32 keeps the low four bits only).
int ChannelModeIndex(const SZvdRow& row, uint8_t mask);
void SetChannelMode(SZvdRow& row, uint8_t mask, int index);
// Check box of LEFT (or RIGHT) bits.
void SetBits(uint8_t& byte, uint8_t mask, bool on);

// The number edits take one whole number of their range (a byte 0..255,
// or the ranges below) and refuse anything else. Type 17's signal count is
// 1..256 and shows 256 for LEFT 0; type 22's threshold is -128..127, shown
// as LEFT - 128 and stored as value + 128; its zone is 0..63.
inline constexpr int kSignalCountMin = 1, kSignalCountMax = 256;
inline constexpr int kAozrThresholdMin = -128, kAozrThresholdMax = 127;
inline constexpr int kAozrZoneMax = 63;
std::string SignalCountText(uint8_t left);
uint8_t SignalCountByte(int count);
std::string AozrThresholdText(uint8_t left);
uint8_t AozrThresholdByte(int threshold);
// Type 22's zone number and position in RIGHT.
uint8_t WithAozrZone(uint8_t right, int zone);
uint8_t WithAozrPosition(uint8_t right, int index);

}  // namespace editors

#include "editors/table_editor_rows.h"

namespace editors {

// Live colour of the name label of `channel` on the page of the row's TYPE
// (the button face where the page gives the label no colour).
LoopColor ChannelLabelColor(const SZvdRow& row, int channel, const LoopDetailMap& details);

}  // namespace editors
