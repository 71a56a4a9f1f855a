#pragma once
// The editing rules of the lighting script editor, without the window: the
// step parameter and channel values typed into the grid, the step kind
// chosen from the frame menu, frames inserted and deleted, single and RGB
// dimmers marked on every frame, colours put into a channel or a lamp, the
// channel count asked for a new script, the ".dst" script file and the
// 44-colour ".pal" palette file (section "Colors", keys "0".."43", colours
// 0x00BBGGRR in decimal).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "lighting/dmx_frame.h"

namespace lighting {

inline constexpr int kDmxPaletteSize = 44;
// Shapes 0..33 carry the standard colours; 34..43 are the operator's own.
inline constexpr int kDmxStandardColours = 34;
using DmxPalette = std::array<uint32_t, kDmxPaletteSize>;

// The palette as the window starts: the standard colours, white beyond.
DmxPalette DmxResourcePalette();
// "Установить стандартные цвета": shapes 0..33 only.
void DmxSetStandardColours(DmxPalette& palette);
// All 44 keys, the file replaced whole; false when it could not be written.
bool SaveDmxPalette(const std::string& path, const DmxPalette& palette);
// Each shape whose key is present takes its colour; false for a missing
// file, and false with nothing changed for one that cannot be read or holds
// a colour that is damaged or past 0xFFFFFF (the text naming the file and
// the line in `error`).
bool LoadDmxPalette(const std::string& path, DmxPalette& palette, std::string* error = nullptr);
// The palette of the settings section (keys "Color0".."Color43").
void ReadPaletteSettings(const TFastIniFile& ini, const std::string& section, DmxPalette& palette);
void WritePaletteSettings(TFastIniFile& ini, const std::string& section, const DmxPalette& palette);

// The parameter row typed for the frame: TIME a time of day (a part out of
// its range is refused with `refusal` and nothing changes), GOTO a frame
// number shown from 1 (stored from 0, never below 0), SET/PAUSE/FADER
// seconds (',' or '.'; a negative number gives 0; a FADER's fade at most
// kDmxLongestFade). Text that is no number, or a value above its range, is
// refused with `refusal` and nothing changes. True when the stored value
// changed.
bool DmxScriptSetParamText(DMX512FRAME& frame, const std::string& text, std::string* refusal = nullptr);

enum class DmxCellEdit { kUnchanged, kChanged, kRefused };
// A channel value typed into the grid: a whole number 0..255; anything else
// is refused (with the range in `refusal`) and the value stays.
DmxCellEdit DmxScriptSetValueText(DMX512FRAME& frame, int channel, const std::string& text, std::string* refusal);

// "Тип кадра": the action; PAUSE and FADER without a pause get 1 s, GOTO
// clears the channel values. A step whose pause is longer than a fade can
// be (kDmxLongestFade) does not become a FADER: false, with the refusal
// (the step would only fail when the script plays).
bool DmxScriptSetAction(DMX512FRAME& frame, int action, std::string* refusal = nullptr);

// "Удалить кадр": nothing without a current frame or with one frame only;
// else the frame goes and the current frame moves back by one (deleting
// frame 0 leaves none, -1). True when a frame was deleted.
bool DmxScriptDeleteFrame(DMX512FRAME_LIST& frames, int* current);

// "Вставить новый кадр после ": a new frame after frame `after`, appended
// when that is no frame; a copy of `copied` when it is not empty (Len > 0).
// The channels are synchronised with frame 0. Answers the new frame's index.
int DmxScriptInsertFrame(DMX512FRAME_LIST& frames, int after, const DMX512FRAME& copied);

// The channel menu, on every frame: the lamp the channel belonged to is
// freed (single dimmer) or the channel starts a new RGB lamp.
void DmxScriptSingleDimmer(DMX512FRAME_LIST& frames, int channel);
void DmxScriptRgbDimmer(DMX512FRAME_LIST& frames, int channel);

// A palette colour into the channel of the frame: a plain channel takes the
// red component, a lamp channel's three channels red, green and blue.
void DmxScriptApplyColor(DMX512FRAME& frame, int channel, uint32_t color);

// The channel count typed for a script: 1..512; anything else is refused
// (nullopt) with `refusal` naming the range.
std::optional<uint16_t> DmxScriptChannelCount(const std::string& typed, std::string* refusal = nullptr);

// The ".dst" file replaced whole (channels synchronised first); false when
// it could not be written, the old file staying as it was.
bool SaveScriptFile(const std::string& path, DMX512FRAME_LIST& frames);
// False (nothing changed) when the file does not exist, cannot be read or
// holds a damaged number (the text naming the file and the line in
// `error`).
bool LoadScriptFile(const std::string& path, DMX512FRAME_LIST& frames, std::string* error = nullptr);

}  // namespace lighting
