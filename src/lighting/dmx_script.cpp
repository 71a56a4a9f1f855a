/*
 * Applies an operator's edits to a lighting script held in memory, and moves scripts and palettes
 * to and from ini files. The editing functions work on one frame or on the frame list; typed text
 * goes through the foundation readers, and refused text leaves the target alone and puts a range
 * message into the optional `refusal`. The two file loaders fill a separate copy and hand it over
 * only after the parse has succeeded, so a failed load leaves the caller's data as it was.
 * SyncChannels runs after an insert, before a save and after a load, which keeps the frames of a
 * list agreeing on their channels.
 */
#include "lighting/dmx_script.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "lighting/dmx_typed_fields.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace lighting {

namespace {

// Red sits in the lowest byte: Rgb(255, 128, 0) gives 0x000080FF. DmxScriptApplyColor takes
// colours apart in the same order.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// The position is the shape index and also the key number in saved palettes, so reordering would
// repaint shapes. An entry left out would still compile and leave a 0, black, at the end.
constexpr std::array<uint32_t, kDmxStandardColours> kStandard = {
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 128, 128), Rgb(255, 255, 128), Rgb(255, 0, 0),
    Rgb(255, 255, 0),   Rgb(128, 64, 64),   Rgb(255, 128, 64),  Rgb(128, 0, 0),     Rgb(255, 128, 0),
    Rgb(128, 255, 128), Rgb(0, 255, 128),   Rgb(128, 255, 0),   Rgb(0, 255, 64),    Rgb(0, 255, 0),
    Rgb(0, 128, 128),   Rgb(0, 128, 0),     Rgb(0, 128, 64),    Rgb(128, 255, 255), Rgb(0, 128, 255),
    Rgb(0, 255, 255),   Rgb(0, 128, 192),   Rgb(0, 64, 128),    Rgb(128, 128, 255), Rgb(0, 0, 255),
    Rgb(0, 0, 160),     Rgb(255, 128, 192), Rgb(255, 128, 255), Rgb(128, 128, 192), Rgb(255, 0, 255),
    Rgb(128, 0, 64),    Rgb(255, 0, 128),   Rgb(128, 0, 128),   Rgb(128, 0, 255)};

// Must pass before a channel is cast to size_t: a negative one would turn into a huge index.
bool ChannelOk(int channel) { return channel >= 0 && channel < kDmxChannels; }

}  // namespace

DmxPalette DmxResourcePalette() {
  DmxPalette palette;
  // White goes first and the standard colours over it; the other way round every shape would end
  // up white.
  palette.fill(Rgb(255, 255, 255));
  DmxSetStandardColours(palette);
  return palette;
}

void DmxSetStandardColours(DmxPalette& palette) {
  // The table's own size bounds the loop, so the shapes from 34 on keep the colours they have.
  for (size_t i = 0; i < kStandard.size(); ++i) palette[i] = kStandard[i];
}

bool SaveDmxPalette(const std::string& path, const DmxPalette& palette) {
  TFastIniFile ini(path, true);
  // The mask keeps each number inside the 0..0xFFFFFF that LoadDmxPalette accepts; one stray high
  // byte would get the whole file refused on the next load.
  for (int i = 0; i < kDmxPaletteSize; ++i)
    ini.WriteInteger("Colors", std::to_string(i), static_cast<int>(palette[static_cast<size_t>(i)] & 0xFFFFFF));
  return ini.Save();
}

bool LoadDmxPalette(const std::string& path, DmxPalette& palette, std::string* error) {
  // `error` is not touched here, so a missing file can be told from a damaged one by its empty
  // text, provided the caller passed it in empty.
  if (!sys::FileExists(path)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // A colour is 0x00BBGGRR: a damaged one is never black nor cut to 24 bits.
  DmxPalette read = palette;
  for (int i = 0; i < kDmxPaletteSize; ++i) {
    const std::string key = std::to_string(i);
    // An absent key keeps the caller's colour, because `read` began as a copy of the palette.
    if (!ini.ValueExists("Colors", key)) continue;
    // A refused colour does not end the loop; the check remembers it, and the verdict on the whole
    // file falls after the last key.
    if (const auto colour = check.IniInteger("Colors", key, ini.ReadString("Colors", key, ""), 0, 0xFFFFFF))
      read[static_cast<size_t>(i)] = static_cast<uint32_t>(*colour);
  }
  ini.LoadFromBytes("");
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  palette = read;
  return true;
}

// Works on the palette directly, entry by entry, with the present colour handed over as the
// fallback. Unlike LoadDmxPalette there is no verdict on the whole section.
void ReadPaletteSettings(const TFastIniFile& ini, const std::string& section, DmxPalette& palette) {
  for (int i = 0; i < kDmxPaletteSize; ++i) {
    const std::string key = "Color" + std::to_string(i);
    if (!ini.ValueExists(section, key)) continue;
    palette[static_cast<size_t>(i)] = foundation::ReadStoredColour(ini, section, key, palette[static_cast<size_t>(i)]);
  }
}

// The key names must stay the same as in ReadPaletteSettings, which looks them up one by one.
void WritePaletteSettings(TFastIniFile& ini, const std::string& section, const DmxPalette& palette) {
  for (int i = 0; i < kDmxPaletteSize; ++i)
    ini.WriteInteger(section, "Color" + std::to_string(i), static_cast<int>(palette[static_cast<size_t>(i)] & 0xFFFFFF));
}

// False means either unchanged or refused, and also an action that takes no parameter; only the
// text in `refusal` tells a refusal apart.
bool DmxScriptSetParamText(DMX512FRAME& frame, const std::string& text, std::string* refusal) {
  switch (frame.Action) {
    case kDmxTime: {
      // A part out of its range is refused, not taken as 0.
      std::string why;
      // The reader writes its message without testing the pointer, while `refusal` may be null
      // here, so a local string stands between them.
      const std::optional<double> typed = ReadDmxTypedTime(text, &why);
      if (!typed) {
        if (refusal) *refusal = why;
        return false;
      }
      const double time = *typed;
      if (time == frame.Time) return false;
      frame.Time = time;
      return true;
    }
    case kDmxGoto: {
      // A frame number shown from 1; 0 or less is the first frame. A text
      // that is no number is refused, not taken as the first frame.
      const std::optional<int64_t> n = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
      if (!n) {
        if (refusal) *refusal = foundation::FieldRangeMessage(text, 1, INT32_MAX);
        return false;
      }
      // The subtraction is done in 64 bits, so even INT32_MIN does not overflow before it is
      // raised to 0. A typed 5 is stored as 4; 1, 0 and -3 are all stored as 0.
      const int32_t target = static_cast<int32_t>(std::max<int64_t>(*n - 1, 0));
      if (target == frame.Target) return false;
      frame.Target = target;
      return true;
    }
    case kDmxSet:
    case kDmxPause:
    case kDmxFader: {
      // Seconds with ',' or '.'; a negative number is no pause. A text that
      // is no number, or a pause longer than the step can have (a FADER's
      // fade time goes to the controller in 16 bits of milliseconds), is
      // refused with its range.
      const double longest = frame.Action == kDmxFader ? kDmxLongestFade : kDmxLongestPause;
      // The low bound lets a negative number through the reader so that it can become 0 below; a
      // bound of 0 would refuse it. For a FADER 65.535 passes and 66 is refused.
      const std::optional<double> seconds = foundation::ReadFieldDecimal(text, -1e9, longest);
      if (!seconds) {
        if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, longest, lighting::DmxPauseDecimals(longest));
        return false;
      }
      const double pause = *seconds > 0 ? *seconds : 0;
      if (pause == frame.Pause) return false;
      frame.Pause = pause;
      return true;
    }
    default:
      return false;
  }
}

DmxCellEdit DmxScriptSetValueText(DMX512FRAME& frame, int channel, const std::string& text, std::string* refusal) {
  // Tested before the text, so a channel outside the frame answers kUnchanged without a message
  // even when the text is bad.
  if (!ChannelOk(channel)) return DmxCellEdit::kUnchanged;
  const std::optional<int64_t> n = foundation::ReadFieldInteger(text, 0, 255);
  if (!n) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, 255);
    return DmxCellEdit::kRefused;
  }
  const auto value = static_cast<uint8_t>(*n);
  if (frame.Value[static_cast<size_t>(channel)] == value) return DmxCellEdit::kUnchanged;
  frame.Value[static_cast<size_t>(channel)] = value;
  return DmxCellEdit::kChanged;
}

bool DmxScriptSetAction(DMX512FRAME& frame, int action, std::string* refusal) {
  // The action is kept in one byte; 256 would be stored as 0, a different action.
  if (action < 0 || action > 255) return false;
  // Stands before the first assignment, so a refused step keeps its old action and pause. A PAUSE
  // of 120 s cannot turn into a FADER until it is shortened.
  if (action == kDmxFader && frame.Pause > kDmxLongestFade) {
    if (refusal)
      *refusal = foundation::FieldRangeMessage(frame.GetPauseText(), 0, kDmxLongestFade,
                                               lighting::DmxPauseDecimals(kDmxLongestFade));
    return false;
  }
  frame.Action = static_cast<uint8_t>(action);
  // Only an exact 0 is replaced; a pause of 2.5 s survives a switch between PAUSE and FADER.
  if ((action == kDmxPause || action == kDmxFader) && frame.Pause == 0) frame.Pause = 1;
  if (action == kDmxGoto) frame.Value.fill(0);
  return true;
}

bool DmxScriptDeleteFrame(DMX512FRAME_LIST& frames, int* current) {
  // `current` must not be null. The last remaining frame is never deleted here, so the list does
  // not become empty this way.
  if (*current < 0 || *current >= frames.Count() || frames.Count() <= 1) return false;
  frames.Delete(*current);
  *current -= 1;
  return true;
}

int DmxScriptInsertFrame(DMX512FRAME_LIST& frames, int after, const DMX512FRAME& copied) {
  // A null answer means no frame was inserted at that place, and the new one is appended instead.
  // The index after + 1 holds only for a real insertion: after frame 2 it is 3, while an append to
  // five frames gives 5.
  DMX512FRAME* made = frames.InsertAfter(after);
  int index = after + 1;
  if (!made) {
    made = frames.Add();
    index = frames.Count() - 1;
  }
  if (copied.Len > 0) *made = copied;
  // Must follow the copy, since a copied frame brings its own length and lamp marks along.
  frames.SyncChannels();
  return index;
}

// Lamp marks 1, 2 and 3 are the red, green and blue places of a lamp, 0 a plain channel. The mark
// tells where the other two lie: channel 10 with mark 2 frees 9 and 11 as well as itself.
void DmxScriptSingleDimmer(DMX512FRAME_LIST& frames, int channel) {
  if (!ChannelOk(channel) || channel >= frames.GetLen()) return;
  const auto clear = [&frames](int c) {
    if (ChannelOk(c)) frames.SetLamp(c, 0);
  };
  switch (frames.GetLamp(channel)) {
    case 1: clear(channel + 1); clear(channel + 2); break;
    case 2: clear(channel - 1); clear(channel + 1); break;
    case 3: clear(channel - 1); clear(channel - 2); break;
    default: break;
  }
  frames.SetLamp(channel, 0);
}

// Only channels below the clicked one need freeing, since the new marks overwrite the clicked one
// and the two after it. Channel 10 with mark 3 frees 9 and 8, then 10, 11 and 12 become 1, 2 and
// 3.
void DmxScriptRgbDimmer(DMX512FRAME_LIST& frames, int channel) {
  if (!ChannelOk(channel) || channel >= frames.GetLen()) return;
  const uint8_t mark = frames.GetLamp(channel);
  if (mark == 2 && ChannelOk(channel - 1)) frames.SetLamp(channel - 1, 0);
  if (mark == 3) {
    if (ChannelOk(channel - 1)) frames.SetLamp(channel - 1, 0);
    if (ChannelOk(channel - 2)) frames.SetLamp(channel - 2, 0);
  }
  for (int k = 0; k < 3; ++k)
    if (ChannelOk(channel + k)) frames.SetLamp(channel + k, static_cast<uint8_t>(k + 1));
}

void DmxScriptApplyColor(DMX512FRAME& frame, int channel, uint32_t color) {
  if (!ChannelOk(channel)) return;
  const std::array<uint8_t, 3> rgb = {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                                      static_cast<uint8_t>((color >> 16) & 0xFF)};
  const uint8_t mark = frame.Lamp[static_cast<size_t>(channel)];
  if (mark < 1 || mark > 3) {
    frame.Value[static_cast<size_t>(channel)] = rgb[0];
    return;
  }
  // Steps back to the lamp's red channel, so a click on any of its three colours the whole lamp.
  // Channel 11 with mark 2 gives red 10; colour 0x00FF8040 then puts 0x40 into 10, 0x80 into 11
  // and 0xFF into 12.
  const int red = channel - (mark - 1);
  for (int k = 0; k < 3; ++k)
    if (ChannelOk(red + k)) frame.Value[static_cast<size_t>(red + k)] = rgb[static_cast<size_t>(k)];
}

std::optional<uint16_t> DmxScriptChannelCount(const std::string& typed, std::string* refusal) {
  const std::optional<int64_t> n = foundation::ReadFieldInteger(typed, 1, kDmxChannels);
  if (!n) {
    if (refusal) *refusal = foundation::FieldRangeMessage(typed, 1, kDmxChannels);
    return std::nullopt;
  }
  // The range test above makes the narrowing lossless.
  return static_cast<uint16_t>(*n);
}

bool SaveScriptFile(const std::string& path, DMX512FRAME_LIST& frames) {
  // This changes the caller's list, not just the file, which is why `frames` is not const.
  frames.SyncChannels();
  // A new ini that did not load the old file: stale sections of a longer
  // script do not survive, and the old file stays until the new one is whole.
  TFastIniFile ini(path, true);
  frames.SaveToIni(ini);
  return ini.Save();
}

bool LoadScriptFile(const std::string& path, DMX512FRAME_LIST& frames, std::string* error) {
  if (path.empty() || !sys::FileExists(path)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  DMX512FRAME_LIST read;
  if (!read.LoadFromIni(ini, check)) {
    if (error) *error = check.error();
    return false;
  }
  // An empty script is a valid load and replaces the list; only the synchronising is skipped, as
  // there is no frame 0 to follow.
  if (read.Count() > 0) read.SyncChannels();
  frames = std::move(read);
  return true;
}

}  // namespace lighting
