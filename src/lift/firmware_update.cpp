/*
 * Writes a HEX file into the ЛК or КС over the line link and turns the numeric outcome into a
 * message. Run loads the file and picks one of two paths: UpdatePages writes words into one of two
 * pages and then switches the marker, while UpdateSnf streams bytes and compares them afterwards.
 * Both report through the observer callbacks, share position_ and total_ for progress, and poll
 * stop_ inside their loops. A result of -1 means success, and positive codes index the message
 * table.
 */
#include "lift/firmware_update.h"

#include <memory>

#include "controllers/firmware_files.h"
#include "devkit/line_commands.h"

namespace lift {

namespace lc = devkit::line_command;

namespace {

constexpr uint16_t kPageZeroMarker = 0x120A;
constexpr uint16_t kPageOneMarker = 0x160A;

}  // namespace

// The position of each text is its result code, so entries must keep their order. Negative codes,
// including the success value -1, show entry 0; codes past the end give an empty string.
const char* UpdateResultText(int32_t code) {
  static const char* const kTexts[] = {
      "Успешно записано...",
      "Не удается прочитать HEX данные из файла...",
      "Нет доступа к последовательному порту",
      "Нет доступа к объекту",
      "Обновление прервано пользователем",
      "Не удается прочитать FLASH-память",
      "Удаленное обновление невозможно",
      "Не удается записать FLASH-память",
      "Критическая ошибка записи...Может потребоваться ручное обновление...",
      "Указанный файл не является прошивкой лифтового контроллера ...",
      "Указанный файл не является прошивкой контроллера связи...",
      "Несоответствие версии платы и HEX файла...",
      "Не удается прочитать номер версии...",
      "Длина данных не должна быть более 8191 байт !...",
      "Не выполнена команда 129...",
      "Ошибка в команде 130/131...",
      "Проверка: Ошибка в команде 132/133...",
      "Проверка: Несовпадение младшего байта...",
      "Проверка: Несовпадение старшего байта...",
      "Ошибка в адресе возврата...",
  };
  if (code < 0) code = 0;
  return code < static_cast<int32_t>(std::size(kTexts)) ? kTexts[code] : "";
}

// Rounds up to the last index of a 64-byte block: length 1000 gives 1062 / 64 = 16 blocks, so
// 1023. SnfTotal then turns 1023 into a count of 1024.
uint16_t SnfEnd(uint32_t length) { return static_cast<uint16_t>((length + 62) / 64 * 64 - 1); }
int32_t SnfTotal(uint16_t end) { return (static_cast<int32_t>(end) + 7) / 8 * 8; }

FirmwareUpdate::FirmwareUpdate(uint8_t kind, uint8_t line_address) : kind_(kind) { link.Address = line_address; }

void FirmwareUpdate::ShowProgress() {
  if (observer.progress) observer.progress(total_, position_);
}

bool FirmwareUpdate::ReadWord(uint16_t address, uint16_t* value) {
  return kind_ == 1 ? link.ReadLkWord(address, value) : link.ReadKsWord(address, value);
}
bool FirmwareUpdate::WriteWord(uint16_t address, uint16_t value) {
  return kind_ == 1 ? link.WriteLkWord(address, value) : link.WriteKsWord(address, value);
}

// Progress counts 16-bit words here, hence half the byte length; UpdateSnf later replaces total_
// with a byte count.
int32_t FirmwareUpdate::Run() {
  auto hex = std::make_unique<HEXFILE>(0x8000);
  if (!hex->Load(file_name)) return 1;
  total_ = hex->Length / 2;
  if (total_ < 512) return 1;
  ShowProgress();
  if (kind_ == 0) {
    if (!link.Exchange(0, lc::kReadVersion, 1)) return 12;
    const uint8_t version = link.Answer1;
    // For kind 0 the reported version selects the protocol: 100 and above takes the byte stream,
    // lower versions the paged write.
    if (version >= 100) {
      page_flag_ = 1;
      if (observer.page) observer.page(page_flag_);
      if (observer.kind) observer.kind("Контроллер связи СНФ v." + std::to_string(version));
      return UpdateSnf(*hex);
    }
  }
  return UpdatePages(*hex);
}

int32_t FirmwareUpdate::UpdatePages(HEXFILE& hex) {
  if (check_board_ids) {
    // The high byte of the file's word 3 tells which controller the image is for; the low byte is
    // compared with the device's own word 3 further down.
    const uint8_t board = static_cast<uint8_t>(hex.Word(3) >> 8);
    if (kind_ == 1 && board != 0x30) return 9;
    if (kind_ == 0 && board != 0x39) return 10;
  }
  uint16_t marker = 0;
  if (!ReadWord(1, &marker)) return 5;
  bool recognised = true;
  // The marker in word 1 selects the target: 0x120A sends the image to 0x1000 and up, 0x160A to
  // the addresses from 0. An unknown marker stops kind 1, but kind 0 goes on with the upper page
  // and also rewrites word 0.
  if (marker == kPageZeroMarker) {
    page_flag_ = 1;
  } else if (marker == kPageOneMarker) {
    page_flag_ = 0;
  } else {
    if (kind_ == 1) return 6;
    page_flag_ = 1;
    recognised = false;
  }
  if (observer.page) observer.page(page_flag_);
  if (check_board_ids) {
    uint16_t board = 0;
    if (!ReadWord(3, &board)) return 5;
    if ((board & 0xFF) != (hex.Word(3) & 0xFF)) return 11;
  }
  // Words 0 to 4 are left out, so a stop or failed write in this loop leaves them as they were.
  for (int32_t n = 5; n < total_; ++n) {
    position_ = n;
    ShowProgress();
    if (!WriteWord(static_cast<uint16_t>(page_flag_ * 0x1000 + n), hex.Word(static_cast<uint32_t>(n)))) return 7;
    if (stop_) return 4;
  }
  position_ = total_;
  ShowProgress();
  if (kind_ == 0 && !recognised && !WriteWord(0, hex.Word(0))) return 8;
  // The marker changes only after the whole page is written, and to the opposite value, so the
  // next update targets the other page.
  if (!WriteWord(1, page_flag_ ? kPageOneMarker : kPageZeroMarker)) return 8;
  if (!WriteWord(2, hex.Word(2))) return 8;
  WriteWord(3, hex.Word(3));
  if (kind_ == 0 && !WriteWord(4, 0x2805)) return 8;
  if (kind_ == 1) link.ResetLk();
  else link.Exchange(0, lc::kRestart, 10);
  return -1;
}

int32_t FirmwareUpdate::UpdateSnf(HEXFILE& hex) {
  const uint32_t length = hex.Length;
  if (length > 8191) return 13;
  const uint16_t end = SnfEnd(length);
  std::vector<uint8_t>& image = hex.Image;
  uint16_t sum = 0;
  // The 16-bit sum starts after the four header bytes that receive it and the end index, both low
  // byte first.
  for (uint32_t i = 0x204; i <= end && i < image.size(); ++i) sum = static_cast<uint16_t>(sum + image[i]);
  image[0x200] = static_cast<uint8_t>(sum);
  image[0x201] = static_cast<uint8_t>(sum >> 8);
  image[0x202] = static_cast<uint8_t>(end);
  image[0x203] = static_cast<uint8_t>(end >> 8);
  uint16_t counter = 0x2100;
  if (!link.Exchange(33, lc::kStartFirmware, 10)) return 14;
  total_ = SnfTotal(end);
  position_ = 0x200;
  ShowProgress();
  uint8_t command = lc::kWriteEven;
  int repeats = 0;
  for (int32_t i = 0x200; i < total_;) {
    if (stop_) return 4;
    // A silent line is retried up to 50 times with the same byte and command.
    bool answered = false;
    for (int k = 0; k < 50 && !answered; ++k) answered = link.Exchange(image[i], command, 10);
    if (!answered) return 15;
    const uint16_t next = static_cast<uint16_t>(counter + 1);
    // The answer must carry the advanced counter, low byte first: 0x01 and 0x21 after the first
    // byte. On a mismatch i, command and counter stay put, so the same byte is sent again; the
    // 21st mismatch in a row gives up.
    if (link.Answer1 != static_cast<uint8_t>(next) || link.Answer2 != static_cast<uint8_t>(next >> 8)) {
      if (++repeats > 20) return 19;
      continue;
    }
    repeats = 0;
    command = command == lc::kWriteEven ? lc::kWriteOdd : lc::kWriteEven;
    counter = next;
    ++i;
    ++position_;
    ShowProgress();
  }
  if (observer.stage) observer.stage("Проверка прошивки...");
  position_ = 0x200;
  ShowProgress();
  // The start command is sent again before the comparison, which begins once more at 0x200.
  if (!link.Exchange(33, lc::kStartFirmware, 10)) return 14;
  if (observer.restart_clock) observer.restart_clock();
  command = lc::kVerifyEven;
  // Each answer carries two image bytes, so the index moves by 2 while the command still
  // alternates.
  for (int32_t i = 0x200; i < total_; i += 2) {
    if (stop_) return 4;
    bool answered = false;
    for (int k = 0; k < 50 && !answered; ++k) answered = link.Exchange(0, command, 10);
    if (!answered) return 16;
    command = command == lc::kVerifyEven ? lc::kVerifyOdd : lc::kVerifyEven;
    if (image[i] != link.Answer1) return 17;
    if (image[i + 1] != link.Answer2) return 18;
    position_ += 2;
    ShowProgress();
  }
  link.Exchange(0, lc::kRestart, 10);
  return -1;
}

}  // namespace lift
