#pragma once
// The data records of an M-Bus variable data answer (CI 72h, EN 13757-3):
// the 12-byte fixed header, then records of a DIF with its DIFEs, a VIF
// with its VIFEs and the data. Each record decodes into a quantity name
// with its unit, a value scaled by the VIF's decimal exponent, a note on
// the DIF (function, tariff, storage number, unit) and a note on the VIFEs;
// the master window shows them as grid rows and writes a byte-by-byte
// analysis into its exchange journal.
//
// A record is given as the span from its DIF to the end of the answer's
// data; a field the data do not reach reads as absent (zero bytes), never
// past the span.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "heat/mbus_frames.h"

namespace heat {

using MbusRecord = std::span<const uint8_t>;

size_t MbusDifCount(MbusRecord record);
size_t MbusVifCount(MbusRecord record);
// The length of the data part by the data field (a variable-length record
// counts its LVAR byte; a plain-text VIF's text counts as its own).
size_t MbusDataLength(MbusRecord record);
size_t MbusRecordLength(MbusRecord record);

const char* MbusDataTypeText(uint8_t data_field);
const char* MbusFunctionText(MbusRecord record);
std::string MbusDifText(MbusRecord record);
std::string MbusDifeText(uint8_t dife);
std::string MbusDifesText(MbusRecord record);
std::string MbusQuantityText(MbusRecord record);
std::string MbusUnitText(MbusRecord record);
int MbusVifExponent(MbusRecord record);
std::string MbusVifeText(uint8_t vife);
std::string MbusVifesText(MbusRecord record);
std::string MbusValueText(MbusRecord record);

// The answer's last record announces another telegram (DIF 1Fh).
bool MbusMoreRecordsFollow(const MBUS_FRAME& answer);

// One grid row: "Параметр[, ед]", "Значение", "Примечание DIF",
// "Примечание VIF".
struct MbusRow {
  std::string cells[4];
};
// The seven header rows and a row per record (CI 72h answers).
std::vector<MbusRow> MbusTelegramRows(const MBUS_FRAME& answer);
// The byte-by-byte analysis of an answer to a request with control field
// `request_control`, one journal line each.
std::vector<std::string> MbusLogAnalysis(const MBUS_FRAME& answer, uint8_t request_control);

}  // namespace heat
