#pragma once
// The engineering controllers' entries in the main window: the three
// actions that open the ZIB-5XX controller window on a direct connection.

#include <cstdint>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace engineering_ui {

void RegisterEngineering();

// The ZIB-5XX window as an action makes it: the slave address text, the
// port number, Modbus TCP or RTU, a ZIB-xxx controller or a regulator.
std::unique_ptr<QDialog> MakeZib500Window(QWidget* owner, const std::string& address, uint8_t port, bool tcp,
                                          bool zib_xxx);

}  // namespace engineering_ui
