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

// Texts shared by the families.
std::string ViewFixed(double value, int decimals);
std::string OnOffText(bool set, const char* when_set, const char* when_clear);

}  // namespace radio_view
