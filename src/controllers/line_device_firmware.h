#pragma once
// Firmware writing into one line device through the controller's line
// exchange: the start at the firmware address (command 129, data 33), the
// image bytes (commands 130 and 131 in turn), the end (247), then the wait
// for the restart and the new identity and version. The report lines are
// those of the line search's upload.

#include <cstdint>
#include <string>

#include "site/found_device.h"

class TZVDConnection;

// Error code of a write counter that dropped below the start's value:
// "Критический сбой адреса при перепрошивке устройства".
inline constexpr int32_t kFirmwareCounterError = 77;

namespace controllers {

// How the line search's upload differs from a single device's write.
struct LineImageOptions {
  // The search's texts: the caption "  Выполняется запись прошивки, адрес
  // %d... (Esc - прервать)", "\nБЫЛО: ID=%d VER=%d TYPE=%d" and "СТАЛО:
  // ID=%d VER=%d TYPE=%d".
  bool search_texts = false;
  // Not 0: the start, every byte and the end go in single tries (500, 500
  // and 20 at most), each failed try followed by a wake-up of this block,
  // and the write counter is not checked.
  uint8_t extra_block = 0;
};

// Writes `image` into the device at device.address under the exchange lock,
// with the progress window ("Выполняется запись прошивки, адрес %d...
// (Esc - прервать)") and Esc to stop. Appends to `report` "БЫЛО: ID=%d
// VER=%d", "СТАЛО: ID=%d VER=%d" and "ОК версия %3u", or "Ошибка ! Версия
// устройства не стала %3u !" (file_version < 0: no version to check), or
// "Ошибка: %s !" with the connection's error text. The device record takes
// the new identity and version. True when the device came back with the
// file's version.
// `error` (when given) gets the reason of a failure (1 for Esc).
bool WriteLineDeviceImage(TZVDConnection& connection, SRufDevice& device, const uint8_t* image, uint32_t length,
                          int32_t file_version, std::string& report, const LineImageOptions& options = {},
                          int32_t* error = nullptr);

}  // namespace controllers

// Chooses the firmware file for the device's identity (SelectFirmwareFile),
// refuses a file whose name is bad ("Неверное имя файла прошивки !") or
// carries another identity (a report line, nothing written), and writes it
// into the device on the current connection with the controller's line poll
// off meanwhile.
bool WriteLineDeviceFirmware(SRufDevice& device, std::string& report);
