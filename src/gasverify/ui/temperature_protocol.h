#pragma once
// The temperature test protocol as a spreadsheet: the template's cells
// filled, or, without the template, the whole protocol sheet built. Room
// for 150 meters in three blocks of 50 rows (rows 8 to 57).

#include <string>

#include "gasverify/temperature_test.h"

class TExcel;

namespace gasverify_ui {

inline constexpr const char* kTemperatureTemplateName = "Протокол температурных испытаний.xls";
inline constexpr const char* kTemperatureProtocolTitle = "Протокол определения температурной погрешности счетчиков";

void BuildTemperatureProtocol(TExcel& excel, const gasverify::TemperatureTest& test, const std::string& title);
void FillTemperatureProtocolTemplate(TExcel& excel, const gasverify::TemperatureTest& test);

// "Microsoft Excel": the template of `data_folder` filled, or the warning
// about the missing template and the protocol built; the workbook is saved
// as `save_as`, or handed to the desktop's spreadsheet program when it is
// empty. False (told in a box) when the workbook could not be written.
bool MakeTemperatureProtocol(const gasverify::TemperatureTest& test, const std::string& data_folder,
                             const std::string& save_as);

}  // namespace gasverify_ui
