#pragma once
// The gas family's registration: the instrument classes of the ГОуФ-2
// control unit, their window and the main window's entries
// "Настройка ГОуФ-RS485 ..." and "Настройка ГОуФ-ТП ...".

class QWidget;

namespace gas_ui {

void RegisterGas();

// The entries' action: the stored instrument of the type, its connection
// asked in "Подключиться к прибору", the broadcast address, the window.
void OpenStoredGouf2(QWidget* main_window, const char* section, unsigned type);

}  // namespace gas_ui
