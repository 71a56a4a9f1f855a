// The firmware update jobs of the talk-unit worker: job 1 sends a ВТИ image
// to the controller on the serial line in 64-byte blocks (0xF6 start, 0xF7
// blocks, 0xFA end) and waits for it to answer again; jobs 2 and 3 send a
// ЛЗИ or a further ВТИ its image byte by byte over the line (sub-commands
// 0x81 start, 0x82/0x83 for even/odd byte positions, 0xF7 end) and read
// its version afterwards. Success is reported only once the unit answered
// after the update.

#include "intercom/unit_firmware.h"

#include <algorithm>
#include <cstdio>

#include "foundation/checksums.h"
#include "intercom/vti_thread.h"
#include "platform/ticks.h"

namespace intercom {

namespace {

// Prepares a firmware image in memory and carries it into a talk unit, reporting progress to the
// window. The helpers find the image's end, fill its header and judge version, hardware identifier
// and length; the two ThreadVti jobs work on the shared firmware_image buffer, where a ВТИ image
// is patched in place. Order matters: the end is computed first, the header is filled from it, and
// the start command goes out only after the unit has answered a query. Both jobs then send the
// data in ascending order, look at the stop request between pieces, and poll the unit until it
// answers or the tries run out.
std::string Hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

constexpr uint8_t kLineLoaderStart = 0x81;
constexpr uint8_t kLineLoaderByteEven = 0x82;
constexpr uint8_t kLineLoaderEnd = 0xF7;

}  // namespace

// Setting the low bits rounds the last data byte up to the end of its 128- or 64-byte stretch.
// Data ending at 1300 (0x514) gives 1407 (0x57F) with mask 0x7F and 1343 (0x53F) with 0x3F, so
// bytes 512..end make whole 64-byte blocks.
int32_t VtiFirmwareEnd(const uint8_t* image, uint8_t low_mask) {
  return LastDataByteIndex(image, 0xFFFF) | low_mask;
}

// The sum starts at 520, so a change to the version or hardware identifier bytes does not alter
// it. `end` must be final by now: it bounds the sum and is also stored, low byte first, 1407
// becoming 0x7F, 0x05.
void VtiFillFirmwareHeader(uint8_t* image, int32_t end) {
  const uint16_t sum = SumBytes16(image, 520, end);
  image[512] = static_cast<uint8_t>(sum & 0xFF);
  image[513] = static_cast<uint8_t>(sum >> 8);
  image[514] = static_cast<uint8_t>(end & 0xFF);
  image[515] = static_cast<uint8_t>((end >> 8) & 0xFF);
}

// A refusal returns before the versions are compared, so at most one of the two texts is set; both
// stay empty when the image can go without asking.
VtiFirmwareVerdict CheckVtiFirmware(const uint8_t* image, const uint8_t (&info)[16]) {
  VtiFirmwareVerdict verdict;
  const uint8_t minor = image[516], major = image[517], hwid = image[518];
  if (hwid != 0xE0 && hwid != 0xE1) {
    verdict.refusal = "Аппаратный идентификатор в файле прошивке - " + std::to_string(hwid) +
                      "\nДолжно быть E0 или E1 ...\nОбновление невозможно...!";
    return verdict;
  }
  // Any change of major version asks, upward too; within the same major only a lower minor does.
  // Over a current 5.20, images 5.10 and 6.0 ask, while 5.20 and 5.30 do not.
  if (major != info[13] || minor < info[12])
    verdict.question = "Записать версию " + std::to_string(major) + "." + std::to_string(minor) + " вместо текущей " +
                       std::to_string(info[13]) + "." + std::to_string(info[12]) + " ?";
  return verdict;
}

// The major version must be exactly 5, so 5.20 qualifies and 6.0 keeps its own byte 518. A
// controller reporting some other identifier leaves the image unchanged as well.
void AdoptVtiHardwareId(uint8_t* image, const uint8_t (&info)[16]) {
  const uint8_t minor = image[516], major = image[517];
  if (minor >= 20 && major == 5 && (info[11] == 0xE0 || info[11] == 0xE1)) image[518] = info[11];
}

std::string VtiFirmwareLengthRefusal(uint32_t length) {
  return length >= kVtiImageSize ? "Ошибочная длина (макс=65535): " + std::to_string(length) : std::string();
}

// The limit itself is allowed here: 16384 passes and 16385 is refused. A length of 0 also gives an
// empty text, so JobUpdateLine tests for it separately.
std::string LziFirmwareLengthRefusal(uint32_t length) {
  return length > kLziFirmwareMax ? "Ошибочная длина (макс=16384): " + std::to_string(length) : std::string();
}

// Runs as a chain in which a failed step ends the job. The number shown on failure is the command
// code in decimal (246, 247 and 250 for 0xF6, 0xF7 and 0xFA), or 1 when the image is too short.
void ThreadVti::JobUpdateVti() {
  uint8_t* image = firmware_image.data();
  int position = 0;
  const auto step = [&] {
    ++position;
    Sync([position](VtiWindow& w) { w.StepProgress(position); });
  };
  const auto fail = [&](int code) {
    Sync([](VtiWindow& w) { w.HideProgress(); });
    ReportError("Ошибка обновления ПО: " + std::to_string(code), true);
  };
  message.clear();
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  ReportError("Обновление ПО запущено...", true);
  ReportError("Размер прошивки: " + std::to_string(firmware_size) + " (0x" + Hex4(firmware_size) + ")", true);
  const int32_t end = VtiFirmwareEnd(image, 0x7F);
  if (end < kVtiFirmwareMinEnd) return fail(1);
  // The image takes the controller's hardware identifier: the controller
  // on the line now says which it is, not a read from before (another
  // controller may have taken the line since).
  if (!Request({0xE0}, 18)) {
    ReportError(kVtiInfoUnreadText, true);
    Sync([](VtiWindow& w) { w.ShowRefusal(kVtiInfoUnreadText); });
    return;
  }
  // Kept as a local copy because the commands that follow reuse the answer buffer. The member
  // `info` is refreshed only when the unit answers after the update.
  uint8_t present[16];
  std::copy(answer + 1, answer + 17, present);
  AdoptVtiHardwareId(image, present);
  VtiFillFirmwareHeader(image, end);
  if (!Request({0xF6, 0x00, 0x02, 0x01}, 2)) return fail(246);
  // Bytes 512..end in 64-byte blocks: an end of 1407 gives 896 / 64 = 14. The 80 added to the
  // progress range covers the 30 short waits and up to 50 polls below.
  const int blocks = (end - 511) / 64;
  ReportError("Выполняется обновление ПО ВТИ...", true);
  Sync([blocks](VtiWindow& w) { w.ShowProgress(blocks + 80); });
  for (int k = 0; k < blocks; ++k) {
    message = "Обновление ПО: " + std::to_string(k * 100 / blocks) + "%";
    Sync([this](VtiWindow& w) { w.ShowOperation(message); });
    request[0] = 0xF7;
    std::copy(image + 512 + 64 * k, image + 512 + 64 * k + 64, request + 1);
    // 66 bytes go out: the code, 64 data bytes and the checksum.
    SetChecksum(66);
    if (!Command(66, 5, true)) return fail(247);
    // The stop request is looked at only after a block was accepted, so a block is not cut in
    // half. Leaving here means the 0xFA command is not sent.
    if (stop_request.load()) {
      ReportError("Обновление прервано....", true);
      Sync([](VtiWindow& w) { w.HideProgress(); });
      return;
    }
    if (Terminated()) return;
    step();
  }
  if (Terminated()) return;
  message = "Обновление ПО: 100%";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  if (!Request({0xFA, 0xFA, 0xA5, 0x5A}, 2)) return fail(250);
  ReportError("Обновление ПО выполнено", true);
  message = "Ожидание завершения перепрошивки...";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  for (int i = 0; i < 30; ++i) {
    step();
    if (!Sleep(100)) return;
  }
  bool answered = false;
  for (int i = 0; i < 50 && !answered; ++i) {
    step();
    if (!Sleep(500)) return;
    if (Request({0xE0}, 18, false)) {
      std::copy(answer + 1, answer + 17, info);
      Sync([](VtiWindow& w) { w.ShowInformation(); });
      answered = true;
    }
  }
  Sync([](VtiWindow& w) { w.HideProgress(); });
  ReportError(answered ? "ВТИ отвечает..." : "ВТИ не отвечает...", true);
  clock_set = false;
}

// Serves both unit kinds: an ЛЗИ image goes whole from byte 0, a ВТИ image from its header at 512
// to the rounded end. The unit must answer, be of the expected type and give its version before
// the loader is started.
void ThreadVti::JobUpdateLine(uint8_t address, bool lzi) {
  const std::string unit = lzi ? "ЛЗИ" : "ВТИ";
  const std::string at = "(адрес " + std::to_string(address) + ")";
  uint8_t* image = firmware_image.data();
  message.clear();
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  // These bounds hold for ЛЗИ; the ВТИ branch replaces both. The cast comes before the
  // subtraction, so a size of 0 gives -1, and the check below returns before it is used.
  int32_t first = 0, last = static_cast<int32_t>(firmware_size) - 1;
  if (!lzi) {
    ReportError("Обновление ПО ВТИ по адресу: " + std::to_string(address), true);
    ReportError("Размер прошивки: " + std::to_string(firmware_size) + " (0x" + Hex4(firmware_size) + ")", true);
    ReportError("Версия ПО файла: " + std::to_string(image[517]) + "." + std::to_string(image[516]), true);
    last = VtiFirmwareEnd(image, 0x3F);
    ReportError("Область записи: 0.." + std::to_string(last) + " (0x" + Hex4(static_cast<uint32_t>(last)) + ")", true);
    if (last < kVtiFirmwareMinEnd) {
      ReportError("Ошибка обновления ПО: длина файла " + std::to_string(last) + ")", true);
      return;
    }
    VtiFillFirmwareHeader(image, last);
    first = 512;
  } else if (firmware_size == 0 || firmware_size > kLziFirmwareMax) {
    // The window refuses such files; an empty or oversized image is never sent.
    ReportError(LziFirmwareLengthRefusal(firmware_size).empty() ? "Выбранный файл не содержит прошивки !"
                                                               : LziFirmwareLengthRefusal(firmware_size),
                true);
    return;
  }
  uint8_t r1 = 0, r2 = 0;
  if (!LineCommand(address, kVtiLineIdentify, 0, r1, r2)) {
    ReportError("Ошибка обновления ПО: " + unit + " не отвечает..." + at, true);
    return;
  }
  // Keeps an image of one kind from being sent to a unit of the other kind at a mistyped address.
  if (r2 != (lzi ? kVtiTypeLzi : kVtiTypeVti)) {
    ReportError("Ошибка обновления ПО: устройство по адресу " + std::to_string(address) + " не " + unit + " !", true);
    return;
  }
  if (!LineCommand(address, kVtiLineVersion, 0, r1, r2)) {
    ReportError("Ошибка обновления ПО: " + unit + " не отвечает..." + at, true);
    return;
  }
  // Reads r1 and r2 when called, not when defined, so it is right only straight after a
  // kVtiLineVersion command; any other LineCommand may overwrite them.
  const auto version = [&] { return "Текущая версия ПО: " + std::to_string(r2) + "." + std::to_string(r1); };
  if (lzi) {
    ReportError("Обновление ПО ЛЗИ по адресу: " + std::to_string(address), true);
    ReportError(version(), true);
    ReportError("Выполняется обновление ПО ЛЗИ по адресу: " + std::to_string(address), true);
  } else {
    ReportError("Обновление ВТИ по адресу: " + std::to_string(address), true);
    ReportError(version(), true);
    ReportError("Выполняется обновление ПО ВТИ...", true);
  }
  const int count = last - first + 1;
  Sync([count](VtiWindow& w) { w.ShowProgress(count + 80); });
  int position = 0;
  const auto step = [&] {
    ++position;
    Sync([position](VtiWindow& w) { w.StepProgress(position); });
  };
  const auto end = [&](const std::string& text) {
    if (!text.empty()) ReportError(text, true);
    Sync([](VtiWindow& w) { w.HideProgress(); });
  };
  if (!LineCommand(address, kLineLoaderStart, 0, r1, r2))
    return end("Ошибка обновления ПО: " + unit + " не отвечает на команду 129...");
  const int percent_base = lzi ? static_cast<int>(firmware_size) : std::max(1, last - 512);
  for (int32_t i = first; i <= last; ++i) {
    step();
    if (position % 128 == 0) {
      message = " Записано " + std::to_string((position * 100 + 1) / percent_base) + " %";
      Sync([this](VtiWindow& w) { w.ShowOperation(message); });
      if (!lzi) {
        message = "Обновление ПО ВТИ по адресу: " + std::to_string(address);
        Sync([this](VtiWindow& w) { w.ShowDetail(message); });
      }
    }
    if (Terminated()) return end("");
    if (stop_request.load()) return end("Обновление прервано пользователем...");
    // The command carries no position, only its parity: byte 512 goes with 0x82, byte 513 with
    // 0x83. A retry repeats the same code while the next byte uses the other, so bytes must go in
    // order with none skipped.
    const uint8_t sub = static_cast<uint8_t>(kLineLoaderByteEven + (i & 1));
    bool sent = false;
    for (int attempt = 0; attempt < 10 && !sent; ++attempt) {
      if (attempt > 0 && !Sleep(1)) return end("");
      sent = LineCommand(address, sub, image[i], r1, r2);
    }
    if (!sent) return end("Ошибка обновления ПО: не выполнена команда 130/131...");
  }
  if (!LineCommand(address, kLineLoaderEnd, 0, r1, r2))
    return end("Ошибка обновления ПО: не выполнена команда 247...");
  if (!lzi) ReportError("Ожидание перезагрузки ВТИ...", true);
  // The loader has been ended by now, so a stop here only gives up the waiting: the progress bar
  // goes and neither success nor failure is reported.
  for (int i = 0; i < 30; ++i) {
    step();
    if (stop_request.load() || !Sleep(100)) return end("");
  }
  bool answered = false;
  for (int i = 0; i < 5 && !answered; ++i) {
    step();
    answered = LineCommand(address, kVtiLineVersion, 0, r1, r2);
    if (answered) break;
    for (int s = 0; s < 10; ++s)
      if (stop_request.load() || !Sleep(100)) return end("");
  }
  // On success r1 and r2 still hold the version from the last poll, which the closing messages
  // print.
  if (!answered) return end("Ошибка обновления ПО: " + unit + " не отвечает...");
  if (lzi) {
    ReportError(version(), true);
    end("Успешное обновление ПО ЛЗИ");
  } else {
    ReportError("Успешное обновление ПО ВТИ", true);
    end(version());
  }
}

}  // namespace intercom
