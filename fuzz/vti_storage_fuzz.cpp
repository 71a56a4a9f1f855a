// Arbitrary bytes as what the talk-unit controller stores and the files it
// is given: a settings block shown and stored again (every byte the frame
// does not own comes back unchanged, a second round changes nothing), a
// panel-list sector 0 and record header of the SD card, a firmware image
// with its header and the window's checks, train-number bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "intercom/sd_job.h"
#include "intercom/unit_commands.h"
#include "intercom/unit_firmware.h"
#include "intercom/unit_setup_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[64];
  std::memset(block, 0xFF, sizeof block);
  std::memcpy(block, data, std::min<size_t>(size, 64));
  uint8_t before[64];
  std::memcpy(before, block, 64);
  const intercom::VtiSetupControls shown = intercom::ShowVtiSetup(block);
  if (!intercom::TakeVtiSetup(shown, block)) {
    for (int i : {12, 13, 14, 15, 23}) if (block[i] != before[i]) std::abort();
    for (int i = 39; i < 64; ++i) if (block[i] != before[i]) std::abort();
    uint8_t again[64];
    std::memcpy(again, block, 64);
    if (intercom::TakeVtiSetup(intercom::ShowVtiSetup(again), again) || std::memcmp(again, block, 64) != 0)
      std::abort();
  }
  intercom::VtiStampText(intercom::VtiStampOf(block));

  uint8_t sector[512] = {};
  std::memcpy(sector, data, std::min<size_t>(size, 512));
  const uint32_t sectors = intercom::VtiFsImageSectors(sector);
  if (sectors > 1 + 127u * 65535u) std::abort();
  intercom::VtiIsRecordHeader(sector);
  if (size >= 3) intercom::VtiStoredTrainNumber(data);

  std::vector<uint8_t> image(intercom::kVtiImageSize, 0xFF);
  std::memcpy(image.data(), data, std::min<size_t>(size, image.size()));
  const int32_t end = intercom::VtiFirmwareEnd(image.data(), 0x7F);
  if (end < 0 || end > 0xFFFF) std::abort();
  if (end >= intercom::kVtiFirmwareMinEnd) intercom::VtiFillFirmwareHeader(image.data(), end);
  uint8_t info[16] = {};
  std::memcpy(info, data, std::min<size_t>(size, 16));
  intercom::CheckVtiFirmware(image.data(), info);
  return 0;
}
