/*
 * Writes a temperature test to a spreadsheet as a protocol of 150 places, in three blocks of 50
 * rows side by side. MakeTemperatureProtocol picks the way: it fills the cells of a template when
 * that file exists, and otherwise has the whole sheet built. Both ways take the rows once from the
 * test and go place by place through TprPlaceOf, so they show the same values and write empty
 * texts for places without a meter. Meters past the 150th place are left out.
 */
#include "gasverify/ui/temperature_protocol.h"

#include <exception>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "platform/folders.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

namespace {

constexpr int kTprCentre = -4108;
constexpr int kTprLeft = -4131;
constexpr int32_t kTprHeadFill = 0xF7F7F7;
constexpr int32_t kTprWhite = 0xFFFFFF;
// Row 7 holds the headings of the built sheet, so a block covers rows 8 to 57. The range "A7" to
// "O57" and the footer cells are written out as text and must be changed together with these
// constants.
constexpr int kTprFirstRow = 8;
constexpr int kTprBlockRows = 50;
constexpr int kTprBlocks = 3;

// The protocol's cells of one meter place (0..149): id, time, temperature
// and difference texts, empty for a place without a meter.
struct TprPlaceCells {
  bool present = false;
  std::string id, time, temperature, difference;
};

// `rows` must be the Rows() of the same test, with one row for each entry of `tests` in the same
// order, as one index serves both. A place past the last meter comes back with `present` false and
// empty texts.
TprPlaceCells TprPlaceOf(const gasverify::TemperatureTest& test, const std::vector<gasverify::TemperatureRow>& rows,
                   size_t place) {
  TprPlaceCells c;
  if (place >= test.tests.size()) return c;
  char id[16];
  c.present = true;
  c.id = radio::FormatBlockId(test.tests[place].id, id);
  c.time = rows[place].cells[2];
  c.temperature = rows[place].cells[3];
  c.difference = rows[place].cells[4];
  return c;
}

}  // namespace

void FillTemperatureProtocolTemplate(TExcel& x, const gasverify::TemperatureTest& test) {
  const std::vector<gasverify::TemperatureRow> rows = test.Rows();
  x.SetNumberFormatText("0,0");
  x.WriteTextCellAt("I4", test.date_text, -1, false);
  x.WriteTextCellAt("I5", test.start_text, -1, false);
  x.WriteTextCellAt("I6", test.end_text, -1, false);
  x.WriteNumberCellAt("T5", test.temperature_text, -1, false);
  // The sheet columns of id, time, temperature and difference in each block, counted from 1: the
  // first block uses B, F, G and H. Place 120 falls in block 2 at r = 20, so its id goes to column
  // 18, row 28.
  static const int kColumns[kTprBlocks][4] = {{2, 6, 7, 8}, {10, 14, 15, 16}, {18, 22, 23, 24}};
  for (int block = 0; block < kTprBlocks; ++block) {
    for (int r = 0; r < kTprBlockRows; ++r) {
      const TprPlaceCells c = TprPlaceOf(test, rows, static_cast<size_t>(block * kTprBlockRows + r));
      const int row = kTprFirstRow + r;
      const int* col = kColumns[block];
      x.WriteTextCell(row, col[0], c.id, -1, false);
      x.WriteTextCell(row, col[1], c.time, -1, false);
      if (c.present) {
        x.WriteNumberCell(row, col[2], c.temperature, -1, false);
        x.WriteNumberCell(row, col[3], c.difference, -1, false);
      } else {
        x.WriteTextCell(row, col[2], "", -1, false);
        x.WriteTextCell(row, col[3], "", -1, false);
      }
    }
  }
}

void BuildTemperatureProtocol(TExcel& x, const gasverify::TemperatureTest& test, const std::string& title) {
  const std::vector<gasverify::TemperatureRow> rows = test.Rows();
  x.SetSheetName(title);
  x.SetNumberFormatText("0,0");
  x.WriteTextCellAt("E1", "ТП ЖУРВ.02088.00059", -1, false);
  x.WriteTextCellAt("H1", "Приложение №2", -1, false);
  x.WriteTextCellAt("D2", "Протокол", -1, false);
  x.SetFontSize(16);
  x.WriteTextCellAt("B3",
                    "определения основной абсолютной погрешности встроенного термометра счётчика газа ИРБАС УВ",
                    -1, false);
  x.SetFontSize(14);
  x.WriteTextCellAt("B4", "Дата проведения испытаний", -1, false);
  x.WriteTextCellAt("E4", test.date_text, -1, false);
  x.WriteTextCellAt("B5", "Время начала измерений", -1, false);
  x.WriteTextCellAt("E5", test.start_text, -1, false);
  x.WriteTextCellAt("B6", "Время окончания измерений", -1, false);
  x.WriteTextCellAt("E6", test.end_text, -1, false);
  x.WriteTextCellAt("G5", "Температура испытания", -1, false);
  x.WriteTextCellAt("J5", test.temperature_text + " °C", -1, false);
  x.SelectRange("E4", "E6");
  x.SetHorizontalAlignment(kTprCentre);
  static const char* kHeads[5] = {"№/№", "Номер счетчика", "Время\nизмер.", "Тизм\n°C", "Абс.Погр\n°C"};
  for (int block = 0; block < kTprBlocks; ++block) {
    for (int i = 0; i < 5; ++i) {
      // Each block is five columns wide: block 1 starts at column 6, so its meter number heading
      // goes to column 7.
      x.WriteTextCell(7, block * 5 + i + 1, kHeads[i], kTprHeadFill, false);
      x.SetVerticalAlignment(kTprCentre);
    }
    for (int r = 0; r < kTprBlockRows; ++r) {
      const int place = block * kTprBlockRows + r;
      const TprPlaceCells c = TprPlaceOf(test, rows, static_cast<size_t>(place));
      const int row = kTprFirstRow + r;
      const int col = block * 5 + 1;
      x.WriteTextCell(row, col, std::to_string(place + 1), kTprHeadFill, false);
      if (c.present) {
        x.WriteTextCell(row, col + 1, c.id, -1, false);
        x.WriteTextCell(row, col + 2, c.time, kTprWhite, false);
        x.WriteNumberCell(row, col + 3, c.temperature, kTprWhite, false);
        x.WriteNumberCell(row, col + 4, c.difference, kTprWhite, false);
      } else {
        for (int k = 1; k <= 4; ++k) x.WriteTextCell(row, col + k, "", kTprWhite, false);
      }
    }
  }
  x.SelectRange("A7", "O57");
  x.DrawBorderAround(2, 1);
  // The whole table is centred first and the meter number columns are set left after it; the other
  // way round the centring would undo them.
  x.SetHorizontalAlignment(kTprCentre);
  for (const char* column : {"B", "G", "L"}) {
    x.SelectRange(std::string(column) + "7", std::string(column) + "57");
    x.SetHorizontalAlignment(kTprLeft);
  }
  x.SelectRange("A7", "O57");
  x.AutoFitColumns();
  x.WriteTextCellAt("B58", "Абсолютная погрешность встроенного термометра не должна превышать", -1, false);
  x.WriteTextCellAt("C59", "±0,5 °С в диапазоне температур от минус 10 °С до +60 °С", -1, false);
  x.WriteTextCellAt("C60", "±2 °С в диапазоне температур от минус 20 °С до минус 10 °С", -1, false);
  x.WriteTextCellAt("B62", "Инженер-метролог", -1, false);
  x.WriteTextCellAt("D62", "________________", -1, false);
  x.WriteTextCellAt("H62", "Руководитель БТК УЗС", -1, false);
  x.WriteTextCellAt("J62", "________________", -1, false);
}

bool MakeTemperatureProtocol(const gasverify::TemperatureTest& test, const std::string& data_folder,
                             const std::string& save_as) {
  const std::string template_file = data_folder + kTemperatureTemplateName;
  // A missing template is no failure: after the warning the sheet is built from nothing. Folder
  // and name are joined as they are, so `data_folder` has to end with a separator.
  const bool with_template = sys::FileExists(template_file);
  if (!with_template) {
    foundation::MessageBoxCaption("Сообщение", "Не найден файл шаблона отчета:" + template_file,
                                  MB_OK | MB_ICONWARNING);
  }
  TExcel x(1);
  try {
    x.Open(1, with_template ? template_file : std::string());
    x.SetVisible(true);
    if (with_template)
      FillTemperatureProtocolTemplate(x, test);
    else
      BuildTemperatureProtocol(x, test, kTemperatureProtocolTitle);
    // With an empty `save_as` the workbook is closed without a request to save. A std::exception
    // from opening, filling or closing ends in the box below and gives false.
    x.Close(!save_as.empty(), save_as);
  } catch (const std::exception& e) {
    foundation::MessageBoxCaption("Ошибка", e.what(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace gasverify_ui
