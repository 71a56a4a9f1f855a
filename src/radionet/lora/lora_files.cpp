/*
 * Received packets are kept on disk as bare 80-byte records, and a saved packet file is a 16-byte
 * header followed by a copy of them. LoraPacketBytes and ParseLoraPacket own the record layout, so
 * the code here counts and cuts records without looking inside. SaveLrpkFile reads the running
 * file whole and passes it through LrpkFileBytes; LoadLrpkFile hands the bytes to ParseLrpkFile,
 * which checks the header and fills the list. Failures come back as enum values, and
 * LrpkLoadMessage words those of loading.
 */
#include "radionet/lora/lora_files.h"

#include <cstdio>
#include <span>

#include "platform/folders.h"
#include "platform/record_file.h"
#include "platform/safe_file.h"

namespace radionet_lora {

void RotateLoraPacketFile(const std::string& data_folder) {
  const std::string current = data_folder + kLoraPacketsFile;
  const std::string old = data_folder + kLoraPacketsOld;
  if (sys::FileExists(current)) std::rename(current.c_str(), old.c_str());
}

bool AppendLoraPacket(const std::string& path, const LORA_PACKET& packet, int* error) {
  const auto bytes = LoraPacketBytes(packet);
  return sys::AppendRecords(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            kLoraPacketSize, sys::kArchiveFileLimit, sys::kAfterWholeRecords, error);
}

std::string LrpkFileBytes(std::string_view records) {
  std::string bytes(kLrpkMagic);
  // Four zero bytes bring the 12-character magic up to kLrpkHeaderSize, the offset where
  // ParseLrpkFile expects the first record.
  bytes.append(4, '\0');
  // Drops an unfinished last record: of 250 bytes, 250 - 250 % 80 = 240 are kept, three records.
  bytes.append(records.substr(0, records.size() - records.size() % kLoraPacketSize));
  return bytes;
}

LrpkSave SaveLrpkFile(const std::string& running_file, const std::string& target, int* error) {
  if (!sys::FileExists(running_file)) return LrpkSave::kNoSource;
  std::string records;
  if (!sys::ReadWholeFile(running_file, sys::kArchiveFileLimit, records, error)) return LrpkSave::kFailed;
  if (records.size() < kLoraPacketSize) return LrpkSave::kNothing;
  return sys::WriteFileAtomically(target, LrpkFileBytes(records), error) ? LrpkSave::kSaved : LrpkSave::kFailed;
}

bool HasLrpkExtension(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".lrpk";
}

LrpkLoad ParseLrpkFile(std::string_view bytes, std::vector<LORA_PACKET>& packets) {
  if (bytes.size() < 12) return LrpkLoad::kCannotRead;
  // The magic is judged before the full header length, so 14 bytes of another kind give
  // kWrongType, while 14 bytes that start correctly give kCannotRead.
  if (bytes.substr(0, 12) != kLrpkMagic) return LrpkLoad::kWrongType;
  if (bytes.size() < kLrpkHeaderSize) return LrpkLoad::kCannotRead;
  std::vector<LORA_PACKET> read;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // A 96-byte file holds one record; one of 16 to 95 bytes holds none and still loads, as an empty
  // list.
  for (size_t at = kLrpkHeaderSize; at + kLoraPacketSize <= bytes.size(); at += kLoraPacketSize) {
    LORA_PACKET p;
    if (!ParseLoraPacket(std::span<const uint8_t>(data + at, kLoraPacketSize), p)) break;
    read.push_back(p);
  }
  // The caller's list is replaced only here, so a refused file leaves it as it was.
  packets = std::move(read);
  return LrpkLoad::kLoaded;
}

LrpkLoad LoadLrpkFile(const std::string& path, std::vector<LORA_PACKET>& packets) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return LrpkLoad::kCannotOpen;
  if (!HasLrpkExtension(path)) return LrpkLoad::kOtherExtension;
  return ParseLrpkFile(bytes, packets);
}

std::string LrpkLoadMessage(LrpkLoad result) {
  switch (result) {
    case LrpkLoad::kCannotOpen: return "Не удается открыть файл...";
    case LrpkLoad::kCannotRead: return "Не удается читать файл...";
    case LrpkLoad::kWrongType: return "Выбран неправильный тип файла...";
    default: return "";
  }
}

}  // namespace radionet_lora
