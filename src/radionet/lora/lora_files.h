#pragma once
// The LoRa window's packet files: the running file "LoraPackets.dat" (80-byte
// records, nothing else) with the previous run's copy "LoraPackets.old", and
// the packet files the operator saves and reopens (".lrpk": "LORA_PACKETS",
// a 32-bit word written as 0 and read without a look, then the records).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "radionet/lora/lora_packet.h"

namespace radionet_lora {

inline constexpr const char* kLoraPacketsFile = "LoraPackets.dat";
inline constexpr const char* kLoraPacketsOld = "LoraPackets.old";
inline constexpr const char* kLrpkMagic = "LORA_PACKETS";
inline constexpr size_t kLrpkHeaderSize = 16;

// At the window's creation: "LoraPackets.dat" of `data_folder` (ending in
// '/') becomes "LoraPackets.old" in one step, replacing the older copy. A
// file that cannot be renamed stays (this run's packets go after it): the
// previous run's packets are never deleted.
void RotateLoraPacketFile(const std::string& data_folder);

// Appends one whole record to the running file (created when missing).
bool AppendLoraPacket(const std::string& path, const LORA_PACKET& packet, int* error = nullptr);

// The bytes of a packet file of `records` (whole 80-byte records).
std::string LrpkFileBytes(std::string_view records);

enum class LrpkSave { kNoSource, kNothing, kSaved, kFailed };
// "Записать в файл...": the whole records of the running file into a new
// packet file at `target` (written safely). kNoSource without a running
// file, kNothing when it holds no whole record (no file is written), kFailed
// when the target cannot be written (`error` receives the reason).
LrpkSave SaveLrpkFile(const std::string& running_file, const std::string& target, int* error = nullptr);

enum class LrpkLoad { kLoaded, kOtherExtension, kCannotOpen, kCannotRead, kWrongType };
// The name ends in ".lrpk" whatever its case.
bool HasLrpkExtension(const std::string& path);
// The records of a packet file's bytes: kCannotRead when shorter than its
// header, kWrongType for another magic text. A trailing part of less than
// 80 bytes is left out.
LrpkLoad ParseLrpkFile(std::string_view bytes, std::vector<LORA_PACKET>& packets);
// "Открыть файл...": the extension first (another one is passed over
// without a word), then the file's bytes.
LrpkLoad LoadLrpkFile(const std::string& path, std::vector<LORA_PACKET>& packets);
// The message of a failed load (empty for kLoaded and kOtherExtension).
std::string LrpkLoadMessage(LrpkLoad result);

}  // namespace radionet_lora
