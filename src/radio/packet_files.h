#pragma once
// Packet files of the workbench: a .rpk file ("RADIOPACKETS", a 32-bit 0,
// then 240-byte records) and a raw .dat file (records only, the
// Packets.dat layout); the reception statistics text, the state bits of the
// TDV-E and the check symbols of a typed request.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radio/received_packet.h"

namespace radio {

inline constexpr std::string_view kPacketFileMagic = "RADIOPACKETS";
inline constexpr size_t kPacketFileHeaderSize = 16;

struct StoredPacket {
  BUFFER_PACKET packet;
  double time = 0;  // TDateTime of storing
};

enum class PacketFileError { kNone, kShort, kWrongType };

// The header of a .rpk file.
std::string PacketFileHeader();
// "Не удается читать файл..." / "Выбран неправильный тип файла...".
std::string PacketFileErrorText(PacketFileError error);
// Whole 240-byte records of `bytes` (a trailing partial record is ignored).
std::vector<StoredPacket> ParseSavedPackets(std::string_view bytes);
// A .rpk file's contents: its header checked first.
PacketFileError ParsePacketFile(std::string_view bytes, std::vector<StoredPacket>& packets);
// Saving the packet store (Packets.dat, 240-byte records) as a .rpk file:
// the header carries `filter`, then every whole record whose own bytes
// 2..4 equal the filter (every record when 0), written through the safe
// write. With no record nothing is written (an older file of that name
// stays as it was).
enum class PacketFileSave { kSaved, kNoStore, kNothingToSave, kCreateFailed };
PacketFileSave SaveStoreAsPacketFile(const std::string& store_path, const std::string& rpk_path, uint32_t filter,
                                     int* records = nullptr);

// The extension is ".rpk", in any letter case.
bool IsRpkFileName(const std::string& path);

// "Всего пакетов: ..." of the counters G (good), B (wrong CRC), L (lost);
// the quality line only when the total is not 0.
std::string RadioStatisticsText(uint16_t good, uint16_t bad_crc, uint16_t lost);

// The state byte of the TDV-E: one indicator per bit (0 first), the texts
// of the two tamper labels following their bits.
struct TdveStateView {
  std::array<bool, 8> lit{};
  std::string tamper_cover;
  std::string tamper_external;
};
TdveStateView TdveStateIndicators(uint8_t state);

// "Проверочные символы (пакет-<n> байтов): XX YY"; empty below 3 bytes.
std::string CheckSymbolsText(std::span<const uint8_t> bytes, std::string_view password);

}  // namespace radio
