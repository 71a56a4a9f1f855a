/*
 * Sends a file's content to several line devices in turn and writes down the outcome for each.
 * UploadFirmware leaves the transfer to WriteLineDeviceImage and then carries the device's new
 * identity into the search list. For the raw path RawImageLimit gives the size, RawImage the
 * padded bytes, and UploadRawImage sends or compares them through RawToDevice. Both uploads print
 * a first report line before taking the line; from then on their local guard objects hide the
 * progress, release the line and close the report on each way out.
 */
#include "lines/device_upload.h"

#include <algorithm>

#include "controllers/line_device_firmware.h"
#include "devkit/line_commands.h"
#include "foundation/message_log.h"
#include "lines/device_memory_actions.h"
#include "link/controller_connection.h"
#include "link/line_hold.h"
#include "link/link_settings.h"
#include "services/progress_seam.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"

namespace lines {

namespace {

using devkit::line_command::kStartFirmware;
using devkit::line_command::kStartSound;
using devkit::line_command::kVerifyEven;
using devkit::line_command::kVerifyOdd;
using devkit::line_command::kWriteEven;
using devkit::line_command::kWriteOdd;
// Attempts for one written byte; the start command and the verification take TestOprosAttempts()
// instead.
constexpr int32_t kRawByteAttempts = 50;
constexpr uint32_t kRawLimit = 16384;
constexpr uint32_t kRawLimitLong = 32768;
constexpr uint8_t kLongImageKind = 44;
constexpr const char* kUserAbortLine = "Операция прервана пользователем...\r\n";
constexpr const char* kExchangeFailed = "Ошибка обмена с устройством.\r\n";

// 1001 gives 1008, 1008 stays 1008, and 0 stays 0.
uint32_t RoundedLength(size_t length) { return static_cast<uint32_t>((length + 7) / 8 * 8); }

enum class RawOutcome { kDone, kFailed, kMismatch, kCancelled };

// One device's raw write or verification.
RawOutcome RawToDevice(TZVDConnection& c, uint8_t address, const RawUpload& upload, const std::vector<uint8_t>& image) {
  uint8_t a1 = 0, a2 = 0;
  const uint8_t start = upload.firmware_address ? kStartFirmware : kStartSound;
  // The start command opens the transfer and carries just the high byte of the start address:
  // 0x4000 goes as 0x40. The image bytes that follow are sent without an address, so they must go
  // in order.
  if (!c.LineExchange(address, static_cast<uint8_t>(upload.start >> 8), start, 0, &a1, &a2,
                      link_layer::TestOprosAttempts(), 1))
    return RawOutcome::kFailed;
  const size_t step = upload.verify ? 2 : 1;
  // Writing moves by one byte and takes even or odd from i; verification moves by two and takes it
  // from the pair number n, as i is then even each time.
  for (size_t i = 0, n = 0; i < image.size(); i += step, ++n) {
    if (upload.verify) {
      const uint8_t command = (n & 1) ? kVerifyOdd : kVerifyEven;
      // An image of odd length has its last pair filled up with 0xFF, the same byte RawImage pads
      // with.
      const uint8_t second = i + 1 < image.size() ? image[i + 1] : 0xFF;
      if (!c.LineExchange(address, image[i], command, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1))
        return RawOutcome::kFailed;
      if (a1 != image[i] || a2 != second) return RawOutcome::kMismatch;
    } else if (!c.LineExchange(address, image[i], (i & 1) ? kWriteOdd : kWriteEven, 0, &a1, &a2, kRawByteAttempts,
                               1)) {
      return RawOutcome::kFailed;
    }
    ProcessMessagesThrottled();
    // A cancel leaves the device with the bytes sent so far.
    if (SetProgress(static_cast<int>(i))) return RawOutcome::kCancelled;
  }
  return RawOutcome::kDone;
}

}  // namespace

// Returns true once the report was started, whatever the single devices gave; their results are in
// the report.
bool UploadFirmware(TZVDConnection& connection, TRUFSearchList& list, const std::vector<uint8_t>& addresses,
                    const std::string& path, int32_t file_id, int32_t file_version,
                    std::span<const uint8_t> image, uint8_t extra_block, std::vector<uint8_t>* changed) {
  ReportFile report;
  report.Create(DataFolderFile("procha.txt"));
  report.Print("Прошивка %d устройств ID %3u версия %3u из файла \"%s\"...\r\n\r\n", static_cast<int>(addresses.size()),
               static_cast<unsigned>(file_id), static_cast<unsigned>(file_version), path.c_str());
  if (!report.ok()) {
    ShowErrorMessage("%s", ReportFailureText(report.path()).c_str());
    return false;
  }
  // A report that stops being written is told once the upload is over.
  struct TellReport {
    ReportFile& report;
    ~TellReport() {
      if (!report.Close()) ShowErrorMessage("%s", ReportFailureText(report.path()).c_str());
    }
  } tell{report};
  // Locals are destroyed in reverse: the progress goes first, then the line hold, then `tell`
  // closes the report and may open its box, and `report` itself outlives `tell`.
  link_layer::LineHold hold(connection);
  struct HideProgress {
    ~HideProgress() { ShowProgress(0, kIdleProgressCaption); }
  } hide;
  controllers::LineImageOptions options;
  options.search_texts = true;
  options.extra_block = extra_block;
  for (uint8_t address : addresses) {
    SRufDevice device;
    if (!list.FindByAddress(address, &device)) {
      ShowInfoMessage("Список поиска пуст !");
      break;
    }
    if (device.id != file_id) {
      report.Print("Прошивка %s ID %3u по адресу %3u\r\n", GetDeviceKindName(device).c_str(),
                   static_cast<unsigned>(device.id), static_cast<unsigned>(address));
      report.Print("ВНИМАНИЕ: ID устройства (%u) не совпадает с ID прошивки (%u) ! Прошивка не выполняется.\r\n",
                   static_cast<unsigned>(device.id), static_cast<unsigned>(file_id));
      continue;
    }
    report.Print("Прошивка %s ID %3u по адресу %3u версия %3u (%s)...  ", GetDeviceKindName(device).c_str(),
                 static_cast<unsigned>(device.id), static_cast<unsigned>(address),
                 static_cast<unsigned>(device.version), GetDeviceModelName(device).c_str());
    // Taken before the write, which may change `device`; the list still holds the records under
    // the old ID.
    const uint8_t old_id = device.id;
    std::string lines;
    int32_t error = 0;
    controllers::WriteLineDeviceImage(connection, device, image.data(), static_cast<uint32_t>(image.size()), file_version,
                                      lines, options, &error);
    report.Write(lines);
    // Every record of the device (one per search pass that found it).
    bool record_changed = false;
    for (int i = 0; i < list.count(); ++i) {
      SRufDevice& record = list[i];
      // The ID is compared too, so a different device recorded at the same address keeps its
      // record.
      if (record.address != address || record.id != old_id) continue;
      if (record.id != device.id || record.version != device.version || record.kind != device.kind) {
        record.id = device.id;
        record.version = device.version;
        record.kind = device.kind;
        record_changed = true;
      }
    }
    if (record_changed && changed) changed->push_back(address);
    // Checked after the records are updated, so a device changed before Esc is still listed with
    // what it became.
    if (error == zvderr::kUserAbort) {
      report.Write(kUserAbortLine);
      break;
    }
  }
  return true;
}

// One device of kind 44 raises the limit for the whole selection; addresses not in the list are
// passed over.
uint32_t RawImageLimit(const TRUFSearchList& list, const std::vector<uint8_t>& addresses) {
  for (uint8_t address : addresses) {
    SRufDevice device;
    if (list.FindByAddress(address, &device) && device.kind == kLongImageKind) return kRawLimitLong;
  }
  return kRawLimit;
}

std::vector<uint8_t> RawImage(const std::vector<uint8_t>& file, uint32_t limit, bool add_length) {
  std::vector<uint8_t> image(limit, 0xFF);
  // The result is `limit` bytes long for any file; a longer file is cut there.
  std::copy_n(file.begin(), std::min<size_t>(file.size(), limit), image.begin());
  if (add_length && limit >= 2) {
    const uint32_t rounded = RoundedLength(file.size());
    // These overwrite the file's own first two bytes. 1001 bytes round up to 1008, 0x03F0, so the
    // image starts F0 03.
    image[0] = static_cast<uint8_t>(rounded & 0xFF);
    image[1] = static_cast<uint8_t>((rounded >> 8) & 0xFF);
  }
  return image;
}

bool UploadRawImage(TZVDConnection& connection, const std::vector<uint8_t>& addresses, const RawUpload& upload,
                    const std::vector<uint8_t>& image) {
  ReportFile report;
  report.Create(DataFolderFile("procha.txt"));
  report.Print(upload.verify ? "Верификация прошивки %d устройств из файла \"%s\"\r\n\r\n"
                             : "Прошивка %d устройств из файла \"%s\"\r\n\r\n",
               static_cast<int>(addresses.size()), upload.path.c_str());
  if (!report.ok()) {
    ShowErrorMessage("Не получилось создать файл протокола!");
    return false;
  }
  struct TellReport {
    ReportFile& report;
    ~TellReport() {
      if (!report.Close()) ShowErrorMessage("%s", ReportFailureText(report.path()).c_str());
    }
  } tell{report};
  link_layer::LineHold hold(connection);
  struct HideProgress {
    ~HideProgress() { ShowProgress(0, kIdleProgressCaption); }
  } hide;
  for (uint8_t address : addresses) {
    char caption[128];
    std::snprintf(caption, sizeof caption,
                  upload.verify ? "Выполняется верификация прошивки, адрес %d    (Esc - прервать)"
                                : "Выполняется запись прошивки, адрес %d    (Esc - прервать)",
                  address);
    // The progress range is one image, so it starts anew for each device.
    ShowProgress(static_cast<int>(image.size()), caption);
    // Failure and mismatch end only this device's turn; a cancel leaves the function, still with
    // true, as the report was made.
    switch (RawToDevice(connection, address, upload, image)) {
      case RawOutcome::kDone:
        report.Print(upload.verify ? "Верификация прошивки, адрес %d ... ОК\r\n"
                                   : "Запись звукового файла, адрес %d ... ОК\r\n",
                     address);
        break;
      case RawOutcome::kFailed: report.Write(kExchangeFailed); break;
      case RawOutcome::kMismatch: report.Write("Файл не соответствует прошивке.\r\n"); break;
      case RawOutcome::kCancelled: report.Write("Операцая прервана пользователем.\r\n"); return true;
    }
  }
  return true;
}

}  // namespace lines
