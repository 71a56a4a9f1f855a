#pragma once
// The one-line text of a radio packet: CRC mark, short title, three blanks
// and the values its type carries (through the decoder table).

#include <cstdint>
#include <span>
#include <string>

#include "radio/packet_decoders.h"

namespace radio {

// Puts the text and value decoders of every packet type into the table.
// Called once for the program's table (RadioPacketToText and GetPacketParam
// see to that); tests may fill a table of their own.
void RegisterRadioPacketDecoders(PacketDecoderTable& table);
// The program's table with the radio packet decoders in it.
const PacketDecoderTable& RadioPacketDecoders();

// Reads only the given bytes (normally the 128-byte area) and never fails.
std::string RadioPacketToText(std::span<const uint8_t> packet);

std::string ModbusOperationText(std::span<const uint8_t> packet);
std::string MasterActivityText(uint8_t value);
std::string TemperatureFieldText(const char* name, uint8_t byte);
std::string ExternalMeterText(std::span<const uint8_t> packet);

// Sensors, key fobs, radio cards, control devices.
std::string RadioCardText(std::span<const uint8_t> packet);
double CardSupplyVoltage(std::span<const uint8_t> packet);
double CardChargerVoltage(std::span<const uint8_t> packet);
std::string ConcentrationText(std::span<const uint8_t> packet);
std::string GasSensorStateText(std::span<const uint8_t> packet);
std::string KioLedStatesText(std::span<const uint8_t> packet);
std::string ControlChannelStateText(std::span<const uint8_t> packet, int channel);
std::string ControlFlagsText(uint8_t flags);
std::string ControlDeviceText(std::span<const uint8_t> packet);

}  // namespace radio
