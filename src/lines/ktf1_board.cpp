/*
 * Drives a lift controller board through a serial adapter with three-byte requests, and turns its
 * answers into names, fault texts and colours. Poll is the regular path: it opens the port, wakes
 * the board, loads the EPROM and compares two password cells, then reads a status whose length
 * depends on an EPROM cell. Exchange does the sending, collecting and retrying, and leaves the
 * result in answer_ and received_, so callers must use it before the next exchange overwrites it.
 * Writes are sent twice and count as done only when the second answer repeats the command byte.
 * The free functions need no port and work on the bytes they are given.
 */
#include "lines/ktf1_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace lines {

namespace {

struct Ktf1FaultRow {
  uint8_t code;
  const char* text;
};

// Searched by code rather than indexed, so the order of rows is free. Codes 32 to 40 and those
// above 84 have no row and end up as "?".
const Ktf1FaultRow kKtf1FaultTexts[] = {
    {41, "Контакты бистабильных датчиков смены направления IRD или IRU постоянно разомкнуты или  повреждены кабели"},
    {42, "Датчик ID не переключается (нет  высокой скорости)"},
    {43, "Датчик IU не переключается"},
    {44, "Контакты бистабильных датчиков смены направления IRD или IRU постоянно замкнуты или  повреждены кабели"},
    {45, "Скорость не переключается, дифект контакторов KGV или KPV"},
    {46, "Контакторы KPV, KL или реле KC залипли (определяется через 4 секунды)"},
    {47, "Контактор KS или KD залип (определяется через 10 секунд)"},
    {48, "Контактор KGV или реле KA  залипли (определяется через 4 секунды)"},
    {49, "Дефект контактора KS или повреждение кабелей"},
    {50, "Дефект контактора KD или повреждение кабелей"},
    {51, "Дефект контактора KGV или повреждение кабелей"},
    {52, "Дефект контактора KPV (нет при подключеном моторе дверей при движении кабины)"},
    {53, "Цепи системы безопасности разомкнута (вход SC3) при выполнении ОПК (см. п2.15)"},
    {54, "Реле закрытия дверей неисправно или концевой датчик закрытия  дверей  постоянно разомкнут"},
    {55, "Реле открытия дверей неисправно или концевой датчик открытия  дверей  постоянно разомкнут"},
    {56, "Мотора привода дверей неисправен (см. п. 4.1)"},
    {57, "Повторный ввод пароля (см. п. 2.2)"},
    {58, "Запрограммируте  память заново"},
    {59, "Несовместимые данные  в памяти"},
    {60, "Неправильная установка параметров контроля и управления дверями (см. п. 4.2)"},
    {61, "Ошибка 61"},
    {62, "Вход FS3 не переключается (см. п. 6.4)"},
    {63, "Заданное количество поездок выполнено (см. п. 2.3)"},
    {64, "Перегрев мотора (см.п. 2.14)"},
    {65, "Контакты на входах MP, FLC или OVC имеют дефекты"},
    {66, "Задержка выключения мотора на остановке слишком большая (время RIF) (см. п. 3.5)"},
    {67, "Фотобарьеры, барьеры безопасности, входы SC1, DOB, или OVC включены более 30сек.   или повреждены"},
    {68, "Короткое замыкание на выходе"},
    {69, "Ошибка 69"},
    {70, "Ошибка 70"},
    {71, "Ошибка 71"},
    {72, "Ошибка 72"},
    {73, "Ошибка 73"},
    {74, "Ошибка 74"},
    {75, "Ошибка 75"},
    {76, "Ошибка 76"},
    {77, "Ошибка 77"},
    {78, "Ошибка 78"},
    {79, "Ошибка 79"},
    {80, "Превышение максимального времени пути (см. п. 2.12)"},
    {81, "Переподъем кабины (см. пп. 2.13 и 6.2), потеря или неправильное подключение фазы питающего напряжения (проверьте реле RF)"},
    {82, "Превышение максимального времени выравнивания (см. п. 5.10)"},
    {83, "Проверьте систему выравнивания (см. п. 6.1)"},
    {84, "Движение в направлении противоположном заданному или неправильное подключение  датчиков IRD и IRS"},
};

// The row is the status byte and the column counts from its top bit: column 0 is bit 7. The order
// must match that of kKtf1InputMasks, which is indexed the same way.
const char* const kKtf1InputNames[5][8] = {
    {"CHP", "PTC", "ALL", "SbM", "DATO", "NOS", "CPK", "FKF"},
    {"ID/IF", "IU/ICV", "IRD", "IRU", "IDB", "IUB", "MP", "CM2"},
    {"DOB", "OVC", "FLC", "CM1", "DCB/DW", "APG", "CPP", "TSD"},
    {"CRE", "ZONE", "FS3", "RES", "AR", "ISP", "UP/EM", "PRE"},
    {"-", "-", "-", "-", "-", "SC2", "SC1", "EXC"},
};

// Row r describes status byte 5 + r, since the five input bytes come first.
const char* const kKtf1OutputNames[3][8] = {
    {"UA", "DO", "CIU", "DC", "SS", "HS", "D", "U"},
    {"V4P", "V3P", "V2P", "V1P", "FAU", "SAR", "SA", "DA"},
    {"BV", "DO2", "OOS", "OSE", "GONG", "CPF", "RCAM", "REL"},
};

// A byte beyond the end of the status reads as 0, so a short or empty span does no harm. The
// column must be 0 to 7: column 1 of 40h shifts by 6 and gives 1.
bool Ktf1Bit(std::span<const uint8_t> status, size_t byte, int column) {
  return byte < status.size() && (status[byte] >> (7 - column)) & 1;
}

}  // namespace

// A rate outside the list gets the code of 2400.
int Ktf1SpeedCode(int baud) {
  switch (baud) {
    case 300: return 1;
    case 600: return 2;
    case 1200: return 3;
    case 2400: return 4;
    case 4800: return 5;
    case 9600: return 6;
    default: return 4;
  }
}

// Chosen by the length asked for, not by what arrives: a one-byte acknowledgement gets 200 ms, 33
// bytes 500 ms and 34 bytes 1500 ms. Exchange multiplies the result by time_limit_factor.
int Ktf1TimeLimitMs(size_t length) {
  if (length <= 2) return 200;
  if (length <= 33) return 500;
  return 1500;
}

// "12,34" gives 12 and 34, while "12" alone gives 12 and 0. The numbers are stored as they are
// read, so when the second part is refused *first has already changed; use both only after true.
// The refusal pointer may be null.
bool Ktf1ParsePasswords(const std::string& text, uint8_t* first, uint8_t* second, std::string* refusal) {
  const size_t comma = text.find(',');
  const std::string parts[2] = {text.substr(0, comma), comma == std::string::npos ? "0" : text.substr(comma + 1)};
  uint8_t* numbers[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const std::optional<int64_t> number = foundation::ReadFieldInteger(parts[i], 0, 99);
    if (!number) {
      if (refusal) *refusal = foundation::FieldRangeMessage(parts[i], 0, 99);
      return false;
    }
    *numbers[i] = static_cast<uint8_t>(*number);
  }
  return true;
}

// Codes up to 31 carry the floor number itself and are built into the sentence; the others are
// looked up in the table.
std::string Ktf1FaultText(uint8_t code) {
  if (code <= 31)
    return "Разомкнута цепь системы безопасности (вход SC3) на " + std::to_string(code) +
           "-м этаже (неполадка запуска)";
  for (const Ktf1FaultRow& row : kKtf1FaultTexts)
    if (row.code == code) return row.text;
  return "?";
}

// The end marker is not part of the result: 45, 80 and then kKtf1FaultEnd give two codes. Without
// a marker the list stops at kKtf1FaultRows or at the end of the answer.
std::vector<uint8_t> Ktf1FaultCodes(std::span<const uint8_t> answer) {
  std::vector<uint8_t> codes;
  for (uint8_t code : answer) {
    if (code == kKtf1FaultEnd || codes.size() == static_cast<size_t>(kKtf1FaultRows)) break;
    codes.push_back(code);
  }
  return codes;
}

// Out-of-range positions give an empty string instead of a null pointer, so the result can be
// shown as it is. Ktf1OutputName does the same.
const char* Ktf1InputName(int row, int column) {
  if (row < 0 || row >= 5 || column < 0 || column >= 8) return "";
  return kKtf1InputNames[row][column];
}

const char* Ktf1OutputName(int row, int column) {
  if (row < 0 || row >= 3 || column < 0 || column >= 8) return "";
  return kKtf1OutputNames[row][column];
}

// The mask holds each input's level for lime: with a mask bit of 1, a status bit of 1 is lime and
// 0 is yellow; with a mask bit of 0 it is the other way round. Silver means that there is no valid
// status or no such row.
Colour Ktf1InputColour(std::span<const uint8_t> status, bool valid, int row, int column) {
  if (!valid || row < 0 || row >= 5) return Colour::kSilver;
  const bool bit = Ktf1Bit(status, static_cast<size_t>(row), column);
  const bool mask = (kKtf1InputMasks[static_cast<size_t>(row)] >> (7 - column)) & 1;
  return bit != mask ? Colour::kYellow : Colour::kLime;
}

// Outputs have no mask, so a set bit is simply lime. Row 2 reads status byte 7, the last of the
// eight that Poll compares for changes.
Colour Ktf1OutputColour(std::span<const uint8_t> status, bool valid, int row, int column) {
  if (!valid || row < 0 || row >= 3) return Colour::kSilver;
  return Ktf1Bit(status, static_cast<size_t>(5 + row), column) ? Colour::kLime : Colour::kYellow;
}

// The folder is joined to the file name as it stands, so it must end with a separator. The port is
// not touched here; the first Poll opens it.
Ktf1Board::Ktf1Board(TZVDConnection* connection, uint8_t adapter_address, const std::string& journal_folder)
    : connection_(connection), adapter_(adapter_address),
      journal_(std::make_unique<SERIAL_LOG>(journal_folder + "KTF1.log")) {}

// Defined where serial_log.h is included, because destroying the unique_ptr needs the complete
// SERIAL_LOG type.
Ktf1Board::~Ktf1Board() = default;

// A wait function, when set, replaces the real sleep for every pause this class makes itself.
void Ktf1Board::Pause(int ms) {
  if (wait)
    wait(ms);
  else
    sys::Sleep(static_cast<uint32_t>(ms));
}

void Ktf1Board::Journal(const std::string& text) { journal_->write_text(text); }

void Ktf1Board::ReportError(const std::string& text) {
  Journal(text);
  if (on_error) on_error(text);
}

// Only records the speed; it reaches the adapter in OpenPort, which clearing port_open_ calls for
// at the next Poll.
void Ktf1Board::SetBaud(int baud) {
  baud_ = baud;
  port_open_ = false;
}

// A null connection takes the same path as a refused opening, only without an error text from the
// adapter.
bool Ktf1Board::OpenPort() {
  if (!connection_ || !connection_->AdapterOpen(adapter_, Ktf1SpeedCode(baud_), 0, 0, 0)) {
    ReportError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
    return false;
  }
  port_open_ = true;
  const std::string caption = "Плата KTF-1:   [" + connection_->AdapterDescribe(100) + "]";
  Journal(caption);
  if (on_caption) on_caption(caption);
  // Drops whatever came in before the first request, so that it cannot be taken for that request's
  // answer.
  connection_->AdapterPurge();
  return true;
}

void Ktf1Board::JournalRequest(const KtfRequest& request, int attempt) {
  // Leaves before any text is built, since this runs for every send.
  if (!journal_->on()) return;
  if (attempt > 0) Journal(" Повторная попытка номер: " + std::to_string(attempt));
  Journal(" Посылаем всего байт : 3");
  const uint8_t bytes[3] = {request.command, request.param1, request.param2};
  journal_->write_out_bytes(bytes, 3);
}

// Sends without collecting the answer; the caller has to drop it before the next exchange. A Drain
// fault returns false without a message, while the other faults are reported.
bool Ktf1Board::SendOnly(const KtfRequest& request) {
  JournalRequest(request, 0);
  const uint8_t bytes[3] = {request.command, request.param1, request.param2};
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.drain_asks = 100;
  if (exchange.Send(bytes, options)) return true;
  if (exchange.fault() == devkit::ExchangeFault::OutQueue)
    ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
  else if (exchange.fault() != devkit::ExchangeFault::Drain)
    ReportError(exchange.NamingPort("Не удалось послать запрос..."));
  return false;
}

// An answer is complete when it reaches the wanted length or when its latest byte is the end byte.
// Only a partial answer leads to another send, up to ten in all; silence ends the call at once. On
// false, received_ may still hold a partial count, so the return value has to be tested first.
bool Ktf1Board::Exchange(const KtfRequest& request, size_t length, std::optional<uint8_t> end) {
  const uint8_t bytes[3] = {request.command, request.param1, request.param2};
  // Capped at the buffer's room, so a true result can carry fewer bytes than the caller asked for;
  // ReloadEprom checks for that.
  const size_t wanted = length < kKtf1AnswerRoom ? length : kKtf1AnswerRoom;
  devkit::ExchangeOptions options;
  options.drain_asks = 100;
  options.settle_ms = 1;
  // A factor of zero or less counts as 1, so the limit never drops to nothing.
  options.timeout_ms = Ktf1TimeLimitMs(length) * (time_limit_factor > 0 ? time_limit_factor : 1);
  options.refuse_overflow = true;
  for (int attempt = 0;;) {
    // Reset before each send, so a failed one does not leave the previous answer's count standing.
    received_ = 0;
    JournalRequest(request, attempt);
    devkit::ByteExchange exchange(connection_);
    if (!exchange.Send(bytes, options)) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::OutQueue:
          ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          break;
        case devkit::ExchangeFault::Drain: ReportError(exchange.NamingPort("Передатчику не удается послать байты ...")); break;
        default: ReportError(exchange.NamingPort("Не удалось послать запрос...")); break;
      }
      return false;
    }
    const devkit::ByteExchange::Collected got = exchange.Collect(
        answer_, options, [&](std::span<const uint8_t> so_far, size_t fresh) {
          // The callback gets everything received so far, but only the fresh tail is journaled:
          // with 7 bytes held and 2 of them new, it starts at index 5.
          journal_->write_in_bytes(so_far.data() + so_far.size() - fresh, fresh);
          if (end && so_far.back() == *end) {
            char text[80];
            std::snprintf(text, sizeof text, "Получены данные с завершающим байтом %02X...", *end);
            Journal(text);
            return true;
          }
          if (so_far.size() >= wanted) {
            Journal("Получено заданное число байтов ...");
            return true;
          }
          return false;
        });
    if (got.count < 0) {
      ReportError(exchange.fault() == devkit::ExchangeFault::Read ? "Не удается выбрать байты из буфера..."
                                                                   : exchange.NamingPort("Не удается определить количество принятых байт..."));
      return false;
    }
    received_ = static_cast<size_t>(got.count);
    if (got.complete) return true;
    if (exchange.fault() == devkit::ExchangeFault::TooLong) {
      // More than the answer buffer holds: refused rather than cut.
      received_ = 0;
      ReportError("Слишком много байтов в ответе ...");
      return false;
    }
    ++attempt;
    // Tested before the silence check below, so the tenth failure goes to on_error even if nothing
    // came. Silence on an earlier attempt is only written to the journal.
    if (attempt == 10) {
      ReportError(received_ ? "Получено байт: " + std::to_string(received_) : std::string("Плата KTF1 не отвечает..."));
      return false;
    }
    if (received_ == 0) {
      Journal("Плата KTF1 не отвечает...");
      return false;
    }
    Journal("Получено байт: " + std::to_string(received_));
    Pause(10);
  }
}

// The board answers the first send too; that byte is dropped, so that it
// is not taken for the answer of the second send (and the second's answer
// does not then lead the next request's).
void Ktf1Board::DropFirstAnswer() {
  if (connection_) connection_->AdapterPurge();
}

// The pause gives the first send's answer time to arrive; without it the purge could come too
// early and that byte would be read as the second's answer.
bool Ktf1Board::WriteForm(const KtfRequest& request) {
  if (!SendOnly(request)) return false;
  Pause(100);
  DropFirstAnswer();
  return Exchange(request, 1) && Echoed(request.command);
}

// A write's or a restart step's answer is its command byte again; any other
// byte (a damaged answer) is no acknowledgement.
bool Ktf1Board::Echoed(uint8_t command) const {
  return received_ == 1 && answer_[0] == command;
}

// Any single byte counts as success; its value is not compared. Operations that need the board
// awake call this twice and stop if either call fails.
bool Ktf1Board::WakeUp() {
  Journal("Команда 8D...");
  return Exchange({0x8D, 0x5A, 0xED}, 1);
}

// Both ends are included: 0 to 9 asks for 10 bytes.
bool Ktf1Board::ReadEprom(uint8_t from, uint8_t to) {
  Journal("Чтение EPROM " + std::to_string(from) + " - " + std::to_string(to));
  const size_t length = to >= from ? static_cast<size_t>(to - from + 1) : 0;
  return Exchange({0x84, from, to}, length);
}

bool Ktf1Board::ReloadEprom() {
  if (!ReadEprom(0, kKtf1EpromCells - 1)) return false;
  // Guards the copy below, which takes the whole image. eprom_ and eprom_loaded_ therefore change
  // only when every cell has arrived.
  if (received_ < static_cast<size_t>(kKtf1EpromCells)) return false;
  std::memcpy(eprom_.data(), answer_.data(), eprom_.size());
  eprom_loaded_ = true;
  return true;
}

bool Ktf1Board::BeginLink() {
  Journal("Начало соединения...");
  if (!WakeUp() || !WakeUp()) return false;
  return ReloadEprom();
}

// Leaves the copy in eprom_ alone; the new value shows there only after the next ReloadEprom.
bool Ktf1Board::WriteEpromCell(uint8_t cell, uint8_t value) {
  Journal("Запись в EPROM ... A=" + std::to_string(cell) + " D=" + std::to_string(value));
  return WriteForm({0x94, cell, value});
}

// The length is an upper bound: the end marker usually closes the answer sooner. The codes stay in
// answer_, in the form Ktf1FaultCodes takes.
bool Ktf1Board::ReadFaults() {
  if (!WakeUp() || !WakeUp()) return false;
  Journal("Чтение Аварий ...");
  return Exchange({0x85, 0xFF, 0xFF}, kKtf1FaultAnswer, kKtf1FaultEnd);
}

bool Ktf1Board::EraseFaults() {
  if (!WakeUp() || !WakeUp()) return false;
  Pause(50);
  Journal("Стирание аварий ...");
  return WriteForm({0x95, 0x40, 0x40});
}

// The same sequence as Restart but without the two wake-ups, and eprom_loaded_ stays set, so the
// next Poll neither reloads the EPROM nor repeats the password test.
bool Ktf1Board::RestartQuiet() {
  Pause(50);
  if (!Exchange({0x82, 0x3B, 0x3B}, 1)) return false;
  Pause(100);
  // The byte just read decides the value sent: 90h goes back as 90h, anything else becomes 80h.
  // The same v must be used in both sends.
  const uint8_t v = received_ > 0 && answer_[0] == 0x90 ? 0x90 : 0x80;
  if (!SendOnly({0x92, 0x3B, v})) return false;
  Pause(100);
  DropFirstAnswer();
  return Exchange({0x92, 0x3B, v}, 1) && Echoed(0x92);
}

// eprom_loaded_ is cleared once the first send has gone out, before the acknowledgement is known,
// so a lost answer still leads to a reload. A failure before that keeps the loaded image.
bool Ktf1Board::Restart() {
  if (!WakeUp() || !WakeUp()) return false;
  Journal("Перезапуск ...");
  Pause(50);
  if (!Exchange({0x82, 0x3B, 0x3B}, 1)) return false;
  Pause(100);
  const uint8_t v = received_ > 0 && answer_[0] == 0x90 ? 0x90 : 0x80;
  if (!SendOnly({0x92, 0x3B, v})) return false;
  Pause(100);
  // The next poll loads the EPROM again and repeats the password test.
  eprom_loaded_ = false;
  DropFirstAnswer();
  return Exchange({0x92, 0x3B, v}, 1) && Echoed(0x92);
}

// Each stage needs the one before it, and the result names the stage that stopped the poll. Only
// kStatus means that status_ was refreshed; after any other result it still holds the previous
// image.
Ktf1Board::PollResult Ktf1Board::Poll() {
  // On a port that is already open, late bytes from an earlier exchange are dropped so that they
  // do not lead this answer.
  if (link_layer::AdapterPortHeld(port_open_, connection_)) {
    connection_->AdapterPurge();
  } else if (!OpenPort()) {
    return PollResult::kPortFailed;
  }
  if (!eprom_loaded_) {
    if (!BeginLink()) return PollResult::kLinkFailed;
    // eprom_loaded_ is already set here, so a mismatch is returned once per load; later polls skip
    // the test and read the status, with setup_locked_ still set.
    if (eprom_[kKtf1PasswordCell1] != password1_ || eprom_[kKtf1PasswordCell2] != password2_) {
      setup_locked_ = true;
      return PollResult::kPasswordMismatch;
    }
  }
  // A cell value of 8 asks for 18 bytes, and the largest, 255, for 265. Too long an answer is
  // refused before anything is sent, because Exchange would otherwise cap the length silently.
  const size_t length = static_cast<size_t>(eprom_[kKtf1StopsCell]) + 10;
  if (length > kKtf1AnswerRoom) {
    ReportError("Ошибка длины...");
    return PollResult::kLengthError;
  }
  if (!Exchange({0x88, 0xFF, 0xFF}, length)) return PollResult::kStatusFailed;
  // Must run before status_ is overwritten. It compares only the five input and three output
  // bytes, so a change further on does not count. The length is at least 10, so those eight are
  // always present.
  status_changed_ = !status_valid_ || std::memcmp(status_.data(), answer_.data(), 8) != 0;
  // The status image keeps 48 bytes; the rest of a longer answer is not used.
  status_.fill(0);
  // Copies at most what status_ can hold; after a shorter answer the tail stays at the zeros just
  // filled in, not at bytes from the previous status.
  std::memcpy(status_.data(), answer_.data(), received_ < kKtf1StatusRoom ? received_ : kKtf1StatusRoom);
  status_valid_ = true;
  ++status_count_;
  Journal("Данные получены...");
  return PollResult::kStatus;
}

}  // namespace lines
