/*
 * Turns unit data into memory blocks, address lists and display texts, with functions that keep no
 * state between calls. The block builders all end in Block, which sets address, length and bytes.
 * A typed train number goes through VtiTrainNumberBytes first, and its bytes are then given to
 * VtiTrainNumberBlock; VtiStoredTrainNumber checks and reverses that coding.
 */
#include "intercom/unit_commands.h"

#include <cstdio>

#include "foundation/typed_number.h"

namespace intercom {

namespace {

const char* const kThresholdTexts[32] = {"0.0", "0.2", "0.3", "0.5*", "0.6", "0.8", "0.9", "1.1",
                                         "1.3", "1.4", "1.6", "1.7",  "1.8", "1.9", "2.0", "2.2",
                                         "2.3", "2.5", "2.7", "2.8",  "3.0", "3.1", "3.3", "3.4",
                                         "3.6", "3.8", "3.9", "4.1",  "4.2", "4.5", "4.7", "4.8"};

// The length follows from the data, which has to fit block.data.
VtiMemoryBlock Block(uint16_t address, const std::vector<uint8_t>& data) {
  VtiMemoryBlock block;
  block.address = address;
  block.length = static_cast<uint16_t>(data.size());
  std::copy(data.begin(), data.end(), block.data);
  return block;
}

// The high byte is the major and the low byte the minor number: 0x0119 with build 3 gives
// "1.25.3", and with build 0 "1.25".
std::string Version(uint16_t version, uint8_t build) {
  std::string text = std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
  if (build != 0) text += "." + std::to_string(build);
  return text;
}

}  // namespace

// Eight neighbouring values share a text: 24 to 31 give "0.5*". The highest byte, 255, gives index
// 31, the last entry.
std::string VtiThresholdText(uint8_t threshold) { return kThresholdTexts[threshold / 8]; }

std::optional<std::vector<uint8_t>> VtiTrainNumberBytes(const std::string& text, std::string* refusal) {
  const size_t first = text.find_first_not_of(" \t");
  // A blank field yields three 255 bytes. Their check byte would have to be 1, so
  // VtiStoredTrainNumber reads them as no number.
  if (first == std::string::npos) return std::vector<uint8_t>{255, 255, 255};
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 65535, false);
  if (!number) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, 65535);
    return std::nullopt;
  }
  const uint8_t low = static_cast<uint8_t>(*number & 0xFF), high = static_cast<uint8_t>(*number >> 8);
  // The third byte is the inverted sum of the other two. 1234 is 0x04D2: 210 + 4 = 214, inverted
  // 41, so the bytes are 210, 4, 41.
  return std::vector<uint8_t>{low, high, static_cast<uint8_t>(~(low + high))};
}

std::optional<uint16_t> VtiStoredTrainNumber(const uint8_t* three) {
  if (static_cast<uint8_t>(~(three[0] + three[1])) != three[2]) return std::nullopt;
  return static_cast<uint16_t>(three[0] | three[1] << 8);
}

VtiMemoryBlock VtiSerialBlock(const VTI_SERIAL& serial) {
  const uint8_t sum = static_cast<uint8_t>(serial.bytes[0] + serial.bytes[1] + serial.bytes[2]);
  // The fourth byte brings the sum of all four to 0 modulo 256: 1, 2, 3 give 250. For a sum of 0
  // the cast turns 0x100 into 0.
  return Block(32, {serial.bytes[0], serial.bytes[1], serial.bytes[2], static_cast<uint8_t>(0x100 - sum)});
}

VtiMemoryBlock VtiProductionDateBlock(uint32_t stamp) {
  return Block(36, {static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8), static_cast<uint8_t>(stamp >> 16),
                    static_cast<uint8_t>(stamp >> 24)});
}

VtiMemoryBlock VtiTrainNumberBlock(const std::vector<uint8_t>& bytes, bool controller) {
  return Block(controller ? 32 : 40, bytes);
}

VtiMemoryBlock VtiSlaveSetupBlock(const uint8_t* setup39) {
  return Block(0, std::vector<uint8_t>(setup39, setup39 + 39));
}

std::vector<VtiTrainTarget> VtiConsistTargets(int consist, int minor) {
  std::vector<VtiTrainTarget> targets;
  // Twelve units follow from here, 1 to 12 for consist 1 and 15 to 26 for any other value. The two
  // entries marked true depend on the firmware, with the change at minor 24.
  const int first_unit = consist == 1 ? 1 : 15;
  for (int i = 0; i < 12; ++i) targets.push_back({static_cast<uint8_t>(first_unit + i), false});
  if (consist == 1) {
    targets.push_back({0, true});
    targets.push_back({static_cast<uint8_t>(minor < 24 ? 13 : 17), true});
  } else {
    targets.push_back({static_cast<uint8_t>(minor > 23 ? 18 : 14), true});
    targets.push_back({static_cast<uint8_t>(minor < 24 ? 27 : 35), true});
  }
  return targets;
}

std::vector<uint8_t> VtiPresentAddresses(const uint8_t (*status)[5], int count, bool vti_only) {
  // Address 0 is listed without looking at its status. Later rows need bit 0x20, and with vti_only
  // bit 0x80 as well.
  std::vector<uint8_t> addresses{0};
  for (int row = 1; row < count && row < 64; ++row) {
    const uint8_t flags = status[row][0];
    if ((flags & 0x20) && (!vti_only || (flags & 0x80))) addresses.push_back(static_cast<uint8_t>(row));
  }
  return addresses;
}

std::string VtiVersionBoxText(uint8_t address, uint16_t version, uint8_t build) {
  return "\n      Адрес: " + std::to_string(address) + "\n      Версия ПО: " + Version(version, build) + "         ";
}

std::string VtiPanelVersionLine(uint8_t address, uint16_t version, uint8_t build) {
  return "Адрес: " + std::to_string(address) + "\n      Версия ПО: " + Version(version, build);
}

std::string VtiHwidBoxText(uint8_t hwid, uint8_t audio) {
  // A hardware number of 0 stands for a failed reading, so the switch and amplifier texts are left
  // out.
  if (hwid == 0) return "Не удалось прочитать аппаратную версию ВТИ...";
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", hwid);
  return std::string("Аппаратная версия ВТИ: ") + hex + "\nПоложение коммутатора: " + VtiSwitchText(audio) +
         "\nУсилитель мощности: " + VtiAmplifierText(audio);
}

}  // namespace intercom
