/*
 * Writes a firmware image to a line device byte by byte, waits for its restart and reads back its
 * ID and version. WriteLineDeviceFirmware picks the file, checks its ID against the device and
 * holds the line; WriteLineDeviceImage takes the exchange lock and drives an ImageWriter through
 * write, wait and read-back, in that order. The writer's steps share the last answer pair and an
 * error code, so an answer must be used before the next exchange replaces it.
 */
#include "controllers/line_device_firmware.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "controllers/firmware_files.h"
#include "devkit/line_commands.h"
#include "foundation/dialog_seam.h"
#include "link/controller_connection.h"
#include "link/line_hold.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "services/exchange_lock.h"
#include "services/progress_seam.h"

namespace line_firmware {
namespace {

using devkit::line_command::kReadId;
using devkit::line_command::kReadVersion;
using devkit::line_command::kStartFirmware;
using devkit::line_command::kWriteEven;
using devkit::line_command::kWriteOdd;
constexpr uint8_t kFirmwareAddressHigh = 33;
constexpr uint8_t kEndFirmware = devkit::line_command::kRestart;
constexpr int32_t kStartTries = 500;
constexpr int32_t kByteAttempts = 500;
constexpr int32_t kEndAttempts = 20;
constexpr int kRestartTries = 300;

// The result is cut to 159 characters; formats with fewer than three fields ignore the spare
// arguments.
std::string Format(const char* format, int a, int b, int c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Steps of one write; false with the connection's last error set.
class ImageWriter {
 public:
  // Keeps a reference to the connection, which must outlive the writer. An extra_block of 0 means
  // there is none.
  ImageWriter(TZVDConnection& c, uint8_t address, uint8_t extra_block)
      : c_(c), address_(address), extra_block_(extra_block) {}

  // The reason of a failed step: the writer's own (a dropped counter, Esc)
  // or the connection's.
  std::string ErrorReason() { return error_ ? ErrorText(error_) : c_.GetLastErrorText(); }
  int32_t ErrorCode() { return error_ ? error_ : c_.GetLastError(); }

  // Clears the writer's own error first, so a failure here is reported with the connection's
  // reason.
  bool Exchange(uint8_t data, uint8_t command, int32_t attempts) {
    error_ = 0;
    return c_.LineExchange(address_, data, command, 0, &a1_, &a2_, attempts, 1);
  }

  // A write step: `attempts` attempts, or with an extra block up to `tries`
  // single tries with a wake-up of the extra block after each failure.
  bool Step(uint8_t data, uint8_t command, int32_t attempts, int32_t tries) {
    // With no extra block the connection does all the repeating in one call, and `tries` is
    // unused.
    if (extra_block_ == 0) return Exchange(data, command, attempts);
    for (int32_t i = 0; i < tries; ++i) {
      if (Exchange(data, command, 1)) return true;
      // Local answers keep the extra block's reply from overwriting a1_ and a2_, which hold the
      // device's.
      uint8_t a1 = 0, a2 = 0;
      c_.LineExchange(extra_block_, 0, kReadId, 0, &a1, &a2, 1, 1);
    }
    return false;
  }

  bool WriteBytes(const uint8_t* image, uint32_t length) {
    if (!Step(kFirmwareAddressHigh, kStartFirmware, link_layer::TestOprosAttempts(), kStartTries)) return false;
    // Saved now, because the exchange for the first image byte overwrites a2_.
    const uint8_t reference = a2_;
    for (uint32_t i = 0; i < length; ++i) {
      // The command alternates with the position: byte 0 goes out as even, byte 1 as odd, byte 2
      // as even again.
      if (!Step(image[i], (i & 1) ? kWriteOdd : kWriteEven, kByteAttempts, kByteAttempts)) return false;
      // With a reference of 5, an answer of 5 or more goes on and 4 stops the write. The test is
      // skipped when an extra block is in use.
      if (extra_block_ == 0 && a2_ < reference) {
        error_ = kFirmwareCounterError;
        return false;
      }
      // Esc is looked at after each byte, so a cancelled write ends partway through the image and
      // no end command is sent.
      if (Cancelled(static_cast<int>(i))) return false;
    }
    Step(0, kEndFirmware, kEndAttempts, kEndAttempts);  // the device restarts; no answer is needed
    return true;
  }

  // Up to 300 asks for the ID while the device restarts; false only on
  // Esc. A device still silent after them is read all the same: a slow
  // restart may end during that read.
  bool WaitRestart() {
    for (int i = 0; i < kRestartTries; ++i) {
      if (Exchange(0, kReadId, 2)) return true;
      if (Cancelled(i)) return false;
      // The pauses alone add up to 3 seconds over 300 rounds; the unanswered exchanges come on
      // top.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  bool ReadIdentity(SRufDevice& device) {
    if (!Exchange(0, kReadId, 10)) return false;
    // Kept aside because the version exchange replaces a2_.
    const uint8_t id = a2_;
    if (!Exchange(0, kReadVersion, 10)) return false;
    // The second answer is the high byte: a2_ = 1 and a1_ = 4 give version 260.
    const uint16_t version = static_cast<uint16_t>(a2_ << 8 | a1_);
    // Compared before device.id is overwritten. The type is detected again only for a changed ID,
    // and a negative result keeps the old type.
    if (id != device.id) {
      const int32_t kind = c_.DetectDeviceType(address_);
      if (kind >= 0) device.kind = static_cast<uint8_t>(kind);
    }
    device.id = id;
    device.version = version;
    return true;
  }

 private:
  // Also keeps the window responsive during the long loops. It sets the error after the exchange
  // that cleared it, so the abort reaches ErrorReason.
  bool Cancelled(int position) {
    ProcessMessagesThrottled();
    if (!SetProgress(position)) return false;
    error_ = zvderr::kUserAbort;
    return true;
  }

  TZVDConnection& c_;
  uint8_t address_;
  uint8_t extra_block_;
  uint8_t a1_ = 0;
  uint8_t a2_ = 0;
  // Nonzero only for the writer's own failures, and then it takes precedence over the connection's
  // error.
  int32_t error_ = 0;
};

}  // namespace
}  // namespace line_firmware

// Appends to the report and returns true only if the write, the read-back and the version check
// all succeed. A version mismatch returns false with *error still 0, and the device record already
// holds the new values.
bool controllers::WriteLineDeviceImage(TZVDConnection& connection, SRufDevice& device, const uint8_t* image, uint32_t length,
                          int32_t file_version, std::string& report, const LineImageOptions& options,
                          int32_t* error) {
  // Held through the restart wait and the read-back, so other users of this lock cannot exchange
  // in between.
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  line_firmware::ImageWriter writer(connection, device.address, options.extra_block);
  char caption[160];
  std::snprintf(caption, sizeof caption,
                options.search_texts ? "  Выполняется запись прошивки, адрес %d... (Esc - прервать)"
                                     : "Выполняется запись прошивки, адрес %d... (Esc - прервать)",
                device.address);
  ShowProgress(static_cast<int>(length), caption);
  if (error) *error = 0;
  bool ok = writer.WriteBytes(image, length);
  if (ok) {
    // Must be written before ReadIdentity, which replaces the old values in the device record.
    report += options.search_texts
                  ? line_firmware::Format("\nБЫЛО: ID=%d VER=%d TYPE=%d", device.id, device.version, device.kind)
                  : line_firmware::Format("БЫЛО: ID=%d VER=%d", device.id, device.version);
    report += "\r\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ShowProgress(0, kIdleProgressCaption);
    // The range matches the 300 rounds of WaitRestart, which reports its round number as the
    // position.
    ShowProgress(300, "Ожидание завершения...ESC-прервать...");
    ok = writer.WaitRestart() && writer.ReadIdentity(device);
  }
  // Restores the idle caption on success and failure alike, before any return.
  ShowProgress(0, kIdleProgressCaption);
  if (!ok) {
    if (error) *error = writer.ErrorCode();
    report += "Ошибка: " + writer.ErrorReason() + " !\r\n";
    return false;
  }
  report += options.search_texts
                ? line_firmware::Format("СТАЛО: ID=%d VER=%d TYPE=%d", device.id, device.version, device.kind)
                : line_firmware::Format("СТАЛО: ID=%d VER=%d", device.id, device.version);
  report += "\r\n";
  // A negative file_version means the expected version is unknown and skips the check. With 12
  // expected and 11 read back, the write counts as failed.
  if (file_version >= 0 && device.version != file_version) {
    report += line_firmware::Format("Ошибка ! Версия устройства не стала %3u !", file_version, 0) + "\r\n";
    return false;
  }
  report += line_firmware::Format("ОК версия %3u", device.version, 0) + "\r\n";
  return true;
}

bool WriteLineDeviceFirmware(SRufDevice& device, std::string& report) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) {
    report += "Ошибка: " + ErrorText(zvderr::kNotConnected) + " !\r\n";
    return false;
  }
  std::vector<uint8_t> image(65536);
  std::string path;
  // Starts as the buffer's size for SelectFirmwareFile and is afterwards used as the image length.
  uint32_t length = static_cast<uint32_t>(image.size());
  if (!SelectFirmwareFile(device.id, path, image.data(), length, false)) return false;
  const size_t slash = path.rfind('/');
  int32_t file_id = 0, file_version = -1;
  // Only the part after the last slash is parsed, since the ID and version come from the file
  // name.
  if (!ParseFirmwareFileName(slash == std::string::npos ? path : path.substr(slash + 1), file_id, file_version)) {
    foundation::MessageBoxText("Неверное имя файла прошивки !", MB_OK | MB_ICONERROR);
    return false;
  }
  // A file for another ID is refused before the line is touched.
  if (file_id != device.id) {
    report += line_firmware::Format("ВНИМАНИЕ: ID устройства (%u) не совпадает с ID прошивки (%u) ! "
                                    "Прошивка не выполняется.",
                                    device.id, file_id) +
              "\r\n";
    return false;
  }
  // The controller's own poll of its line would put its commands between
  // the image's bytes: off for the write, back on after it when it was on,
  // as for the line search's uploads.
  link_layer::LineHold hold(*connection);
  // The hold lasts until this call returns, so it also covers the restart wait and the read-back.
  return controllers::WriteLineDeviceImage(*connection, device, image.data(), length, file_version, report);
}
