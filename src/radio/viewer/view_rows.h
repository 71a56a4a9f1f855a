#pragma once
// The row decodings of the packet families, called by the viewer's table.
// Each adds its type's rows to the view and may change the header labels.

#include <cstdint>
#include <span>

#include "radio/viewer/packet_view.h"

namespace radio_view {

// Gas meters and their requests: 'G', 'g', 'H', 'C', 'k', 'h'.
void GasMeterMessageRows(PacketView& view, std::span<const uint8_t> p);
void GasCalibrationRows(PacketView& view, std::span<const uint8_t> p);
void GasArchiveSliceRows(PacketView& view, std::span<const uint8_t> p);
void GasMeterWriteRows(PacketView& view, std::span<const uint8_t> p);
void GasCalibrationExtendRows(PacketView& view, std::span<const uint8_t> p);
void GasArchiveRequestRows(PacketView& view, std::span<const uint8_t> p);

// Retransmitters and routing: 'R', 'r', 254, 'Q', 'q', 'Z', 207, 255.
void RetransUpRows(PacketView& view, std::span<const uint8_t> p);
void RetransDownRows(PacketView& view, std::span<const uint8_t> p);
void RetransReceiptRows(PacketView& view, std::span<const uint8_t> p);
void RetransTableRows(PacketView& view, std::span<const uint8_t> p);
void RetransTableRequestRows(PacketView& view, std::span<const uint8_t> p);
void RoutingZoneRows(PacketView& view, std::span<const uint8_t> p);
void LinkCheckRows(PacketView& view, std::span<const uint8_t> p);
void SessionEndRows(PacketView& view, std::span<const uint8_t> p);

// Confirmation, memory, parameters, registers: '+', 'e', 'O', 'E', 'a',
// 'A', 'm', 'M', 'F', 'U', 'P', 'p', 'b', 'B'.
void ConfirmationRows(PacketView& view, std::span<const uint8_t> p);
void EpromReadRequestRows(PacketView& view, std::span<const uint8_t> p);
void EpromDataRows(PacketView& view, std::span<const uint8_t> p);
void EpromWriteRows(PacketView& view, std::span<const uint8_t> p);
void RamReadRequestRows(PacketView& view, std::span<const uint8_t> p);
void FlashReadRequestRows(PacketView& view, std::span<const uint8_t> p);
void MemoryDataRows(PacketView& view, std::span<const uint8_t> p);
void FlashWriteRows(PacketView& view, std::span<const uint8_t> p);
void UpdateStartRows(PacketView& view, std::span<const uint8_t> p);
void ParamWriteRows(PacketView& view, std::span<const uint8_t> p);
void ParamAnswerRows(PacketView& view, std::span<const uint8_t> p);
void ModbusRequestRows(PacketView& view, std::span<const uint8_t> p);
void ModbusResultRows(PacketView& view, std::span<const uint8_t> p);
// The low seven bits of a function byte with the register kind's name.
std::string ModbusFunctionText(uint8_t function);

// TDV-K counter blocks, the meters they pass on, masters: '1'..'4', 'T',
// 'S', '5', 1, 2, 'x', 'X'.
void TdvkCounterRows(PacketView& view, std::span<const uint8_t> p);
void TdvkCounterTemperatureRows(PacketView& view, std::span<const uint8_t> p);
void TdvkTemperatureRows(PacketView& view, std::span<const uint8_t> p);
void TdvkServiceRows(PacketView& view, std::span<const uint8_t> p);
void TdvkMeterRows(PacketView& view, std::span<const uint8_t> p);
void MasterMessageRows(PacketView& view, std::span<const uint8_t> p);
void MasterCounterStateRows(PacketView& view, std::span<const uint8_t> p);
void StreamFromMasterRows(PacketView& view, std::span<const uint8_t> p);
void StreamToMasterRows(PacketView& view, std::span<const uint8_t> p);

// Key fobs, radio cards, sensors, KIO modules, control devices.
void KeyFobRows(PacketView& view, std::span<const uint8_t> p);
void FobCalibrationRows(PacketView& view, std::span<const uint8_t> p);
void CardVoltageRows(PacketView& view, std::span<const uint8_t> p);
void GasSensorRequestRows(PacketView& view, std::span<const uint8_t> p);
void GasSensorMessageRows(PacketView& view, std::span<const uint8_t> p);
void KioModuleRows(PacketView& view, std::span<const uint8_t> p);
void ControlDeviceRows(PacketView& view, std::span<const uint8_t> p);

// Texts shared by the families.
std::string RecipientText(std::span<const uint8_t> p);  // block identifier of bytes 2..4
std::string LevelByteText(uint8_t level);               // whole dB, " дБ (", byte, ")"
std::string ViewFixed(double value, int decimals);
std::string OnOffText(bool set, const char* when_set, const char* when_clear);

}  // namespace radio_view
