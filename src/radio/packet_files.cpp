/*
 * Converts between files of 240-byte packet records and StoredPacket values, and words a few
 * workbench texts. Loading checks the header and then hands the rest to ParseSavedPackets; saving
 * filters the raw records of the store and copies them unchanged behind a new header. The
 * remaining functions are independent helpers for statistics, state bits and check symbols.
 */
#include "radio/packet_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace radio {

namespace {
// Within a record the packet area starts at 0, the info block at 128 and the time fills the last 8
// bytes, 232 to 239.
constexpr size_t kPacketFileRecordSize = 240;
}  // namespace

// The four zero bytes stand where SaveStoreAsPacketFile puts its filter, so this header means "no
// filter".
std::string PacketFileHeader() { return std::string(kPacketFileMagic) + std::string(4, '\0'); }

std::string PacketFileErrorText(PacketFileError error) {
  switch (error) {
    case PacketFileError::kShort:
      return "Не удается читать файл...";
    case PacketFileError::kWrongType:
      return "Выбран неправильный тип файла...";
    case PacketFileError::kNone:
      break;
  }
  return {};
}

std::vector<StoredPacket> ParseSavedPackets(std::string_view bytes) {
  std::vector<StoredPacket> packets;
  packets.reserve(bytes.size() / kPacketFileRecordSize);
  // With 500 bytes, records are taken at 0 and 240; the last 20 bytes do not make a record.
  for (size_t at = 0; at + kPacketFileRecordSize <= bytes.size(); at += kPacketFileRecordSize) {
    StoredPacket p;
    std::memcpy(p.packet.Packet, bytes.data() + at, BUFFER_PACKET::kAreaSize);
    // Copied as raw memory, so the in-memory layout of TTDVE is part of the file format.
    std::memcpy(&p.packet.Info, bytes.data() + at + 128, sizeof(TTDVE));
    // The names are kept terminated whatever the file held.
    p.packet.Info.ServerName[sizeof p.packet.Info.ServerName - 1] = 0;
    p.packet.Info.TdveName[sizeof p.packet.Info.TdveName - 1] = 0;
    uint64_t bits = 0;
    // Assembles the time low byte first, then copies the bit pattern into the double, so the bytes
    // need no alignment.
    for (size_t i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + 232 + i])) << (8 * i);
    std::memcpy(&p.time, &bits, sizeof p.time);
    packets.push_back(p);
  }
  return packets;
}

// Under 12 bytes is kShort, a different magic is kWrongType, and the right magic with only 12 to
// 15 bytes is kShort again. The filter in the header is skipped unread. A bare header is valid and
// gives no packets.
PacketFileError ParsePacketFile(std::string_view bytes, std::vector<StoredPacket>& packets) {
  packets.clear();
  if (bytes.size() < kPacketFileMagic.size()) return PacketFileError::kShort;
  if (bytes.substr(0, kPacketFileMagic.size()) != kPacketFileMagic) return PacketFileError::kWrongType;
  if (bytes.size() < kPacketFileHeaderSize) return PacketFileError::kShort;
  packets = ParseSavedPackets(bytes.substr(kPacketFileHeaderSize));
  return PacketFileError::kNone;
}

PacketFileSave SaveStoreAsPacketFile(const std::string& store_path, const std::string& rpk_path, uint32_t filter,
                                     int* records) {
  // Set first so that each failing return reports 0 records.
  if (records) *records = 0;
  std::string store;
  if (!sys::FileExists(store_path) || !sys::ReadWholeFile(store_path, sys::kArchiveFileLimit, store))
    return PacketFileSave::kNoStore;
  std::string out(kPacketFileMagic);
  // Low byte first: filter 0x181234 is written as 34 12 18 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((filter >> (8 * i)) & 0xFF));
  int count = 0;
  for (size_t at = 0; at + kPacketFileRecordSize <= store.size(); at += kPacketFileRecordSize) {
    const std::string_view record(store.data() + at, kPacketFileRecordSize);
    // Same byte order as the filter: bytes 34 12 18 give 0x181234. The value has 24 bits, so a
    // filter with its top byte set matches no record.
    const uint32_t own = static_cast<uint8_t>(record[2]) | static_cast<uint32_t>(static_cast<uint8_t>(record[3])) << 8 |
                         static_cast<uint32_t>(static_cast<uint8_t>(record[4])) << 16;
    if (filter != 0 && own != filter) continue;
    out.append(record);
    ++count;
  }
  if (count == 0) return PacketFileSave::kNothingToSave;
  if (!sys::WriteFileAtomically(rpk_path, out)) return PacketFileSave::kCreateFailed;
  if (records) *records = count;
  return PacketFileSave::kSaved;
}

bool IsRpkFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // The cast to unsigned char is required: tolower is undefined for negative values, which
  // non-ASCII path bytes can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".rpk";
}

std::string RadioStatisticsText(uint16_t good, uint16_t bad_crc, uint16_t lost) {
  // Summed in 32 bits because three 16-bit counters can exceed 65535. Lost packets had a correct
  // CRC, so they count as received below.
  const uint32_t total = static_cast<uint32_t>(good) + bad_crc + lost;
  std::string text = "Всего пакетов: " + std::to_string(total) +
                     "\nПринято пакетов с правильной CRC: " + std::to_string(good + lost) +
                     "\nПринято пакетов с неправильной CRC: " + std::to_string(bad_crc) +
                     "\nУтеряно (принято, но не было места в буфере): " + std::to_string(lost);
  // Guards the division. With good 90, bad 5 and lost 5 the quality is 95 * 100 / 100, shown as
  // 95.000 %.
  if (total != 0) {
    // "###.000": no digit before the point below 1; the user's separator.
    std::string shown = foundation::FormatFixedPoint((good + lost) * 100.0 / total, 3) + " %";
    // Must come before the separator is replaced, since it looks for a '.': 0.100 becomes .100.
    if (shown.rfind("0.", 0) == 0) shown.erase(0, 1);
    shown[shown.find('.')] = foundation::SystemDecimalSeparator();
    text += "\nКачество связи по радио: " + shown;
  }
  return text;
}

// State 0x05 lights indicators 0 and 2, which selects the "open" wording for both tamper labels.
TdveStateView TdveStateIndicators(uint8_t state) {
  TdveStateView v;
  for (int i = 0; i < 8; ++i) v.lit[i] = (state >> i) & 1;
  v.tamper_cover = v.lit[0] ? "Крышка блока открыта" : "Крышка блока закрыта";
  v.tamper_external = v.lit[2] ? "Внешний тампер разомкнут" : "Внешний тампер замкнут";
  return v;
}

// Passes the full size as the count, so the last byte is covered too, whereas SignPacket leaves
// out the CRC byte. Coverage starts at byte 2, hence the minimum of 3 bytes.
std::string CheckSymbolsText(std::span<const uint8_t> bytes, std::string_view password) {
  if (bytes.size() < 3) return {};
  char text[96];
  std::snprintf(text, sizeof text, "Проверочные символы (пакет-%zu байтов): %02X %02X", bytes.size(),
                PacketCheckByte(0, bytes, bytes.size(), password), PacketCheckByte(1, bytes, bytes.size(), password));
  return text;
}

}  // namespace radio
