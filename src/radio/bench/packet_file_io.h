#pragma once
// The workbench's packet files on disk: the packets received since it was
// opened saved as a .rpk file, a .rpk or raw .dat file read back, and the
// reception statistics read from the TDV-E.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "radio/packet_files.h"

namespace radio {

class TdveWorkbench;

enum class PacketSaveResult { kSaved, kNoStore, kEmpty, kCreateFailed };
// Copies the whole records of `packets_dat` into `rpk_path` behind the
// header, through the safe write; with no record the file is not made.
PacketSaveResult SavePacketFile(const std::string& packets_dat, const std::string& rpk_path, int* records = nullptr);

enum class PacketOpenResult { kOpened, kOpenFailed, kReadFailed, kWrongType };
struct OpenedPacketFile {
  bool rpk = false;
  std::vector<StoredPacket> packets;
};
PacketOpenResult OpenPacketFile(const std::string& path, OpenedPacketFile& file);
// "Не удается открыть файл...", "Не удается читать файл...", "Выбран
// неправильный тип файла..."; empty for kOpened.
std::string PacketOpenErrorText(PacketOpenResult result);

// The three counters (selectors 91, 90, 92 of line command 38, each tried
// up to 20 times); nothing when one cannot be read.
struct RadioStatistics {
  uint16_t good = 0, bad_crc = 0, lost = 0;
};
std::optional<RadioStatistics> ReadRadioStatistics(TdveWorkbench& bench);

}  // namespace radio
