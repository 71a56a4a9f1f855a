#pragma once
// Which window the line search opens for a device it found: the test
// action's and the setup action's choice by the device's kind, and for some
// kinds its ID, version, sub-variant 2 and the held Alt and Ctrl keys. The
// answer is the window's class name ("" for nothing at all); the windows
// themselves are opened in lines/ui.

#include <cstdint>
#include <string>

#include "site/found_device.h"

namespace lines {

// The window class of "Тест..." ("TAllTestForm" for the kinds without a
// window of their own).
std::string TestWindowClass(const SRufDevice& device, bool alt_and_ctrl);
// The window class of "Настройка..." ("" for nothing, "NoSetup" for a
// device that needs no setup; "EditDrbfParams" and "device_UVL" for the
// adapter's parameters and the panel instrument).
std::string SetupWindowClass(const SRufDevice& device);

}  // namespace lines
