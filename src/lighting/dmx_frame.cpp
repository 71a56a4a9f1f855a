/*
 * Converts lighting scenes between memory, ini sections and raw channel files. Numbers from an ini
 * are range-checked on the way in: a refusal is recorded in a SavedFileCheck, which the frame
 * loader, the list loader and LoadFrameFile consult before they report success. Channels are
 * 0-based in memory and 1-based in the ini keys. Names, lamp marks and the channel count are
 * common to a script, so the list writes them into every frame and reads names and marks back from
 * frame 0.
 */
#include "lighting/dmx_frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "lighting/dmx_typed_fields.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace lighting {

namespace {

// The decimal number at the start of a text as the C conversion reads it
// (blanks skipped, a sign, digits; 0 when there is none).
long DmxLeadingNumber(const char* text) { return std::strtol(text, nullptr, 10); }

// Guards the array indexing below, where an index out of range would be undefined behaviour.
bool DmxChannelOk(int channel) { return channel >= 0 && channel < kDmxChannels; }

}  // namespace

// The lenient reading: a part that is missing, has no digits or is out of range counts as 0, so no
// text is refused. "1:30" gives (3600 + 1800) / 86400 = 0.0625. Frames loaded from an ini go
// through the strict StoredDmxTime instead.
double StrToDmxTime(const std::string& text) {
  const std::string head = text.substr(0, 31);
  long hours = DmxLeadingNumber(head.c_str()), minutes = 0, seconds = 0;
  const size_t first = head.find(':');
  if (first != std::string::npos) {
    minutes = DmxLeadingNumber(head.c_str() + first + 1);
    const size_t second = head.find(':', first + 1);
    if (second != std::string::npos) seconds = DmxLeadingNumber(head.c_str() + second + 1);
  }
  if (hours < 0 || hours > 23) hours = 0;
  if (minutes < 0 || minutes > 59) minutes = 0;
  if (seconds < 0 || seconds > 59) seconds = 0;
  return (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

std::optional<double> StoredDmxTime(std::string_view text) {
  static constexpr int64_t kLargest[] = {23, 59, 59};
  int64_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int n = 0;; ++n) {
    // Refuses a fourth part before kLargest[3] could be read. Trailing parts that are absent keep
    // their 0, so "12" gives 43200 / 86400 = 0.5.
    if (n == 3) return std::nullopt;
    const size_t colon = text.find(':', at);
    const std::optional<int64_t> part = foundation::ReadFieldInteger(
        text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at), 0, kLargest[n]);
    if (!part) return std::nullopt;
    parts[n] = *part;
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  return (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
}

std::string DmxTimeText(double time) {
  double day = time - std::floor(time);
  // Rounding to the nearest second absorbs the error of the division by 86400, so a stored time
  // reads back as the same second. A day fraction of 0.999999 rounds to 86400, and the remainder
  // turns that into 00:00:00 rather than 24:00:00.
  long total = std::lround(day * 86400.0) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

void DMX512FRAME::SetName(int channel, const std::string& text) {
  if (!DmxChannelOk(channel)) return;
  // The cut comes after the conversion: code page 1251 has one byte per character, so the limit
  // counts characters and cannot split a UTF-8 sequence. Clearing the whole field then removes the
  // tail of a longer old name and keeps the last byte as the terminator.
  const std::string bytes = cp::Utf8ToCp1251(text).substr(0, kDmxNameLength);
  auto& name = Name[static_cast<size_t>(channel)];
  name.fill(0);
  std::memcpy(name.data(), bytes.data(), bytes.size());
}

std::string DMX512FRAME::GetName(int channel) const {
  if (!DmxChannelOk(channel)) return std::string();
  const auto& name = Name[static_cast<size_t>(channel)];
  return cp::Cp1251ToUtf8(std::string_view(name.data(), strnlen(name.data(), kDmxNameLength)));
}

void DMX512FRAME::SetValue(int channel, uint8_t value) {
  if (DmxChannelOk(channel)) Value[static_cast<size_t>(channel)] = value;
}

std::string DMX512FRAME::GetActionName() const {
  static const char* const kNames[] = {"SET", "TIME", "PAUSE", "FADER", "GOTO"};
  return Action < 5 ? kNames[Action] : "-";
}

std::string DMX512FRAME::GetPauseText() const {
  // A pause read from a file may be any number: beyond the whole
  // milliseconds a 64-bit count holds it is shown without decimals.
  const double ms = Pause * 1000.0;
  const long long m = std::isfinite(ms) && std::fabs(ms) < 9.0e18 ? static_cast<long long>(ms) : 0;
  // Picks the fewest decimals that still show the milliseconds: 1.25 s is 1250, divisible by 10
  // but not by 100, so "0.00"; 1.5 s takes "0.0" and 2 s takes "0".
  const char* pattern = m % 10 != 0 ? "0.000" : m % 100 != 0 ? "0.00" : m % 1000 != 0 ? "0.0" : "0";
  std::string text = foundation::FormatFloatPattern(pattern, Pause);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::string DMX512FRAME::GetParamText() const {
  switch (Action) {
    case kDmxTime: return DmxTimeText(Time);
    // Target is a 0-based frame index shown 1-based; widening before the addition keeps INT32_MAX
    // from overflowing.
    case kDmxGoto: return std::to_string(static_cast<long long>(Target) + 1);
    case kDmxSet:
    case kDmxPause:
    case kDmxFader: return GetPauseText() + " с";
    default: return std::string();
  }
}

int DMX512FRAME::LampRed(int channel) const {
  if (!DmxChannelOk(channel)) return -1;
  const int mark = Lamp[static_cast<size_t>(channel)];
  if (mark < 1 || mark > 3) return -1;
  // Steps back from the channel's own mark: channel 5 marked blue (3) gives red 3. The marks of
  // the two neighbours are not compared. A lamp that would stick out at either end is rejected,
  // such as blue on channel 1 (red -1) or red on channel 511.
  const int red = channel - (mark - 1);
  return red >= 0 && red + 2 < kDmxChannels ? red : -1;
}

uint32_t DMX512FRAME::GetColor(int channel) const {
  if (Action == kDmxGoto) return 0xFFFFFF;
  const int red = LampRed(channel);
  if (red < 0) return 0xFFFFFF;
  const size_t r = static_cast<size_t>(red);
  // LampRed has already ensured that red + 2 is a valid channel. Values 255, 128, 0 give 0x0080FF.
  return Value[r] | (static_cast<uint32_t>(Value[r + 1]) << 8) | (static_cast<uint32_t>(Value[r + 2]) << 16);
}

// Zero values, zero marks and empty names are left out, because LoadFromIni reads a missing key as
// that default. Only the parameter that the action uses is written, so the others do not survive a
// save and load.
void DMX512FRAME::SaveToIni(TFastIniFile& ini, const std::string& section) const {
  const int len = std::min<int>(Len, kDmxChannels);
  ini.WriteInteger(section, "Len", Len);
  for (int n = 1; n <= len; ++n)
    if (Value[static_cast<size_t>(n - 1)]) ini.WriteInteger(section, "C" + std::to_string(n), Value[static_cast<size_t>(n - 1)]);
  for (int n = 1; n <= len; ++n)
    if (Lamp[static_cast<size_t>(n - 1)]) ini.WriteInteger(section, "T" + std::to_string(n), Lamp[static_cast<size_t>(n - 1)]);
  for (int n = 1; n <= len; ++n) {
    const std::string name = GetName(n - 1);
    if (!name.empty()) ini.WriteString(section, "N" + std::to_string(n), name);
  }
  ini.WriteInteger(section, "A", Action);
  if (Action == kDmxTime) ini.WriteString(section, "T", DmxTimeText(Time));
  if (Action == kDmxSet || Action == kDmxPause || Action == kDmxFader) ini.WriteFloat(section, "P", Pause);
  if (Action == kDmxGoto) ini.WriteInteger(section, "G", Target);
}

bool DMX512FRAME::LoadFromIni(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* given) {
  *this = DMX512FRAME();
  Len = kDmxChannels;
  if (!ini.SectionExists(section)) return false;
  // Without a caller's check, refusals go into a local one, so damaged numbers still make the load
  // fail.
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // A missing key reads as its default; a present one must hold its number.
  auto number = [&](const std::string& key, int64_t fallback, int64_t min, int64_t max) {
    if (!ini.ValueExists(section, key)) return fallback;
    return check.IniInteger(section, key, ini.ReadString(section, key, ""), min, max).value_or(fallback);
  };
  if (!ini.ValueExists(section, "Len")) {
    Len = 0;
    return false;
  }
  // "Len=0" is what a frame loaded without its count is written back as:
  // an empty frame, not a damaged file.
  Len = static_cast<uint16_t>(number("Len", 0, 0, kDmxChannels));
  // Also reached when "Len" itself was refused, since the fallback is 0; the check then tells
  // damage from an empty frame.
  if (Len == 0) return false;
  for (int n = 1; n <= Len; ++n)
    Value[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(number("C" + std::to_string(n), 0, 0, 255));
  for (int n = 1; n <= Len; ++n)
    Lamp[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(number("T" + std::to_string(n), 0, 0, 3));
  for (int n = 1; n <= Len; ++n) {
    const std::string key = "N" + std::to_string(n);
    if (ini.ValueExists(section, key)) SetName(n - 1, ini.ReadString(section, key, ""));
  }
  // The action must be read before the parameters: it decides which of T, G and P is looked at and
  // which upper limit applies to P.
  Action = static_cast<uint8_t>(number("A", kDmxSet, kDmxSet, kDmxGoto));
  if (Action == kDmxTime && ini.ValueExists(section, "T")) {
    const std::optional<double> time = StoredDmxTime(ini.ReadString(section, "T", ""));
    if (time) {
      Time = *time;
    } else {
      check.RefuseIni(section, "T");
    }
  }
  if (Action == kDmxGoto) Target = static_cast<int32_t>(number("G", 0, 0, INT32_MAX));
  if (Action == kDmxSet || Action == kDmxPause || Action == kDmxFader) {
    // A pause written by hand with a decimal comma ("1,5") is the number
    // the operator meant, not its whole part; a FADER's fade goes to the
    // controller in 16 bits of milliseconds.
    const double longest = Action == kDmxFader ? kDmxLongestFade : kDmxLongestPause;
    if (ini.ValueExists(section, "P"))
      Pause = check.IniDecimal(section, "P", ini.ReadString(section, "P", ""), 0, longest).value_or(0);
  }
  // After a refusal the reading went on with fallback values, so the frame is a mixture by now and
  // is cleared as a whole; only the channel count is kept. A check that already held a refusal on
  // entry has the same effect.
  if (!check.ok()) {
    const uint16_t len = Len;
    *this = DMX512FRAME();
    Len = len;
    return false;
  }
  return true;
}

DMX512FRAME* DMX512FRAME_LIST::Get(int index) {
  return index >= 0 && index < Count() ? frames_[static_cast<size_t>(index)].get() : nullptr;
}

const DMX512FRAME* DMX512FRAME_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? frames_[static_cast<size_t>(index)].get() : nullptr;
}

// The new frame takes the common channel count, but its names and lamp marks are blank until
// SyncChannels or the setters fill them. Frames are held by pointer, so the returned address stays
// valid while the list grows, until that frame is deleted or the list cleared.
DMX512FRAME* DMX512FRAME_LIST::Add() {
  frames_.push_back(std::make_unique<DMX512FRAME>());
  frames_.back()->Len = len_;
  return frames_.back().get();
}

DMX512FRAME* DMX512FRAME_LIST::InsertAfter(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  auto frame = std::make_unique<DMX512FRAME>();
  frame->Len = len_;
  // Taken before the move, which leaves `frame` null.
  DMX512FRAME* made = frame.get();
  frames_.insert(frames_.begin() + index + 1, std::move(frame));
  return made;
}

void DMX512FRAME_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) frames_.erase(frames_.begin() + index);
}

void DMX512FRAME_LIST::Clear() {
  frames_.clear();
  len_ = kDmxChannels;
}

void DMX512FRAME_LIST::SetLen(uint16_t count) {
  // A count of 0 is ignored, so the list keeps its previous count.
  if (count == 0) return;
  len_ = count;
  for (auto& f : frames_) f->Len = count;
}

void DMX512FRAME_LIST::SetLamp(int channel, uint8_t mark) {
  if (!DmxChannelOk(channel)) return;
  // Written to every frame because GetLamp reads frame 0 alone; with no frames the mark is stored
  // nowhere.
  for (auto& f : frames_) f->Lamp[static_cast<size_t>(channel)] = mark;
}

void DMX512FRAME_LIST::SetName(int channel, const std::string& text) {
  if (!DmxChannelOk(channel)) return;
  for (auto& f : frames_) f->SetName(channel, text);
}

uint8_t DMX512FRAME_LIST::GetLamp(int channel) const {
  if (frames_.empty() || !DmxChannelOk(channel)) return 0;
  return frames_[0]->Lamp[static_cast<size_t>(channel)];
}

std::string DMX512FRAME_LIST::GetName(int channel) const {
  if (frames_.empty()) return std::string();
  return frames_[0]->GetName(channel);
}

void DMX512FRAME_LIST::SyncChannels() {
  // Frame 0 is the source, so the loop starts at 1; an empty list never gets as far as frames_[0].
  for (size_t i = 1; i < frames_.size(); ++i) {
    frames_[i]->CopyNames(*frames_[0]);
    frames_[i]->CopyLamps(*frames_[0]);
    frames_[i]->Len = frames_[0]->Len;
  }
}

void DMX512FRAME_LIST::SaveToIni(TFastIniFile& ini) const {
  ini.WriteInteger("Setup", "Count", Count());
  for (int i = 0; i < Count(); ++i) frames_[static_cast<size_t>(i)]->SaveToIni(ini, "Frame" + std::to_string(i));
}

bool DMX512FRAME_LIST::LoadFromIni(const TFastIniFile& ini, foundation::SavedFileCheck& check) {
  Clear();
  int64_t count = 0;
  if (ini.ValueExists("Setup", "Count"))
    count = check.IniInteger("Setup", "Count", ini.ReadString("Setup", "Count", ""), 0, INT32_MAX).value_or(0);
  // Count is only an upper limit: Count=5 with sections Frame0 to Frame2 gives three frames, and a
  // huge count allocates nothing in advance. The loop also ends at the first refusal.
  for (int64_t i = 0; i < count && check.ok(); ++i) {
    const std::string section = "Frame" + std::to_string(i);
    if (!ini.SectionExists(section)) break;
    Add()->LoadFromIni(ini, section, &check);
  }
  if (!check.ok()) {
    Clear();
    return false;
  }
  // Gives every frame, and the list itself, the channel count of frame 0, even where the sections
  // stored different ones.
  if (!frames_.empty()) SetLen(frames_[0]->Len);
  return true;
}

bool SaveFrameFile(const std::string& path, const DMX512FRAME& frame) {
  // A new file that did not load the old one, replacing it whole.
  TFastIniFile ini(path, true);
  frame.SaveToIni(ini, "Frame");
  return ini.Save();
}

bool LoadFrameFile(const std::string& path, DMX512FRAME* frame, std::string* error) {
  // Reading makes no file where there is none.
  if (!sys::FileExists(path)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // Loaded into a local frame, because LoadFromIni clears its target first; the caller's frame is
  // replaced only after success.
  DMX512FRAME read;
  const bool loaded = read.LoadFromIni(ini, "Frame", &check);
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  // No "Frame" section or no channels: a failure without a refusal, so `error` is not filled from
  // the check.
  if (!loaded) return false;
  *frame = read;
  return true;
}

bool LoadRawFrameFile(const std::string& path, DMX512FRAME* frame) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes) || bytes.empty()) return false;
  const size_t n = std::min<size_t>(bytes.size(), kDmxChannels);
  // Channels past the end of a short file become 0: 300 bytes set 300 channels and Len 300. Names,
  // marks and the step fields of the frame stay as they were.
  frame->Value.fill(0);
  std::memcpy(frame->Value.data(), bytes.data(), n);
  frame->Len = static_cast<uint16_t>(n);
  return true;
}

bool SaveRawFrameFile(const std::string& path, const DMX512FRAME& frame) {
  // Writes exactly Len bytes, from which LoadRawFrameFile gets the count back.
  const size_t n = std::min<size_t>(frame.Len, kDmxChannels);
  return sys::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(frame.Value.data()), n));
}

}  // namespace lighting
