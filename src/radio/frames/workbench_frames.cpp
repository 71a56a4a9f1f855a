/*
 * Keeps the list of recently used retransmitters and turns typed numbers and block states into
 * values and texts for the tiles. Load fills the list from the settings file, and Save moves a
 * choice to the head and writes the list back through Write. Enabled entries stand without gaps
 * from index 0, which Count, Find and Write rely on. The free functions hold no state.
 */
#include "radio/frames/workbench_frames.h"

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "radio/frames/block_id_field.h"

namespace radio_frames {

namespace {

constexpr const char* kRecentSection = "Retrans";

// The zone is left out, so the same retransmitter with another zone counts as the same entry.
bool FramesSameId(const BLOCK_ID& a, const BLOCK_ID& b) { return a.Number == b.Number && a.Year == b.Year; }

}  // namespace

void RecentRetrans::Load(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  entries_ = {};
  size_t kept = 0;
  for (int n = 1; n <= kSize; ++n) {
    const std::string key = foundation::CFormat("Id%d", n);
    // A missing or empty identifier ends the list, while an unreadable entry is skipped further
    // down and reading goes on.
    if (!ini.ValueExists(kRecentSection, key)) break;
    const std::string text = ini.ReadString(kRecentSection, key, "");
    if (text.empty()) break;
    const std::optional<BLOCK_ID> id = ReadBlockIdField(text);
    if (!id && check) check->RefuseIni(kRecentSection, key);
    const foundation::StoredChoice zone = foundation::ReadStoredChoice(
        ini, kRecentSection, foundation::CFormat("Zona%d", n), 1, std::nullopt, 0, 255, check);
    // A packet sent through a retransmitter nobody chose would go astray.
    if (!id || !zone.value) continue;
    // kept moves on for accepted entries alone: with Id2 unreadable, Id1 and Id3 land at indexes 0
    // and 1.
    radio::RETRANS_ADDR& e = entries_[kept++];
    e.Id = *id;
    e.Version = 0;
    e.Zone = static_cast<uint8_t>(*zone.value);
    e.Enabled = 1;
  }
}

int RecentRetrans::Count() const {
  int n = 0;
  while (n < kSize && entries_[static_cast<size_t>(n)].Enabled) ++n;
  return n;
}

// Compares with the text BlockIdToText makes, so the same number typed in another form gives -1.
int RecentRetrans::Find(const std::string& id_text) const {
  for (int i = 0; i < Count(); ++i)
    if (radio::BlockIdToText(entries_[static_cast<size_t>(i)].Id) == id_text) return i;
  return -1;
}

// A choice that is not enabled is ignored, so a clear box or unreadable text cannot push out an
// entry.
void RecentRetrans::Save(const radio::RETRANS_ADDR& choice, TFastIniFile& ini) {
  if (!choice.Enabled) return;
  radio::RETRANS_ADDR c = choice;
  c.Version = 0;
  // Already at the head: no entry moves, and the file is touched only if the zone differs.
  if (entries_[0].Enabled && FramesSameId(entries_[0].Id, c.Id)) {
    if (entries_[0].Zone != c.Zone) {
      entries_[0].Zone = c.Zone;
      ini.WriteInteger(kRecentSection, "Zona1", c.Zone);
    }
    return;
  }
  // p is the slot to overwrite: the old place of the same identifier, or the last slot, whose
  // entry drops out of a full list.
  int p = kSize - 1;
  for (int i = 1; i < kSize; ++i)
    if (entries_[static_cast<size_t>(i)].Enabled && FramesSameId(entries_[static_cast<size_t>(i)].Id, c.Id)) {
      p = i;
      break;
    }
  // Runs downwards so that no entry is overwritten before it is copied. With A, B, C and choice C,
  // p is 2 and the result is C, A, B.
  for (int i = p; i > 0; --i) entries_[static_cast<size_t>(i)] = entries_[static_cast<size_t>(i - 1)];
  entries_[0] = c;
  Write(ini);
}

void RecentRetrans::Write(TFastIniFile& ini) const {
  for (int n = 1; n <= kSize && entries_[static_cast<size_t>(n - 1)].Enabled; ++n) {
    const radio::RETRANS_ADDR& e = entries_[static_cast<size_t>(n - 1)];
    ini.WriteString(kRecentSection, foundation::CFormat("Id%d", n), radio::BlockIdToText(e.Id));
    ini.WriteInteger(kRecentSection, foundation::CFormat("Zona%d", n), e.Zone);
  }
}

std::optional<uint32_t> TaskTimeoutFromText(const std::string& text) {
  const auto value = foundation::ReadFieldInteger(text, kTaskTimeoutMinMs, kTaskTimeoutMaxMs);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::string TaskRetransCaption(const radio::RETRANS_ADDR& route) {
  if (!route.Enabled) return "Ретранслятор";
  return "Ретранслятор: " + radio::BlockIdToText(route.Id) + foundation::CFormat(" зона %u", route.Zone);
}

// 0 means active, 255 inactive with no time given, and other values the minutes shown. The colours
// have red in the lowest byte, as TileColorSheet expects, so 0xCCCCFF is a light red.
MasterLook MasterActiveLook(uint8_t state) {
  if (state == 0) return {"Активен", 0x00FF00};
  if (state == 255) return {"Неактивен", 0xC0C0C0};
  return {foundation::CFormat("Неактивен %u мин", state), 0xCCCCFF};
}

// The upper limit must stay within 255, or the cast would cut the value.
std::optional<uint8_t> DeactivateMinutes(const std::string& text) {
  const auto value = foundation::ReadFieldInteger(text, kDeactivateMinMinutes, kDeactivateMaxMinutes);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// The lowest byte of ip comes first: 0x04030201 gives 1, 2, 3, 4. The label shows the identifier
// once it is known, and the address stays in the hint.
MasterInfo MasterInfoTexts(uint32_t ip, const std::string& id, const std::string& firmware, int counters,
                           const std::string& time_text) {
  MasterInfo info;
  const std::string address =
      foundation::CFormat("%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
  info.hint = "Ip: " + address;
  info.label = address;
  if (!id.empty()) {
    info.hint += "\nИдентификатор: " + id;
    info.label = id;
  }
  if (!firmware.empty()) info.hint += "\nПО: " + firmware;
  if (counters != 0) info.hint += foundation::CFormat("\nСчетчиков: %d", counters);
  info.hint += "\nСообщение в  " + time_text;
  return info;
}

}  // namespace radio_frames
