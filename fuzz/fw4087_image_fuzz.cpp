// A firmware file of the 4087-protocol modules (LRG-DIN, ZB-BUS, R-DMX):
// the bytes parsed as Intel HEX into the image, the checks against a module
// (length, identifier, version), then the whole update run against a module
// whose answers (reads, written or not) come from the rest of the input.

#include <cstddef>
#include <cstdint>
#include <span>

#include "controllers/firmware_files.h"
#include "devkit/fw4087_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t pick = data[0];
  const uint16_t module_hwid = static_cast<uint16_t>(data[1] | (data[2] << 8));
  const uint16_t second_half = static_cast<uint16_t>(data[3] << 8);
  data += 4;
  size -= 4;
  static devkit::Fw4087Image image;
  image.fill(0xFF);
  uint8_t config[32] = {};
  const auto load = controllers::ParseHexImage(std::span<const uint8_t>(data, size), image.data(), config,
                                               devkit::kFw4087ImageSize);
  const int32_t length = load.ok ? static_cast<int32_t>(load.length) : 0;
  const devkit::Fw4087Profile& profile = pick % 3 == 0   ? devkit::LrgDinFw4087Profile()
                                         : pick % 3 == 1 ? devkit::ZbBusFw4087Profile()
                                                         : devkit::RdmxFw4087Profile();
  (void)devkit::CheckFw4087Image(profile, image, length, (pick & 4) != 0, module_hwid, 0x0203, "length", "модуля");
  size_t at = 0;
  const auto bit = [&]() -> bool {
    const bool b = size ? (data[at / 8 % size] >> (at % 8)) & 1 : false;
    ++at;
    return b;
  };
  devkit::Fw4087Port port;
  port.write = [&](uint16_t, uint16_t) { return at < 200000 && !bit(); };
  port.read = [&](uint16_t reg, uint16_t* value) {
    *value = reg == devkit::kFw4087SecondHalf ? second_half : 0x0203;
    return bit();
  };
  int64_t clock = 0;
  devkit::Fw4087Reports reports;
  reports.progress = [&](int32_t) { return at > 150000; };
  devkit::Fw4087Update update(profile, image, length, port, reports, [&clock] { return clock += 300; });
  for (int step = 0; step < 2000 && update.Step() == devkit::Fw4087Update::Outcome::kRunning; ++step) {
  }
  return 0;
}
