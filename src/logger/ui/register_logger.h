#pragma once
// The GSM data logger family's windows: the main window's entry
// "Устройство ЕЗМ-GSM ..." that opens the logger window on a raw serial
// connection.

namespace logger_ui {

void RegisterLogger();

}  // namespace logger_ui
