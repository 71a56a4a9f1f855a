#pragma once
// The lighting controllers' entries in the main window: the DMX-512 module
// window on a direct connection.

#include <cstdint>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace lighting_ui {

void RegisterLighting();
std::unique_ptr<QDialog> MakeDmxWindow(QWidget* owner, const std::string& address, uint8_t port);

}  // namespace lighting_ui
