// Jobs of the talk-unit worker on the ВТИ's SD card: sector reads (0xFD)
// and verified writes (0xFE, then the 513-byte frame 0xFF), the scan for
// audio records (a record n has the header "AUDIORECORD" in sector
// n x 4688), the read of one record into "sdrecord.raw" and the write and
// read of the card's file-system image ("Ei62" in sector 0). Files are put
// in place whole: a stopped or failed transfer never leaves half a file.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "intercom/sd_job.h"
#include "intercom/vti_thread.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"

namespace intercom {

namespace {

// Moves 512-byte sectors between the PC and the talk unit's card and builds the card jobs on top
// of that. Every job goes through ReadSector or WriteSector, which share the worker's request and
// answer buffers and leave their outcome in sector_read, sector_status and sector_result, so a job
// must use these before the next exchange overwrites them. WriteSector itself ends with a
// ReadSector of the same sector to compare the two. Between sectors the jobs look at Terminated()
// and stop_request, and they hand progress and results to the window through Sync.
constexpr uint32_t kSlotSectors = 4688;
constexpr size_t kSector = 512;
// Slots in a row without a record header after which the scan gives up, unless full_scan is set.
constexpr int kScanMisses = 5;

// An unlisted status gives an empty text, which ReadSector takes as a sign to report the bare code
// and nothing more.
std::string SectorStatusText(uint8_t status) {
  switch (status) {
    case 1: return "Сектор не найден или отсутствует SD карта";
    case 2: return "Нет готовности SD карты при чтении сектора";
    case 3: return "SD карта занята процессом воспроизведения";
    case 4: return "SD карта занята процессом записи";
    default: return {};
  }
}

}  // namespace

bool VtiIsRecordHeader(const uint8_t (&sector)[512]) { return std::memcmp(sector, "AUDIORECORD", 11) == 0; }

// The first-sector field serves here just as the end mark; the length comes from the counts alone.
// Entries (1, 10), (11, 5), (0, 0) give 1 + 10 + 5 = 16, the 1 being sector 0 itself. The table of
// 127 four-byte entries after the 4-byte mark ends exactly at byte 512, and even 127 counts of
// 65535 fit the 32-bit total.
uint32_t VtiFsImageSectors(const uint8_t (&sector0)[512]) {
  if (std::memcmp(sector0, "Ei62", 4) != 0) return 0;
  uint32_t total = 1;
  for (int e = 0; e < 127; ++e) {
    const size_t at = 4 + static_cast<size_t>(e) * 4;
    const uint16_t first = static_cast<uint16_t>(sector0[at] | sector0[at + 1] << 8);
    if (first == 0 || first == 0xFFFF) break;
    total += static_cast<uint16_t>(sector0[at + 2] | sector0[at + 3] << 8);
  }
  return total;
}

// Waits in steps of 50 ms so that a terminated worker is held up by one step at most:
// SectorSleep(10) is half a second. False means the worker is ending and the caller must not start
// another exchange.
bool ThreadVti::SectorSleep(int sleeps) {
  for (int i = 0; i < sleeps; ++i) {
    if (Terminated()) return false;
    sys::Sleep(50);
  }
  return !Terminated();
}

// Repeats the exchange only while no answer comes. An answer with a non-zero status is the unit's
// own verdict and ends the attempts at once. On success the data is in sector_read; on failure
// sector_read keeps its earlier content, so callers must check the result first.
bool ThreadVti::ReadSector(uint32_t n) {
  message = "Сектор SD: " + std::to_string(n);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  const int tries = retries.load() <= 0 ? 3 : retries.load();
  // The tries here are the sector's; each exchange is one attempt.
  const bool was_single = single_attempt_;
  // The previous value is put back at the end instead of false, because WriteSector calls this
  // method while its own single-attempt mode is on.
  single_attempt_ = true;
  bool ok = false;
  for (int attempt = 0; attempt < tries && !Terminated(); ++attempt) {
    request[0] = 0xFD;
    // The sector number goes out low byte first: 4688 is 0x1250 and is sent as 50 12 00 00.
    for (int i = 0; i < 4; ++i) request[1 + i] = static_cast<uint8_t>(n >> (8 * i));
    SetChecksum(6);
    if (Command(6, 519, true)) {
      // Of the 519 answer bytes, 5 to 516 are the sector and 517 is its status.
      sector_status = answer[517];
      if (sector_status == 0) {
        std::copy(answer + 5, answer + 517, sector_read);
        ok = true;
        break;
      }
      ReportError("Ошибка чтения сектора SD (Код " + std::to_string(sector_status) + ")", true);
      const std::string text = SectorStatusText(sector_status);
      if (!text.empty()) {
        ReportError(text, true);
        message = text;
        Sync([this](VtiWindow& w) { w.ShowDetail(message); });
      }
      break;
    }
    if (!SectorSleep(5)) break;
  }
  single_attempt_ = was_single;
  return ok;
}

// One attempt is the whole sequence: announce the sector, send the data, read it back, compare. A
// failure at any step starts again from the announcement after half a second. sector_result tells
// where the last attempt failed: 255 no answer to 0xFE, 254 no answer to the data, 253 not read
// back, 252 different content, otherwise the unit's own code. If the worker ends before the first
// attempt, sector_result is left untouched.
bool ThreadVti::WriteSector(uint32_t n) {
  message = "Сектор SD: " + std::to_string(n);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  const int tries = retries.load() <= 0 ? 3 : retries.load();
  for (int attempt = 0; attempt < tries && !Terminated(); ++attempt) {
    if (attempt > 0 && !SectorSleep(10)) break;
    single_attempt_ = true;
    // Clears the flag on every way out of the attempt, including each continue, so the mode does
    // not leak into later commands.
    const struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{single_attempt_};
    request[0] = 0xFE;
    for (int i = 0; i < 4; ++i) request[1 + i] = static_cast<uint8_t>(n >> (8 * i));
    SetChecksum(6);
    if (!Command(6, 3, true)) {
      sector_result = 255;
      continue;
    }
    if (answer[1] != 0) {
      sector_result = answer[1];
      ReportError("Ошибка записи " + std::to_string(answer[1]) + " сектора " + std::to_string(n), true);
      continue;
    }
    // The data frame is the command byte and 512 data bytes, 513 in all; unlike the 0xFE request
    // it gets no SetChecksum.
    request[0] = 0xFF;
    std::copy(sector_write, sector_write + kSector, request + 1);
    if (!Command(513, 3, true)) {
      sector_result = 254;
      continue;
    }
    message = "Записано...";
    Sync([this](VtiWindow& w) { w.ShowDetail(message); });
    if (answer[1] != 0) {
      sector_result = answer[1];
      ReportError("Ошибка записи сектора " + std::to_string(answer[1]), true);
      continue;
    }
    // This overwrites the answer buffer and sector_read, which is why answer[1] is examined before
    // it. The data to compare with stays in sector_write.
    if (!ReadSector(n)) {
      sector_result = 253;
      ReportError("Cектор " + std::to_string(n) + " не прочитан...", true);
      continue;
    }
    if (std::memcmp(sector_read, sector_write, kSector) != 0) {
      sector_result = 252;
      ReportError("Прочитанный сектор не совпал...", true);
      continue;
    }
    sector_result = 0;
    return true;
  }
  return false;
}

void ThreadVti::JobScanRecords() {
  message = "Количество секторов...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xFB";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xFB, 0xFB}, 6)) return;
  // The top byte is widened before its shift: as an int, a value of 128 or more shifted by 24
  // would not fit.
  sd_sector_count = static_cast<uint32_t>(answer[1] | answer[2] << 8 | answer[3] << 16) |
                    static_cast<uint32_t>(answer[4]) << 24;
  Sync([this](VtiWindow& w) { w.ShowSdCard(sd_sector_count); });
  if (sd_sector_count == 0) return;
  message = "Указатель записи...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xFC";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xFC, 0xFC}, 6)) return;
  sd_write_pointer = static_cast<uint16_t>(answer[1] | answer[2] << 8);
  Sync([this](VtiWindow& w) { w.ShowSdWritePointer(sd_write_pointer); });
  const int slot_count = static_cast<int>(sd_sector_count / kSlotSectors);
  const int pointer = sd_write_pointer;
  message = "Команда 0xFD";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  Sync([slot_count](VtiWindow& w) { w.ShowProgress(slot_count); });
  int misses = 0;
  int done = 0;
  // Checks the first sector of slot n. A failed read raises stop_request, which ends both loops
  // below through go_on. A hit clears the miss count, so only an unbroken run of misses can end
  // the scan.
  const auto check = [&](int n) {
    message = "Проверка записи " + std::to_string(n);
    Sync([this](VtiWindow& w) { w.ShowOperation(message); });
    if (!ReadSector(static_cast<uint32_t>(n) * kSlotSectors)) {
      stop_request = true;
      return;
    }
    if (VtiIsRecordHeader(sector_read)) {
      misses = 0;
      // AddSdRecord gets no argument, so the slot number has to be in place before the call.
      record_index = static_cast<uint16_t>(n);
      Sync([](VtiWindow& w) { w.AddSdRecord(); });
    } else {
      ++misses;
    }
    ++done;
    Sync([done](VtiWindow& w) { w.StepProgress(done); });
  };
  const auto go_on = [&] {
    return !Terminated() && !stop_request.load() && (full_scan.load() || misses < kScanMisses);
  };
  // Goes backwards from the slot before the write pointer, then wraps to the top slot and comes
  // down to the pointer. With pointer 5 and 8 slots the order is 4, 3, 2, 1, 8, 7, 6, 5. Slot 0 is
  // left out, as it holds the file system. The miss count carries over from the first loop to the
  // second.
  for (int n = pointer - 1; n >= 1 && go_on(); --n) check(n);
  for (int n = slot_count; n >= std::max(pointer, 1) && go_on(); --n) check(n);
  Sync([](VtiWindow& w) { w.HideProgress(); });
}

void ThreadVti::JobReadRecord(uint32_t long_value) {
  // Two values share the argument: 0x00640003 means record 3 with 100 sectors, whose data starts
  // at sector 3 x 4688 + 1 = 14065, right after the header.
  const uint32_t n = long_value & 0xFFFF;
  const uint32_t count = long_value >> 16;
  // The count comes from the record's header: a garbled one (or a unit
  // that announces more) would read on into the next records and fill the
  // file with them. A record never holds more than its slot.
  if (count > kVtiRecordSectorsLimit) {
    ReportError("ВТИ COM" + std::to_string(port_) + ", запись " + std::to_string(n) + ": " + std::to_string(count) +
                    " секторов - больше, чем вмещает запись SD карты (" + std::to_string(kVtiRecordSectorsLimit) +
                    "). Запись не прочитана",
                true);
    return;
  }
  const std::string file = (std::filesystem::path(work_dir) / "sdrecord.raw").string();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * kSector);
  Sync([count](VtiWindow& w) { w.ShowProgress(static_cast<int>(count)); });
  uint32_t read = 0;
  for (; read < count; ++read) {
    if (Terminated() || stop_request.load() || !ReadSector(n * kSlotSectors + 1 + read)) break;
    bytes.append(reinterpret_cast<const char*>(sector_read), kSector);
    Sync([read](VtiWindow& w) { w.StepProgress(static_cast<int>(read + 1)); });
  }
  // Only a whole record replaces the file of the last one.
  const bool whole = read == count;
  const bool written = whole && sys::WriteFileAtomically(file, bytes);
  if (whole && !written) ReportError("Ошибка открытия sdrecord.raw...", true);
  Sync([](VtiWindow& w) { w.HideProgress(); });
  // The loop left a data sector in sector_read, so the header is read once more before the window
  // is told.
  if (written && ReadSector(n * kSlotSectors)) {
    record_index = static_cast<uint16_t>(n);
    Sync([](VtiWindow& w) { w.OnSdRecordRead(); });
  }
}

void ThreadVti::JobWriteFs() {
  message = "Запись FS...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  const std::string name = fs_file;
  int result = 0;
  // Every way out goes through here, so the progress bar goes away and the window gets one result.
  // The code must be in result before the call, since it is copied into the second Sync at that
  // moment.
  const auto finish = [&] {
    Sync([](VtiWindow& w) { w.HideProgress(); });
    Sync([result](VtiWindow& w) { w.OnFsWritten(result); });
  };
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) {
    ReportError("Не найден файл: " + name, true);
    result = 255;
    return finish();
  }
  std::string image;
  int code = 0;
  if (!sys::ReadWholeFile(name, sys::kFirmwareFileLimit, image, &code)) {
    ReportError("Не открыт файл: " + name + "\n" + sys::WholeFileReadReason(sys::kFirmwareFileLimit, code), true);
    result = 254;
    return finish();
  }
  const size_t sectors = image.size() / kSector;
  // 2400768 is 4689 x 512, so at most 4688 sectors pass, one slot; a longer image would run into
  // record 1. The lower bound lets through 5120 bytes, 10 sectors, and more.
  if (image.size() >= 2400768) {
    ReportError("Слишком много секторов: " + std::to_string(sectors), true);
    result = 253;
    return finish();
  }
  if (image.size() <= 5119) {
    ReportError("Слишком мало секторов: " + std::to_string(sectors), true);
    result = 252;
    return finish();
  }
  message = "Запись FS (" + std::to_string(sectors) + " секторов)";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  Sync([sectors](VtiWindow& w) { w.ShowProgress(static_cast<int>(sectors)); });
  // Sector 0 last: the card has no file system until the whole image is on it.
  for (size_t k = 1; k <= sectors; ++k) {
    // With 10 sectors, k from 1 to 9 writes sectors 1 to 9 and k = 10 writes sector 0.
    const size_t s = k == sectors ? 0 : k;
    if (Terminated() || stop_request.load()) {
      result = 250;
      return finish();
    }
    std::memcpy(sector_write, image.data() + s * kSector, kSector);
    // Preset because WriteSector may return without setting a code when the worker is ending;
    // otherwise the 0 of the sector before would be reported as success.
    sector_result = 255;
    if (!WriteSector(static_cast<uint32_t>(s))) {
      ReportError("Не удалось записать сектор: " + std::to_string(s), true);
      result = sector_result;
      return finish();
    }
    Sync([k](VtiWindow& w) { w.StepProgress(static_cast<int>(k)); });
  }
  finish();
}

void ThreadVti::JobReadFs() {
  message = "Чтение FS...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  const std::string name = fs_file;
  int result = 0;
  std::string image;
  const auto finish = [&] {
    Sync([](VtiWindow& w) { w.HideProgress(); });
    Sync([result](VtiWindow& w) { w.OnFsRead(result); });
  };
  // Only a whole image replaces the file: a failed or stopped read leaves
  // the file as it was.
  const auto put = [&]() -> bool {
    if (sys::WriteFileAtomically(name, image)) return true;
    ReportError("Ошибка записи в файл: " + name, true);
    result = 252;
    return false;
  };
  if (name.empty()) {
    ReportError("Не задан выходной файл...", true);
    result = 255;
    return finish();
  }
  if (!ReadSector(0)) {
    ReportError("Cектор 0  не прочитан...", true);
    result = 253;
    return finish();
  }
  image.append(reinterpret_cast<const char*>(sector_read), kSector);
  // The length must be taken now, while sector_read still holds sector 0.
  const uint32_t total = VtiFsImageSectors(sector_read);
  if (total == 0) {
    ReportError("Нет файловой системы на SD: " + name, true);
    result = 247;
    return finish();
  }
  message = "Чтение FS (" + std::to_string(total) + " секторов)";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  Sync([total](VtiWindow& w) { w.ShowProgress(static_cast<int>(total)); });
  for (uint32_t n = 1; n < total; ++n) {
    if (Terminated() || stop_request.load()) {
      result = 250;
      break;
    }
    if (!ReadSector(n)) {
      ReportError("Cектор " + std::to_string(n) + " не прочитан...", true);
      result = 253;
      break;
    }
    image.append(reinterpret_cast<const char*>(sector_read), kSector);
    Sync([n](VtiWindow& w) { w.StepProgress(static_cast<int>(n + 1)); });
  }
  // A failed write changes result to 252, so this has to come before finish reports it.
  if (result == 0) put();
  finish();
}

int LoadSdFileNumber(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  return static_cast<int>(foundation::ReadStoredNumber(ini, kVtiSection, "FileNum", 1, 1, 32767, check));
}

}  // namespace intercom
