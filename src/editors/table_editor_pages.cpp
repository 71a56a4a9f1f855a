/*
 * Translates the raw bytes of an equipment row into what a device page shows, and turns choices
 * made on a page back into bytes. The same byte means different things for different types, so the
 * caller picks the function that fits the row's TYPE. Nothing here keeps state: the texts and
 * colours are worked out from the bytes passed in, while the setters change the bits of one mask
 * or field and leave saving the row to the caller.
 */
#include "editors/table_editor_pages.h"

#include <cstdlib>

#include "site/controller_identity.h"
#include "site/controller_records.h"

namespace editors {

std::string DevicePageCaption(uint8_t type) {
  switch (type) {
    case 0: return "НЕТ";
    case 6: return "Пульт (МЗР)";
    case 17: return "КЗА (ДРБФ)";
    default: break;
  }
  SZvdRow row;
  row.TYPE = type;
  return GetEquipmentTypeName(row);
}

std::string PumpStateText(uint8_t add) {
  // Bit 0x04 is tested first, then 0x01, which separates local from remote control. Under remote
  // control 0x10 must be clear for the two water texts: 0x05 gives "затоплен", 0x07 "ВКЛЮЧЕН,
  // вода", while 0x17 falls through to plain "ВКЛЮЧЕН".
  if (!(add & 0x04)) return "Насос обесточен";
  if (!(add & 0x01) && (add & 0x02)) return "Насос ВКЛЮЧЕН (местн.)";
  if (!(add & 0x01)) return "Насос выключен (местн.)";
  if ((add & 0x16) == 0x04) return "Насос затоплен (дист.)";
  if ((add & 0x16) == 0x06) return "Насос ВКЛЮЧЕН, вода (дист.)";
  if (add & 0x02) return "Насос ВКЛЮЧЕН (дист.)";
  return "Насос выключен (дист.)";
}

std::string FanStateText(uint8_t add) {
  if (!(add & 0x40)) return "Вентилятор обесточен";
  return (add & 0x02) ? "Вентилятор ВКЛЮЧЕН" : "Вентилятор выключен";
}

std::string OmvrStateText(int8_t temp) { return GetOmvrStateName(temp); }

std::string OmvrStatusText(uint8_t add) { return GetOmvrExchangeStatusName(add); }

std::string Type7StateText(const SZvdRow& row) {
  SJurRecord record;
  record.type = 10;
  record.flags = row.STATE;
  record.value = row.ADD;
  return GetDeviceStateText(record, 201);
}

int ChannelModeIndex(const SZvdRow& row, uint8_t mask) {
  // LEFT adds 1 and RIGHT adds 2, so LEFT alone is index 1 and both together are 3; SetChannelMode
  // splits the index the same way.
  return ((row.LEFT & mask) ? 1 : 0) + ((row.RIGHT & mask) ? 2 : 0);
}

void SetChannelMode(SZvdRow& row, uint8_t mask, int index) {
  SetBits(row.LEFT, mask, (index & 1) != 0);
  SetBits(row.RIGHT, mask, (index & 2) != 0);
  if (row.TYPE == 32) {
    row.LEFT &= 0x0F;
    row.RIGHT &= 0x0F;
  }
}

void SetBits(uint8_t& byte, uint8_t mask, bool on) {
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// A byte cannot hold 256, so 0 stands for it here and in SignalCountByte.
std::string SignalCountText(uint8_t left) { return std::to_string(left == 0 ? 256 : left); }

uint8_t SignalCountByte(int count) { return static_cast<uint8_t>(count == 256 ? 0 : count); }

std::string AozrThresholdText(uint8_t left) { return std::to_string(static_cast<int>(left) - 128); }

uint8_t AozrThresholdByte(int threshold) { return static_cast<uint8_t>(threshold + 128); }

uint8_t WithAozrZone(uint8_t right, int zone) { return static_cast<uint8_t>((right & 0xC0) | (zone & 0x3F)); }

uint8_t WithAozrPosition(uint8_t right, int index) {
  // With right 0x45 and index 2 the zone bits 0x05 stay and the result is 0x85.
  return static_cast<uint8_t>(((index * 64) | (right & 0x3F)) & 0xFF);
}

}  // namespace editors

namespace editors {

LoopColor ChannelLabelColor(const SZvdRow& row, int channel, const LoopDetailMap& details) {
  auto red_if = [](bool on) { return on ? LoopColor::kRed : LoopColor::kButtonFace; };
  const auto add_bit = [&row](int bit) { return ((row.ADD >> bit) & 1) != 0; };
  switch (row.TYPE) {
    case 3:
      if (channel >= 1 && channel <= 5) return LoopDetailColor(details, row.number, channel, add_bit(channel - 1));
      break;
    case 29:
    case 30:
      if (channel >= 1 && channel <= 8) return LoopDetailColor(details, row.number, channel, add_bit(channel - 1));
      break;
    case 31:
      if (channel >= 1 && channel <= 7) return LoopDetailColor(details, row.number, channel, add_bit(channel - 1));
      if (channel == 8) return red_if(add_bit(7));
      break;
    case 4:
    case 5:
      if (channel >= 1 && channel <= 6) return red_if(add_bit(channel - 1));
      break;
    case 16:
    case 32:
      if (channel >= 1 && channel <= 4) return red_if(add_bit(channel - 1));
      break;
    case 21:
      // The labels start at 2 here, so channel 2 shows bit 0 and channel 5 shows bit 3.
      if (channel >= 2 && channel <= 5) return red_if(add_bit(channel - 2));
      break;
    case 24:
      if (channel >= 1 && channel <= 8) return red_if(add_bit(channel - 1));
      // Channels 9 to 16 are held in TEMP, read as a plain byte of bits: channel 9 is its bit 0.
      if (channel >= 9 && channel <= 16) return red_if(((static_cast<uint8_t>(row.TEMP) >> (channel - 9)) & 1) != 0);
      break;
    default: break;
  }
  return LoopColor::kButtonFace;
}

}  // namespace editors
