#pragma once
// The rules of the workbench's small tiles: the ten retransmitters used
// last (section "Retrans" of the per-window settings file), the task
// tile's time-out and retransmitter caption, the master tile's activity
// looks, information hint and the minutes of a timed deactivation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "radio/packet_format.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio_frames {

// The retransmitters used last, most recent first; entries after the last
// remembered one are all zero.
class RecentRetrans {
 public:
  static constexpr int kSize = 10;

  // Id1..Id10 with Zona1..Zona10 (zone 1 when absent), up to the first
  // missing or empty "Id" key. An entry whose identifier is no whole
  // "year-number" (year 0..255, number 0..65535) or whose zone is no whole
  // number from 0 to 255 is left out, never offered as "0-0", as its
  // leading digits or with a zone cut to a byte; each is refused in `check`
  // (when given) naming its line.
  void Load(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
  // Puts `choice` at the head: the head itself with a new zone writes only
  // "Zona1"; a remembered one moves to the head; a new one drops the tenth.
  // A choice that is not enabled stores nothing.
  void Save(const radio::RETRANS_ADDR& choice, TFastIniFile& ini);
  int Count() const;
  const radio::RETRANS_ADDR& Get(int index) const { return entries_[static_cast<size_t>(index)]; }
  // The index of a remembered identifier text ("year-number"), -1 none.
  int Find(const std::string& id_text) const;

 private:
  void Write(TFastIniFile& ini) const;
  std::array<radio::RETRANS_ADDR, kSize> entries_{};
};

// The task's answer time-out typed in milliseconds: a whole number in
// kTaskTimeoutMinMs..kTaskTimeoutMaxMs; anything else (a slip, a number
// outside the range) is refused (nullopt), never cut or replaced.
inline constexpr int kTaskTimeoutMinMs = 500;
inline constexpr int kTaskTimeoutMaxMs = 60000;
std::optional<uint32_t> TaskTimeoutFromText(const std::string& text);
// "Ретранслятор: <id> зона <zone>" for an enabled route, else "Ретранслятор".
std::string TaskRetransCaption(const radio::RETRANS_ADDR& route);

// The master tile's label and fill (0x00BBGGRR) for its activity state.
struct MasterLook {
  std::string text;
  uint32_t color = 0;
};
MasterLook MasterActiveLook(uint8_t state);
// The minutes of "Деактивировать на время...": a whole number in 3..254,
// anything else refused (nullopt).
inline constexpr int kDeactivateMinMinutes = 3;
inline constexpr int kDeactivateMaxMinutes = 254;
std::optional<uint8_t> DeactivateMinutes(const std::string& text);
// The tile's label (the identifier once known, else the address) and
// hint; `time_text` is the time of the refresh in the system's format.
struct MasterInfo {
  std::string label;
  std::string hint;
};
MasterInfo MasterInfoTexts(uint32_t ip, const std::string& id, const std::string& firmware, int counters,
                           const std::string& time_text);

}  // namespace radio_frames
