#pragma once
// The line search's uploads into several devices at once: a firmware image
// for the devices of its ID, and a raw memory image (mostly a sound phrase)
// written or verified. Both go byte by byte through the controller's line
// exchange under the progress window with Esc, switch the controller's own
// line poll off meanwhile, and leave their report in "procha.txt" of the
// data folder.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TRUFSearchList;
class TZVDConnection;

namespace lines {

// The most bytes of a firmware image.
inline constexpr uint32_t kFirmwareImageRoom = 65536;

// The firmware for the devices at `addresses` (selected rows, list order)
// from the file at `path`, named for `file_id` and `file_version`. A device
// of another ID gets the two warning lines and nothing is sent to it; Esc
// ends the upload after the device under way. Each reflashed device's
// record (one per search pass that found it) takes its new ID, version and
// kind; `changed` gets its address once.
// False (nothing sent) when the report cannot be created.
bool UploadFirmware(TZVDConnection& connection, TRUFSearchList& list, const std::vector<uint8_t>& addresses,
                    const std::string& path, int32_t file_id, int32_t file_version,
                    std::span<const uint8_t> image, uint8_t extra_block, std::vector<uint8_t>* changed);

// What the raw upload dialog gives.
struct RawUpload {
  std::string path;
  bool firmware_address = false;  // command 129, else 128 (the sound address)
  uint32_t start = 0;             // its high byte goes with the start command
  bool verify = false;
  bool add_length = false;        // the first two bytes carry the rounded length
};

// 16384 bytes, 32768 when a selected device's record has kind 44.
uint32_t RawImageLimit(const TRUFSearchList& list, const std::vector<uint8_t>& addresses);

// The image as it goes to the devices: `limit` bytes, the file's bytes then
// 0xFF; with `add_length` bytes 0 and 1 hold the file's length rounded up to
// a multiple of 8, low byte first.
std::vector<uint8_t> RawImage(const std::vector<uint8_t>& file, uint32_t limit, bool add_length);

// Writes or verifies the raw image in each device at `addresses`; a device
// that fails never stops the others, Esc ends the whole upload. False
// (nothing sent) when the report cannot be created.
bool UploadRawImage(TZVDConnection& connection, const std::vector<uint8_t>& addresses, const RawUpload& upload,
                    const std::vector<uint8_t>& image);

}  // namespace lines
