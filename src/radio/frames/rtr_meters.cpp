#include "radio/frames/rtr_meters.h"

#include <filesystem>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace radio_frames {

std::optional<MercRadioRecord> LoadMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id,
                                                        std::string* refusal) {
  if (refusal) refusal->clear();
  const std::string path = data_folder + kMercRadioFile;
  // No file keeps no record; one that is there and cannot be read is
  // refused, never taken as "no meters".
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return std::nullopt;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, refusal)) return std::nullopt;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  const std::string key = radio::BlockIdToText(id);
  if (!ini.ValueExists(kMercRadioSection, key)) return std::nullopt;
  const std::string text = ini.ReadString(kMercRadioSection, key, "");
  MercRadioRecord record;
  if (text.size() == 2 * kMercRadioRecordSize &&
      HexPairsStringToBytes(text, record.bytes, sizeof record.bytes) == kMercRadioRecordSize)
    return record;
  // A damaged record is no record of "no meters" (all bytes 0xFF) that
  // would be written into the retransmitter.
  foundation::SavedFileCheck check(path, bytes);
  check.RefuseIni(kMercRadioSection, key);
  if (refusal) *refusal = check.error();
  return std::nullopt;
}

bool SaveMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id, const MercRadioRecord& record) {
  TFastIniFile ini(data_folder + kMercRadioFile);
  ini.WriteString(kMercRadioSection, radio::BlockIdToText(id), BytesToHexText(record.bytes, kMercRadioRecordSize));
  return ini.Save();
}

}  // namespace radio_frames
