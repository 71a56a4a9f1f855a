#pragma once
// DMX512FRAME: one DMX-512 scene of up to 512 channel values with what the
// editors know of the channels (RGB lamp marks, names of up to 16
// characters) and the step fields of a lighting script (SET, TIME, PAUSE,
// FADER or GOTO with its parameter); DMX512FRAME_LIST: the frames of one
// script with their common channel count. Frames are kept as sections of
// ini files: the channel editor's ".frm" (one section "Frame") and the
// script editor's ".dst" ("Setup" with "Count", then Frame0, Frame1, ...).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TFastIniFile;

namespace foundation {
class SavedFileCheck;
}

namespace lighting {

inline constexpr int kDmxChannels = 512;
inline constexpr int kDmxNameLength = 16;

// Step actions.
enum DmxAction : uint8_t { kDmxSet = 0, kDmxTime = 1, kDmxPause = 2, kDmxFader = 3, kDmxGoto = 4 };

// "hh:nn:ss" (or shorter) as a time of day in days; parts out of range
// become 0: 25:10:10 -> 00:10:10, 7:5 -> 07:05:00, 12:60 -> 12:00:00.
double StrToDmxTime(const std::string& text);
// The time of day "hh:nn:ss" (hours 00..23).
std::string DmxTimeText(double time);
// A stored time of day "hh:nn:ss" (or "hh:nn", "hh") in days, each part a
// whole number within its range (hours 0..23, minutes and seconds 0..59);
// nullopt for any other text ("12:3x", "25:00:00", empty).
std::optional<double> StoredDmxTime(std::string_view text);

struct DMX512FRAME {
  uint16_t Len = 0;
  std::array<uint8_t, kDmxChannels> Value{};
  std::array<uint8_t, kDmxChannels> Lamp{};  // 0 none, 1 red, 2 green, 3 blue
  uint8_t Action = kDmxSet;
  double Time = 0;   // days; the fraction is the time of day
  double Pause = 0;  // seconds
  int32_t Target = 0;
  // Names in code page 1251, NUL-terminated.
  std::array<std::array<char, kDmxNameLength + 1>, kDmxChannels> Name{};

  // UTF-8 in and out; at most 16 characters are kept.
  void SetName(int channel, const std::string& text);
  std::string GetName(int channel) const;
  void SetValue(int channel, uint8_t value);
  void CopyNames(const DMX512FRAME& other) { Name = other.Name; }
  void CopyLamps(const DMX512FRAME& other) { Lamp = other.Lamp; }
  std::string GetActionName() const;
  std::string GetParamText() const;
  std::string GetPauseText() const;
  // 0x00BBGGRR: the colour of the channel's RGB lamp, white for a GOTO
  // frame or a channel without a lamp mark.
  uint32_t GetColor(int channel) const;
  // The red channel of the lamp the channel belongs to (-1: none or out of
  // range).
  int LampRed(int channel) const;

  void SaveToIni(TFastIniFile& ini, const std::string& section) const;
  // True when a frame was read; false leaves the frame cleared (Len 512
  // for a missing section, 0 for a missing "Len"). Every number must be one
  // whole number of its field (Len 1..512, values 0..255, lamp marks 0..3,
  // action 0..4, a GOTO's frame 0 or more, a pause 0 up to the step's
  // longest): a damaged one is never cut to 8 bits nor read as 0; it is
  // refused in `check` (when given) and the answer is false.
  bool LoadFromIni(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check = nullptr);
};

class DMX512FRAME_LIST {
 public:
  DMX512FRAME* Get(int index);
  const DMX512FRAME* Get(int index) const;
  int Count() const { return static_cast<int>(frames_.size()); }
  DMX512FRAME* Add();
  // Null (and nothing made) for an index out of range.
  DMX512FRAME* InsertAfter(int index);
  void Delete(int index);
  void Clear();
  uint16_t GetLen() const { return len_; }
  void SetLen(uint16_t count);
  void SetLamp(int channel, uint8_t mark);
  void SetName(int channel, const std::string& text);
  uint8_t GetLamp(int channel) const;
  std::string GetName(int channel) const;
  void SyncChannels();
  void SaveToIni(TFastIniFile& ini) const;
  // False, with the refusal in `check` and the list emptied, when a number
  // of the file is damaged (see DMX512FRAME::LoadFromIni).
  bool LoadFromIni(const TFastIniFile& ini, foundation::SavedFileCheck& check);

 private:
  std::vector<std::unique_ptr<DMX512FRAME>> frames_;
  uint16_t len_ = kDmxChannels;
};

// The whole file of a ".frm" frame, written through the safe save: a new
// ini that did not load the old file, one section "Frame". False when it
// could not be written (the old file stays).
bool SaveFrameFile(const std::string& path, const DMX512FRAME& frame);
// False, with `frame` untouched, when the file is missing, has no frame or
// is refused (the text naming the file and the line in `error`).
bool LoadFrameFile(const std::string& path, DMX512FRAME* frame, std::string* error = nullptr);
// A ".dmx" file: the raw channel values; Len is the file's size, 512 at
// most. False when it cannot be read or is empty.
bool LoadRawFrameFile(const std::string& path, DMX512FRAME* frame);
bool SaveRawFrameFile(const std::string& path, const DMX512FRAME& frame);

}  // namespace lighting
