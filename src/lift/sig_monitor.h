#pragma once
// The signal monitor without a window: ten strips of 640 samples of a lift
// block's signals, one column per successful poll, as a ring; the two
// signal groups (the lift's signals through the communication controller
// and the lift controller, or the communication controller's buttons and
// guard loops) with their strip names and terminals; the signal file
// (*.sig: the group word and the ten strips, 6404 bytes).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "lift/zfr_link.h"

namespace lift {

inline constexpr int kSigStripCount = 10;
inline constexpr int kSigColumns = 640;
inline constexpr size_t kSigFileSize = 4 + kSigStripCount * kSigColumns;  // 6404

enum class SigGroup : int32_t { kLift = 0, kButtons = 1 };

struct SigStrip {
  std::array<uint8_t, kSigColumns> samples{};
  int cursor = -1;
  std::string name, hint;
};

class SigMonitor {
 public:
  SigMonitor(uint8_t address, uint8_t lift_type);

  ZfrLink link;
  uint8_t lift_type = 0;
  int column = 0;
  bool recording = false;
  SigGroup group = SigGroup::kLift;
  std::array<SigStrip, kSigStripCount> strips;
  std::string status;  // status panel 4

  // Chooses a group: strip names and hints; the window caption.
  void SetGroup(SigGroup g);
  std::string Caption() const;

  // One poll while recording; true when the column moved on.
  bool Tick();
  void Start() { recording = true; }
  // Zero at the current column, cursors hidden.
  void Stop();
  void Clear();

  // The file's bytes; reading fills the strips as far as the bytes reach
  // and chooses the stored group (false when not even the group word is
  // there).
  std::string FileBytes() const;
  bool ReadFile(std::span<const uint8_t> bytes);

 private:
  void Store(int strip, bool value);
  void Advance();
};

// "Адрес5 10_12_2026 18-20-00": the date-time text made safe for a file name.
std::string MakeFileNameSafe(std::string text);

}  // namespace lift
