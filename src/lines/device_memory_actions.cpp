/*
 * Reads, checks and writes serial numbers in devices' memory over the controller connection,
 * clears counting channels, and keeps the text reports of such runs. CheckEepromSerial is the one
 * reader; ReadEepromSerial narrows its answer to yes or no, and ReadAllSerialNumbers uses that for
 * the whole list. ReportFile collects converted text and rewrites the file on Write, so a run
 * calls Create first, prints, checks ok() after the first text and ends with Close.
 */
#include "lines/device_memory_actions.h"

#include <cstdarg>
#include <cstring>

#include "devkit/line_commands.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "link/line_hold.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/progress_seam.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"

namespace lines {

namespace {

using devkit::line_command::kSelectByte;
using devkit::line_command::kWriteByte;
constexpr int32_t kSerialAttempts = 10;
using devkit::line_command::kClearChannel;
constexpr int kChannels = 8;

bool ClearsCounters(const SRufDevice& device) { return device.id == 92 || device.id == 95; }

}  // namespace

// Touches no file and so returns true each time; a path that cannot be written shows up in ok()
// after the first Write.
bool ReportFile::Create(const std::string& path) {
  path_ = path;
  bytes_.clear();
  failed_ = false;
  return true;
}

void ReportFile::Write(const std::string& utf8_text) {
  if (path_.empty()) return;
  bytes_ += cp::Utf8ToCp1251(utf8_text);
  // Once failed_ is set no further write is tried, so the failure stays visible to ok() and Close
  // even if the disk recovers.
  if (!failed_ && !sys::WriteFileAtomically(path_, bytes_)) failed_ = true;
}

void ReportFile::Print(const char* format, ...) {
  // The formatted text is limited to 1023 bytes; what goes beyond is cut.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Write(text);
}

bool ReportFile::Close() {
  // A report with nothing in it is still made, as an empty file.
  if (!failed_ && !path_.empty() && bytes_.empty() && !sys::WriteFileAtomically(path_, bytes_)) failed_ = true;
  return !failed_;
}

std::string ReportFailureText(const std::string& path) {
  return "Не удается записать файл отчета \"" + path + "\", отчет неполон";
}

std::string DataFolderFile(const char* name) { return DataFolder + name; }

bool IsValidSerialNumber(std::span<const uint8_t> serial) {
  wire::ByteReader reader(serial);
  const std::span<const uint8_t> b = reader.Take(4);
  if (!reader.ok()) return false;
  // Four zero bytes also add up to 0, hence the separate test. 12, 210, 4, 30 passes (sum 256, low
  // byte 0); four 0xFF give 1020, low byte 252, and fail.
  const bool set = b[0] != 0 || b[1] != 0 || b[2] != 0;
  return set && Sum8(b.data(), 4) == 0;
}

// Each byte comes back as the second answer byte. At memory address 254 the cells are 254, 255, 0
// and 1. After kReadFailed `serial` may be partly filled.
EepromSerial CheckEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address,
                               std::span<uint8_t, 4> serial) {
  for (int k = 0; k < 4; ++k) {
    uint8_t a1 = 0, a2 = 0;
    if (!connection.LineExchange(address, static_cast<uint8_t>(memory_address + k), kSelectByte, 0, &a1, &a2,
                                 kSerialAttempts, kSerialAttempts))
      return EepromSerial::kReadFailed;
    serial[k] = a2;
  }
  return IsValidSerialNumber(serial) ? EepromSerial::kValid : EepromSerial::kNotValid;
}

bool ReadEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address, std::span<uint8_t, 4> serial) {
  return CheckEepromSerial(connection, address, memory_address, serial) == EepromSerial::kValid;
}

CellsWrite WriteEepromSerial(TZVDConnection& connection, uint8_t address, int memory_address,
                             std::span<const uint8_t, 4> serial) {
  // Selecting a cell also returns its byte, so this one exchange serves both as the read and as
  // the first half of a write.
  const auto select = [&connection, address](uint8_t at, uint8_t* byte) {
    uint8_t a1 = 0, a2 = 0;
    if (!connection.LineExchange(address, at, kSelectByte, 0, &a1, &a2, kSerialAttempts, kSerialAttempts))
      return false;
    if (byte) *byte = a2;
    return true;
  };
  // The answer of a write says nothing: each cell is read back instead.
  const auto write = [&connection, address, select](uint8_t at, uint8_t byte) {
    if (!select(at, nullptr)) return false;
    uint8_t a1 = 0, a2 = 0;
    connection.LineExchange(address, byte, kWriteByte, 0, &a1, &a2, kSerialAttempts, kSerialAttempts);
    return true;
  };
  return WriteCellsWhole(MemoryCells{select, write}, static_cast<uint8_t>(memory_address), serial, true);
}

void ReadAllSerialNumbers(TZVDConnection& connection, TRUFSearchList& list) {
  for (int i = 0; i < list.count(); ++i) {
    SRufDevice& device = list[i];
    // Filled before anything is read, so a device with no number address (0) or a failed read does
    // not keep an older number.
    std::memset(device.serial, 0xFF, sizeof device.serial);
    const int memory_address = GetSerialNumberAddress(device);
    uint8_t serial[4];
    if (memory_address != 0 && ReadEepromSerial(connection, device.address, memory_address, serial))
      std::memcpy(device.serial, serial, sizeof serial);
  }
}

bool ClearGpn2Channels(TZVDConnection& connection, const TRUFSearchList& list, const std::vector<uint8_t>& addresses,
                       std::string* report_path) {
  ReportFile report;
  report.Create(DataFolderFile("report.txt"));
  if (report_path) *report_path = report.path();
  report.Print("Обнуление %d устройств:\r\n\r\n", static_cast<int>(addresses.size()));
  if (!report.ok()) {
    ShowErrorMessage("%s", ReportFailureText(report.path()).c_str());
    return false;
  }
  link_layer::LineHold hold(connection);
  ShowProgress(static_cast<int>(addresses.size()), "  Выполняется обнуление каналов ГПН-2 (Esc - прервать)");
  for (size_t row = 0; row < addresses.size(); ++row) {
    SRufDevice device;
    if (!list.FindByAddress(addresses[row], &device)) {
      ShowInfoMessage("Список поиска пуст !");
      break;
    }
    if (!ClearsCounters(device)) continue;
    report.Print("Обнуление %s ID %3u по адресу %3u версия %3u (%s):", GetDeviceKindName(device).c_str(),
                 static_cast<unsigned>(device.id), static_cast<unsigned>(device.address),
                 static_cast<unsigned>(device.version), GetDeviceModelName(device).c_str());
    // One failed channel does not stop the others; each failure adds its own line, and the closing
    // OK needs all eight to succeed.
    bool all_cleared = true;
    for (int channel = 0; channel < kChannels; ++channel) {
      uint8_t a1 = 0, a2 = 0;
      bool ok = true;
      // The commands run in the array's order, and the first failure skips the rest for this
      // channel, kClearChannel included.
      for (uint8_t command : devkit::line_command::kClearCounters)
        if (ok) ok = connection.LineExchange(device.address, 0, command, 0, &a1, &a2, 1, 1);
      if (ok) ok = connection.LineExchange(device.address, static_cast<uint8_t>(channel), kClearChannel, 0, &a1, &a2, 1, 1);
      if (!ok) {
        report.Write("  ОШИБКА ЗАПИСИ\r\n");
        all_cleared = false;
      }
    }
    if (all_cleared) report.Write("  ОK\r\n");
    // Esc is looked at between devices, so a device once begun gets all its channels tried.
    if (SetProgress(static_cast<int>(row + 1))) {
      report.Write("Операция прервана пользователем...\r\n");
      break;
    }
  }
  ShowProgress(0, kIdleProgressCaption);
  if (!report.Close()) ShowErrorMessage("%s", ReportFailureText(report.path()).c_str());
  return true;
}

}  // namespace lines
