/*
 * Turns storage, parser and device results into the outcomes the workbench shows. Opening reads
 * the whole file into memory first, then picks the parser by file name and maps its error. The
 * statistics path is separate: it sends line commands through the bench and takes each reply from
 * the bench's last answer.
 */
#include "radio/bench/packet_file_io.h"

#include "platform/safe_file.h"
#include "radio/bench/tdve_workbench.h"

namespace radio {

namespace {
constexpr uint8_t kTdveCmdStatistics = 38;

// The answer is read only after a command succeeds, low byte first: 0x34, 0x12 gives 0x1234.
// Twenty failures in a row give no value, which keeps a failure distinct from a count of zero.
std::optional<uint16_t> ReadStatisticsCounter(TdveWorkbench& bench, uint8_t selector) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (bench.TdveCommand(selector, kTdveCmdStatistics))
      return static_cast<uint16_t>(bench.last_answer()[0] | bench.last_answer()[1] << 8);
  }
  return std::nullopt;
}
}  // namespace

PacketSaveResult SavePacketFile(const std::string& packets_dat, const std::string& rpk_path, int* records) {
  switch (SaveStoreAsPacketFile(packets_dat, rpk_path, 0, records)) {
    case PacketFileSave::kSaved: return PacketSaveResult::kSaved;
    case PacketFileSave::kNoStore: return PacketSaveResult::kNoStore;
    case PacketFileSave::kNothingToSave: return PacketSaveResult::kEmpty;
    case PacketFileSave::kCreateFailed: break;
  }
  return PacketSaveResult::kCreateFailed;
}

PacketOpenResult OpenPacketFile(const std::string& path, OpenedPacketFile& file) {
  // Cleared first, so a file that cannot be opened leaves no packets of an earlier one.
  file = OpenedPacketFile{};
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return PacketOpenResult::kOpenFailed;
  file.rpk = IsRpkFileName(path);
  if (!file.rpk) {
    file.packets = ParseSavedPackets(bytes);
    return PacketOpenResult::kOpened;
  }
  switch (ParsePacketFile(bytes, file.packets)) {
    case PacketFileError::kShort:
      return PacketOpenResult::kReadFailed;
    case PacketFileError::kWrongType:
      return PacketOpenResult::kWrongType;
    case PacketFileError::kNone:
      break;
  }
  return PacketOpenResult::kOpened;
}

std::string PacketOpenErrorText(PacketOpenResult result) {
  switch (result) {
    case PacketOpenResult::kOpenFailed:
      return "Не удается открыть файл...";
    case PacketOpenResult::kReadFailed:
      return PacketFileErrorText(PacketFileError::kShort);
    case PacketOpenResult::kWrongType:
      return PacketFileErrorText(PacketFileError::kWrongType);
    case PacketOpenResult::kOpened:
      break;
  }
  return {};
}

// The first counter that cannot be read ends the sequence, so a partial set is never returned.
std::optional<RadioStatistics> ReadRadioStatistics(TdveWorkbench& bench) {
  RadioStatistics s;
  const auto good = ReadStatisticsCounter(bench, 91);
  if (!good) return std::nullopt;
  const auto bad = ReadStatisticsCounter(bench, 90);
  if (!bad) return std::nullopt;
  const auto lost = ReadStatisticsCounter(bench, 92);
  if (!lost) return std::nullopt;
  s.good = *good;
  s.bad_crc = *bad;
  s.lost = *lost;
  return s;
}

}  // namespace radio
