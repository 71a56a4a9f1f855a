#include "radio/frames/rtr_meters.h"

#include "foundation/fast_ini_file.h"
#include "radio/packet_format.h"

namespace radio_frames {

std::optional<MercRadioRecord> LoadMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id) {
  const TFastIniFile ini(data_folder + kMercRadioFile);
  const std::string key = radio::BlockIdToText(id);
  if (!ini.ValueExists(kMercRadioSection, key)) return std::nullopt;
  const std::string text = ini.ReadString(kMercRadioSection, key, "");
  if (text.size() != 2 * kMercRadioRecordSize) return std::nullopt;
  MercRadioRecord record;
  if (HexPairsStringToBytes(text, record.bytes, sizeof record.bytes) != kMercRadioRecordSize) return std::nullopt;
  return record;
}

bool SaveMercuryRadioSettings(const std::string& data_folder, const BLOCK_ID& id, const MercRadioRecord& record) {
  TFastIniFile ini(data_folder + kMercRadioFile);
  ini.WriteString(kMercRadioSection, radio::BlockIdToText(id), BytesToHexText(record.bytes, kMercRadioRecordSize));
  return ini.Save();
}

}  // namespace radio_frames
