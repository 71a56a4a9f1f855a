/*
 * Lays out the Mercury readings held by a meter tile, as an Excel sheet or as plain text. Both
 * sheet functions take the same path: titles, date and time in rows 1 and 2, column heads in row
 * 3, readings from row 4 down, and FrameReport at the end. That order matters, since FrameReport
 * fits the column widths to the text already in the cells. The text route builds one string from
 * the same element list and hands it to an atomic file write.
 */
#include "radiocounters/ui/merc_reports.h"

#include "foundation/excel/excel.h"
#include "platform/safe_file.h"
#include "radio/counters/meter_tile.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {

// Excel colour values (blue in the high byte).
constexpr int32_t kLightBlue = 0xFFE8D0;
// Blue is 0xCA with green and red at 0xFF; read as RGB the same number would be a pale cyan.
constexpr int32_t kLightYellow = 0xCAFFFF;
// Passed where a cell is to keep its background.
constexpr int32_t kNoColour = -1;
// These are Excel's own xlThin, xlThick, xlContinuous and xlCenter values, so they cannot be
// renumbered.
constexpr int kThin = 2, kThick = 4, kContinuous = 1, kCentre = -4108;

// Borders and alignment of A1 .. column `columns` of row `last`.
void FrameReport(TExcel& excel, int columns, int last) {
  const std::string corner = ExcelCellReference(last, columns, false, false);
  excel.SelectRange("A1", corner);
  excel.AutoFitColumns();
  // The inner grid starts at the heads in row 3; the title rows above get only the outer frame.
  for (int row = 3; row <= last; ++row) {
    for (int column = 1; column <= columns; ++column) {
      excel.SelectCell(row, column);
      excel.DrawBorderAround(kThin, kContinuous);
    }
  }
  // The loop left a single cell selected, so the whole range is selected again for the thick frame
  // and the centring.
  excel.SelectRange("A1", corner);
  excel.DrawBorderAround(kThick, kContinuous);
  excel.SetHorizontalAlignment(kCentre);
}

}  // namespace

void ReportMerc203(const MeterTile& tile, TExcel& excel, const std::string& date, const std::string& time) {
  excel.SetSheetName("Электроcчётчик Меркурий-203 (206)");
  excel.WriteTextCell(1, 1, "Ретранслятор: " + radio::BlockIdToText(tile.Id), kLightBlue, false);
  excel.WriteTextCell(2, 1, "Меркурий-203 (206)", kNoColour, false);
  excel.WriteTextCell(1, 4, "Дата", kLightBlue, false);
  excel.WriteTextCell(1, 5, date, kNoColour, false);
  excel.WriteTextCell(2, 4, "Время", kLightBlue, false);
  excel.WriteTextCell(2, 5, time, kNoColour, false);
  static const char* const kHeads[] = {"Серийный номер", "Тарифов", "Реле", "Тариф 1", "Тариф 2", "Тариф 3", "Тариф 4"};
  for (int c = 0; c < 7; ++c) excel.WriteTextCell(3, c + 1, kHeads[c], kLightBlue, false);
  // The address is written even when the meter has not answered; the tariffs need an answer as
  // well.
  if (tile.IsMerc203()) excel.WriteTextCell(4, 1, tile.Merc203AddressText(), kLightYellow, false);
  if (tile.IsMerc203() && tile.Merc203Answered()) {
    // The packet carries four tariff energies; the relay mode is not in it.
    excel.WriteTextCell(4, 2, "4", kLightYellow, false);
    excel.WriteTextCell(4, 3, "", kLightYellow, false);
    // Tariffs 0 to 3 land in columns 4 to 7, under the last four heads.
    for (int i = 0; i < 4; ++i) excel.WriteTextCell(4, 4 + i, tile.Merc203TariffText(i), kLightYellow, false);
  }
  FrameReport(excel, 7, 4);
}

void ReportMerc230(const MeterTile& tile, TExcel& excel, const std::string& date, const std::string& time) {
  excel.SetSheetName("Электроcчётчик Меркурий-230");
  excel.WriteTextCell(1, 1, "Ретранслятор: " + radio::BlockIdToText(tile.Id), kLightBlue, false);
  excel.WriteTextCell(2, 1, "Меркурий-230", kNoColour, false);
  excel.WriteTextCell(1, 3, "Дата", kLightBlue, false);
  excel.WriteTextCell(1, 4, date, kNoColour, false);
  excel.WriteTextCell(2, 3, "Время", kLightBlue, false);
  excel.WriteTextCell(2, 4, time, kNoColour, false);
  static const char* const kHeads[] = {"Серийный номер", "Параметр", "Значение", "Ед. изм."};
  for (int c = 0; c < 4; ++c) excel.WriteTextCell(3, c + 1, kHeads[c], kLightBlue, false);
  int row = 4;
  for (const MercElement& e : tile.MercElements) {
    // The radio helpers take an 8-bit code, so only the low byte of e.Code is used.
    const radio::MercuryElement element{static_cast<uint8_t>(e.Code), e.Value};
    excel.WriteTextCell(row, 1, radio::MercurySerialToText(e.Serial), kLightYellow, false);
    excel.WriteTextCell(row, 2, radio::MercuryParamName(element.Code), kLightYellow, false);
    excel.WriteTextCell(row, 3, radio::MercuryStateText(element), kLightYellow, false);
    excel.WriteTextCell(row, 4, radio::MercuryParamUnit(element.Code), kLightYellow, false);
    ++row;
  }
  // Five elements fill rows 4 to 8, and 3 + 5 = 8. With none the sum is 3, and the maximum keeps
  // an empty row 4 inside the frame.
  FrameReport(excel, 4, std::max(4, 3 + static_cast<int>(tile.MercElements.size())));
}

std::string Merc230ParamsText(const MeterTile& tile) {
  std::string text = "Получены следующие параметры электросчётчиков:\r\n";
  for (const MercElement& e : tile.MercElements) {
    const radio::MercuryElement element{static_cast<uint8_t>(e.Code), e.Value};
    // Value and unit are joined without a space between them.
    text += "№ " + radio::MercurySerialToText(e.Serial) + ": " + radio::MercuryValueText(element) +
            radio::MercuryParamUnit(element.Code) + "\r\n";
  }
  return text;
}

bool WriteMerc230Params(const MeterTile& tile, const std::string& path) {
  return sys::WriteFileAtomically(path, Merc230ParamsText(tile));
}

}  // namespace radio_counters
