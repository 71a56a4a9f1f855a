/*
 * Polls a heat calculator with four commands in a row, decodes the answers and publishes them as
 * grid texts through the view. Poll opens the port if it is not held, purges it and sends commands
 * 8, 93, 95 and 0 through Exchange, which repeats a request until its answer passes the check or
 * the attempts run out. All four must succeed before a text is replaced. Identify uses the same
 * exchange for command 0 alone. The session shares one channel, address and log among these calls,
 * and the log may be null.
 */
#include "heat/km5_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "heat/meter_view.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"

namespace heat {

namespace {

struct Km5Row {
  const char* name;
  const char* pattern;
};

// Row r sits at index r - 1, and Poll must fill its values in this same order. The last three rows
// have no pattern because Poll writes their texts itself.
const Km5Row kKm5RowTable[30] = {
    {"Расход G1 по первому каналу (т/ч)", "0.###"},
    {"Расход G1 по второму каналу (т/ч)", "0.###"},
    {"Расход G3 (т/ч)", "0.###"},
    {"Температура T1 (°С)", "0.##"},
    {"Температура T2 (°С)", "0.##"},
    {"Температура холодной воды Tx (°С)", "0.##"},
    {"Температура Tа (°С)", "0.##"},
    {"Давление P1 в первом канале (атм)", "0.##"},
    {"Давление P2 во втором канале (атм)", "0.##"},
    {"Давление P3 (атм)", "0.##"},
    {"Тепловая мощность W (Гкал/ч)", "0.###"},
    {"Температура T2 ппс (°С)", "0.##"},
    {"Температура Tх ппс (°С)", "0.##"},
    {"Температура внутри прибора (°С)", "0.#"},
    {"Тепловая мощность доп. канала W2 (Гкал/ч)", "0.###"},
    {"Температура T в дополнительном канале ГВС (°С)", "0.##"},
    {"Масса теплоносителя М1 (для КМ5-6 - М1 или V1) (т)", "0.#"},
    {"Масса теплоносителя М2 (для КМ5-3 - Мп, для КМ5-6 - М2 или V2, для РМ-5-П - Мраз)(т)", "0.#"},
    {"Объем Vи (для КМ5-5(6) - Qгвс) (м3)", "0.##"},
    {"Объем V1 по первому каналу (для КМ5-5 - М3 или V3 (гвс)) (м3)", "0.##"},
    {"Объем V2 по второму каналу (для КМ5-5 - М4 или V4 (гвс)) (м3)", "0.##"},
    {"Количество теплоты Q (для РМ5-П - М/Vдозы) (Гкал)", "0.###"},
    {"Время работы Tp (час)", "0.#"},
    {"Флаги \"пустой трубы\" 8.1 и 8.2", "0.#"},
    {"Флаги аппаратных ошибок и режима ГВС \"вручную\"  8.3 и 8.4", "0.#"},
    {"Флаги состояния  8.5 и 8.6", "0.#"},
    {"Флаги состояния  8.7 и 8.8", "0.#"},
    {"Тип теплосчетчика", ""},
    {"Текущее время", ""},
    {"Текущая дата", ""},
};

// Reads a little-endian IEEE float: 00 00 80 3F is 0x3F800000, which is 1.0. A field that would
// run past the end reads as 0.
float Km5Float(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 4));
  const uint32_t bits = reader.U32Le();
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string Km5Number(int row, double value) {
  // Only NaN differs from itself, so this catches it before the pattern formatting.
  if (value != value) return "NAN";
  return foundation::FormatFloatPattern(kKm5RowTable[row - 1].pattern, value);
}

}  // namespace

std::optional<uint32_t> Km5AddressFromText(const std::string& text) {
  if (foundation::TrimField(text).empty()) return 0;  // address 0, called as "QRST"
  return ReadHexField(text, 8);
}

std::string Km5AddressRefusal(const std::string& text) { return HexFieldRefusal(text, 8); }

std::string Km5Hex(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", address);
  return text;
}

const char* Km5RowName(int row) { return row >= 1 && row <= 30 ? kKm5RowTable[row - 1].name : ""; }

// Names the first thing wrong with an answer, for the log after Exchange has refused it. The
// address and command are compared before the checksums, so a damaged address byte is reported as
// a wrong address.
std::string TbnAnswerErrorText(std::span<const uint8_t> answer, uint32_t address, uint8_t command) {
  const size_t length = static_cast<size_t>(TbnAnswerLength(command));
  // The length test must come first: the fixed and end-relative indexes below rely on it.
  if (answer.size() < length) return "Ошибка в контрольной сумме...";
  wire::ByteReader reader(answer);
  const uint32_t carried = reader.U32Le();
  // A request to address 0 takes an answer from whatever address it carries.
  if (address != 0 && carried != address) return "Ошибочный адрес в ответе...";
  if (answer[4] != command) return "Ошибка номера команды в ответе...";
  // The last two bytes are the XOR and the sum; both are computed over everything before them.
  const STbnChecks checks = TbnChecksums(answer.first(length - 2));
  if (answer[length - 2] != checks.xor_byte) return "Ошибка в контрольной сумме...";
  if (answer[length - 1] != checks.sum) return "Ошибка в контрольной сумме...";
  return "ОК...";
}

Km5Session::Km5Session(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
                       const std::string& address_text)
    : Address(Km5AddressFromText(address_text).value_or(0)), Texts(kKm5Rows), view_(view), log_(log) {
  // An unreadable text leaves Address at 0, which is itself a valid call, so the refusal is kept
  // separately and stops Poll from sending anything.
  if (!Km5AddressFromText(address_text)) address_refusal_ = "Серийный номер: " + Km5AddressRefusal(address_text);
  SearchAddress = Address;
  Channel.connection = connection;
  Channel.port = port;
}

void Km5Session::SetAddress(uint32_t address) {
  Address = address;
  // A number set here replaces the text given at construction, so Poll is allowed to run again.
  address_refusal_.clear();
}

void Km5Session::Write(const std::string& line) {
  if (log_) log_->write_text(line);
}

void Km5Session::ReportLinkError(const std::string& text) {
  TZVDConnection* c = Channel.connection;
  // An empty text gets a general prefix, and without a connection the system text is empty and the
  // code 0.
  const std::string full = (text.empty() ? std::string("Ошибка: ") : text) + (c ? c->GetLastErrorText() : "") +
                           " [" + std::to_string(c ? c->GetLastError() : 0) + "]";
  Write(full);
  view_->ReportError(full);
}

bool Km5Session::OpenPort() {
  const std::string port_text = Channel.connection ? Channel.connection->AdapterDescribe(100) : std::string();
  // The caption is set before the port is opened, so it names the port and the meter even when
  // opening fails.
  view_->SetCaption("Тепловычислитель КМ-5  [" + port_text + "]  №" + Km5Hex(Address));
  if (!Channel.connection || !Channel.connection->AdapterOpen(Channel.port, kSpeed9600, 0, kParityNone, 0)) {
    Channel.port_open = false;
    ReportLinkError(devkit::NamingPort("Не удалось инициализировать подключение: ", Channel.connection));
    return false;
  }
  Channel.port_open = true;
  return true;
}

// Sends the request until a checked answer lies in the buffer. Short or refused answers and
// silence use up attempts, while a channel fault ends the call at once. Each failure is reported
// to the view here, so callers only need to return.
bool Km5Session::Exchange(std::span<uint8_t, kTbnRequestSize> request, std::span<uint8_t, kTbnAnswerBufferSize> answer,
                          int attempts) {
  // The command and address are taken from the frame itself, so the expected length and the check
  // always match what is sent.
  const uint8_t command = request[4];
  const size_t length = static_cast<size_t>(TbnAnswerLength(command));
  wire::ByteReader address_reader(std::span<const uint8_t>(request.data(), 4));
  const uint32_t address = address_reader.U32Le();
  // Silent attempts are totalled over the whole call; a short or damaged answer in between does
  // not reset the count.
  int silent = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string line = "Выполнен сброс приемного буфера...";
    if (attempt > 0) line += " Повторная попытка номер: " + std::to_string(attempt);
    Write(line + " Посылаем байт: 16, ждем ответа длиной " + std::to_string(length) + " байт");
    if (log_) log_->write_out_bytes(request.data(), request.size());
    devkit::ByteExchange exchange(Channel.connection);
    devkit::ExchangeOptions options;
    options.purge = true;
    // The number of drain polls grows with the time-out, with at least one: 2000 gives 400, while
    // 3 would give 0 and is raised to 1.
    options.drain_asks = std::max(1, ExchangeTimeOut / 5);
    options.timeout_ms = ExchangeTimeOut;
    options.settle_ms = 0;
    // The callers reuse one buffer for several commands, so the bytes of the previous answer are
    // cleared before each attempt.
    std::fill(answer.begin(), answer.end(), 0);
    const int32_t count = exchange.SendAndWait(request, length, options);
    if (count < 0) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::NoAnswer:
          // The sixth silent attempt gives up before the short-answer line.
          Write("Нет ответа на посланную команду...");
          if (++silent >= 6) {
            view_->ReportError("КМ-5 не отвечает !");
            return false;
          }
          Write("Получено мало байтов в ответе: 0");
          continue;
        case devkit::ExchangeFault::Write: ReportLinkError(exchange.NamingPort("Не удалось послать запрос: ")); return false;
        case devkit::ExchangeFault::OutQueue:
          ReportLinkError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          return false;
        case devkit::ExchangeFault::Drain: view_->ReportError(exchange.NamingPort("Передатчику не удается послать байты ...")); return false;
        case devkit::ExchangeFault::InQueue:
          ReportLinkError(exchange.NamingPort("Не удается определить количество принятых байт: "));
          return false;
        default: ReportLinkError("Не удается выбрать байты из буфера: "); return false;
      }
    }
    size_t take = static_cast<size_t>(count);
    if (take > length) {
      Write("Получено слишком много байтов в ответе ...");
      // Surplus bytes are not a failure in themselves: the first length bytes are taken and go
      // through the normal check.
      take = length;
    }
    if (!exchange.Take(answer.first(take))) {
      ReportLinkError("Не удается выбрать байты из буфера: ");
      return false;
    }
    if (log_) log_->write_in_bytes(answer.data(), take);
    if (take < length) {
      Write("Получено мало байтов в ответе: " + std::to_string(take));
      continue;
    }
    if (TbnCheckAnswer(answer, address, command)) {
      Write("Успешно принят ответ ...");
      return true;
    }
    Write("Ошибка в полученном блоке ...");
    Write(TbnAnswerErrorText(answer, address, command));
    Write("Запрос команда: " + std::to_string(command));
    Write("Ответ команда: " + std::to_string(answer[4]));
  }
  // Reached when the attempts are used up by short or refused answers, or by fewer than six silent
  // ones.
  view_->ReportError("Закончились попытки обмена !");
  return false;
}

bool Km5Session::Poll() {
  // A serial number the calculator cannot have calls no calculator (nor
  // another one): the window was opened with a text that is none.
  if (!address_refusal_.empty()) {
    view_->ReportError(address_refusal_);
    return false;
  }
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика...");
  // Cleared before the first exchange and set only after the last, so a poll that fails part-way
  // leaves the old texts marked as not fresh.
  DataFresh = false;
  view_->Refresh();
  if (!Channel.Held() && !OpenPort()) return false;
  Channel.Purge();
  std::array<uint8_t, kTbnRequestSize> request{};
  std::array<uint8_t, kTbnAnswerBufferSize> answer{};
  std::array<double, 28> values{};
  Write("Обращение к теплосчетчику: Команда 8...");
  TbnMakeRequest(request, Address, 8);
  if (!Exchange(request, answer)) return false;
  // Command 8 fills rows 24..27 with four 16-bit words, low byte first: 34 12 reads as 0x1234,
  // shown as 4660.
  for (size_t k = 0; k < 4; ++k) values[23 + k] = answer[5 + 2 * k] | answer[6 + 2 * k] << 8;
  Write("Обращение к теплосчетчику: Команда 93...");
  // Only the command changes; the frame keeps the address that TbnMakeRequest put in, so that call
  // must come first.
  TbnSetCommand(request, 93);
  if (!Exchange(request, answer)) return false;
  // Sixteen floats from byte 5 on fill rows 1..16.
  for (size_t k = 0; k < 16; ++k) values[k] = Km5Float(answer, 5 + 4 * k);
  Write("Обращение к теплосчетчику: Команда 95...");
  TbnSetCommand(request, 95);
  if (!Exchange(request, answer)) return false;
  // Rows 17..23. The floats start at byte 13 because the date and time bytes read below come
  // before them.
  for (size_t k = 0; k < 7; ++k) values[16 + k] = Km5Float(answer, 13 + 4 * k);
  // The clock must be turned into text now, since the next Exchange clears the answer buffer.
  char time_text[32], date_text[32];
  std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", BcdToByte(answer[10]), BcdToByte(answer[11]),
                BcdToByte(answer[12]));
  std::snprintf(date_text, sizeof date_text, "%02d/%02d", BcdToByte(answer[6]), BcdToByte(answer[7]));
  TbnSetCommand(request, 0);
  if (!Exchange(request, answer)) return false;
  // The model byte counts from 0, so a 4 is shown as КМ-5-5.
  const int model = answer[9] + 1;
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  // The texts change only here, after every exchange has succeeded, so the grid never mixes values
  // of two polls.
  for (int row = 1; row <= 27; ++row) Texts[static_cast<size_t>(row)] = Km5Number(row, values[static_cast<size_t>(row - 1)]);
  Texts[28] = "КМ-5-" + std::to_string(model);
  Texts[29] = time_text;
  Texts[30] = date_text;
  view_->Refresh();
  Write("Данные получены...Сеанс завершен...");
  return true;
}

// Asks the given address for the number in bytes 5..8 of its answer to command 0, low byte first,
// and returns nothing if the port or the exchange fails. Address and the grid texts stay as they
// are, and a refused address text does not block it because the caller supplies the address.
std::optional<uint32_t> Km5Session::Identify(uint32_t address) {
  if (!Channel.Held() && !OpenPort()) return std::nullopt;
  Channel.Purge();
  std::array<uint8_t, kTbnRequestSize> request{};
  std::array<uint8_t, kTbnAnswerBufferSize> answer{};
  TbnMakeRequest(request, address, 0);
  Write("Обращение к теплосчетчику: Команда 0...");
  if (!Exchange(request, answer)) return std::nullopt;
  wire::ByteReader reader(std::span<const uint8_t>(answer).subspan(5, 4));
  return reader.U32Le();
}

}  // namespace heat
