/*
 * Talks to the meters over one serial connection: a request is built, sent and checked, and its
 * answer becomes texts for the window. Both sessions go through Merc200Link::Send, which completes
 * the frame, and Exchange, which sends it and repeats it after a short answer. Request and answer
 * share Link.Request, so AnswerData has to be used before the next Send. The polls open the
 * channel themselves; the table reads and the writes rely on one already open. Link errors are
 * reported where they are found, so callers just pass on false.
 */
#include "electricity/merc200_session.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/merc_fields.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace electricity {

namespace {

// Trims blanks off both ends.
std::string Merc200Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // A text of blanks alone ends here: substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// ---- the exchange ----

Merc200Link::Merc200Link(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, std::string no_answer)
    : connection_(connection), log_(log), view_(view), no_answer_(std::move(no_answer)) {}

// The journal is optional; without one the exchange runs the same and nothing is written.
void Merc200Link::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

void Merc200Link::ShowError(const std::string& text) {
  Journal(text);
  if (view_) view_->ReportError(text);
}

// An answer is 4 address bytes, the command, the data and 2 CRC bytes, so 7 bytes carry no data
// and 23 carry 16. Anything shorter than 7 gives an empty span, which also keeps length - 7 from
// wrapping. The span points into Request.Answer and holds just until the next exchange overwrites
// it.
std::span<const uint8_t> Merc200Link::AnswerData() const {
  const size_t length = std::min<size_t>(Request.AnswerLength, sizeof Request.Answer);
  if (length < 7) return {};
  return std::span<const uint8_t>(Request.Answer + 5, length - 7);
}

bool Merc200Link::Send(uint8_t command, std::span<const uint8_t> data, uint8_t answer_length) {
  // Data starts at byte 5, behind the address and the command. The loop keeps two bytes free for
  // the CRC, hence n + 2 below: one data byte makes n = 6 and a frame of 8 bytes.
  uint8_t n = 5;
  for (const uint8_t b : data) {
    if (n >= sizeof Request.Frame - 2) break;
    Request.Frame[n++] = b;
  }
  Merc200FinishRequest(Request, command, n);
  return Exchange(static_cast<uint8_t>(n + 2), answer_length);
}

// Guards against a late or foreign answer whose CRC is right. Exchange calls it after the CRC
// check, with the length of the frame it was asked to send.
bool Merc200Link::AnswersRequest(uint8_t n) const {
  // The answer repeats the meter's address and the command. A new network
  // address is answered under the new one.
  if (Request.AnswerLength < 5 || n < 7) return false;
  const uint8_t* answer = Request.Answer;
  if (answer[4] != Request.Frame[4]) return false;
  if (std::equal(answer, answer + 4, Request.Frame)) return true;
  // Only command 0x00 may be answered under another address. Its frame is 4 + 1 + 4 + 2 = 11 bytes
  // with the new address at bytes 5..8, so n >= 11 makes sure that those four bytes were really
  // part of the request.
  return Request.Frame[4] == 0x00 && n >= 11 && std::equal(answer, answer + 4, Request.Frame + 5);
}

// Sends the frame and waits until the expected count has come. Only a short answer leads to
// another round; a failed send, silence, a surplus, a wrong CRC or a foreign answer ends the
// exchange at once with a report. The answer_length given must fit Request.Answer, since a
// complete answer is copied whole; the longest asked for by the sessions is 23.
bool Merc200Link::Exchange(uint8_t n, uint8_t answer_length) {
  const size_t sent = std::min<size_t>(n, sizeof Request.Frame);
  const std::span<const uint8_t> frame(Request.Frame, sent);
  // With Echo the line returns the request first: a relay write of 8 bytes with a 7-byte answer
  // then waits for 15.
  const size_t expected = answer_length + (Echo ? sent : 0);
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = TimeOut;
  options.settle_ms = 5;
  for (int attempt = 0;;) {
    // Drops the previous answer, so that after a failed send AnswerData is empty instead of
    // showing old data.
    Request.AnswerLength = 0;
    if (attempt > 0) Journal(" Повторная попытка номер: " + std::to_string(attempt));
    Journal(" Посылаем байт: " + std::to_string(sent) + ", ждем ответа длиной " + std::to_string(answer_length) +
            " байт");
    if (log_) log_->write_out_bytes(frame.data(), frame.size());
    const int32_t count = exchange.SendAndWait(frame, expected, options);
    // A negative count means the exchange itself failed. None of these faults is repeated, not
    // even a missing answer, so a dead line costs one time-out and not eleven.
    if (count < 0) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::OutQueue:
          ShowError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          break;
        case devkit::ExchangeFault::Drain:
          ShowError(exchange.NamingPort("Передатчику не удается послать байты ..."));
          break;
        case devkit::ExchangeFault::InQueue:
          ShowError(exchange.NamingPort("Не удается определить количество принятых байт..."));
          break;
        case devkit::ExchangeFault::NoAnswer:
          ShowError(no_answer_);
          break;
        default:
          ShowError(exchange.NamingPort("Не удалось послать запрос..."));
          break;
      }
      return false;
    }
    const size_t received = static_cast<size_t>(count);
    std::vector<uint8_t> bytes(received);
    if (!exchange.Take(bytes)) {
      ShowError("Не удается выбрать байты из буфера...");
      return false;
    }
    if (log_) log_->write_in_bytes(bytes.data(), bytes.size());
    if (received == expected) {
      // Skips the echo: of 15 bytes received for a 7-byte answer, copying starts at byte 8.
      // Without Echo it starts at 0.
      const size_t from = expected - answer_length;
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), Request.Answer);
      Request.AnswerLength = answer_length;
      if (!Merc200CheckReply(Request)) {
        ShowError("Ошибка в контрольной сумме ответа...");
        return false;
      }
      if (!AnswersRequest(n)) {
        ShowError("Ответ не соответствует запросу...");
        return false;
      }
      return true;
    }
    const std::string text = "Получено байт: " + std::to_string(received) + " вместо " + std::to_string(expected);
    if (received > expected) {
      // Too long an answer is not repeated; it is reported at once, so that
      // the poll it ends does not stop without a word.
      ShowError(text);
      return false;
    }
    // A short answer is kept as far as it fits, with its true length. It has passed no CRC check,
    // so AnswerData means something only after Send has returned true.
    const size_t kept = std::min(received, sizeof Request.Answer);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), Request.Answer);
    Request.AnswerLength = static_cast<uint8_t>(kept);
    // Attempts count from 0, so attempt 10 is the eleventh and last send. The earlier short
    // answers are only journaled; the operator sees a message for the last one alone.
    if (attempt == kMerc200Sends - 1) {
      ShowError(text);
      return false;
    }
    Journal(text);
    ++attempt;
    sys::Sleep(50);
    // Counts repeats, not sends, and adds up over exchanges until the caller clears it: one
    // request given up after eleven sends adds 10.
    ++RetryCount;
  }
}

// ---- the Mercury 200 window ----

std::optional<uint32_t> Merc200AddressFromText(const std::string& text, bool is200, std::string* refusal) {
  // The whole text must be one number in the range; only then is it cut down to an address. For a
  // Mercury 200 the serial number 12345678 passes and gives 12345678 % 1000000 = 345678, while for
  // a Mercury 203 the same text stays 12345678.
  const int64_t last = is200 ? kMerc200LastSerial : kMerc203LastAddress;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, last);
  if (!number) {
    if (refusal)
      *refusal = std::string(is200 ? "Серийный номер: " : "Адрес: ") +
                 foundation::FieldRangeMessage(text, 0, static_cast<double>(last));
    return std::nullopt;
  }
  // A Mercury 200 answers to the last six digits of its serial number.
  return static_cast<uint32_t>(is200 ? *number % 1000000 : *number);
}

Merc200Session::Merc200Session(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, uint8_t channel,
                               const std::string& address_text, bool is200)
    : Link(connection, log, view, "Меркурий не отвечает..."),
      Is203(!is200),
      Channel(channel),
      connection_(connection),
      view_(view) {
  // AddressText is only shown, in the caption and the journal; the requests use Request.Address,
  // set once here. Changing AddressText later therefore does not redirect this session, unlike
  // Merc203Session. A text that is no address leaves address 0, so it must be refused before a
  // session is made.
  AddressText = is200 ? Merc200Trimmed(address_text) : address_text;
  MercAddressFromText(std::to_string(Merc200AddressFromText(address_text, is200).value_or(0)), Link.Request.Address);
  ModelName = is200 ? "Меркурий-200" : "Меркурий-203";
  ReadFlags.fill(true);
}

// Has to succeed before the table reads, which do not open the channel. A port still held is only
// purged, so that bytes left from an earlier exchange are not taken for the next answer.
bool Merc200Session::EnsureChannel() {
  if (link_layer::AdapterPortHeld(ChannelOpen, connection_)) {
    connection_->AdapterPurge();
    return true;
  }
  // Speed code 6 is 9600 baud: Merc203Session passes BaudIndex + 1, and its index 5 is 9600.
  if (!connection_ || !connection_->AdapterOpen(Channel, 6, 0, 0, 0)) {
    Link.ShowError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") +
                                          (connection_ ? connection_->GetErrorDescription() : std::string()),
                                      connection_));
    return false;
  }
  ChannelOpen = true;
  Link.Journal("Установка параметров обмена 9600,N,1...");
  const std::string name = connection_->AdapterDescribe(100);
  connection_->AdapterPurge();
  if (view_) view_->SetCaption("Электросчетчик " + ModelName + " №" + AddressText + "  [" + name + "]");
  Link.Journal("Электросчетчик " + ModelName + " №" + AddressText);
  Link.Journal("Подключение: " + name);
  return true;
}

// Old values go first and DataFresh turns true only at the very end. After a failure the rows read
// so far stay filled, the others are empty and DataFresh is false, so a partial pass can be told
// from a complete one.
bool Merc200Session::PollPass() {
  Values.fill(std::string());
  DataFresh = false;
  ++ReadCount;
  if (view_) {
    view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
    view_->SetStatus(1, "Запрос параметров счетчика...");
    view_->SetStatus(2, "");
    view_->Refresh();
  }
  // Index 0 selects nothing although the constructor sets it too, so it must not count as a chosen
  // read.
  if (std::none_of(ReadFlags.begin() + 1, ReadFlags.end(), [](bool f) { return f; })) {
    Link.ShowError("Не заданы читаемые параметры...");
    return false;
  }
  Link.RetryCount = 0;
  if (!EnsureChannel()) return false;
  if (PendingLoadControl >= 0) {
    const uint8_t code = static_cast<uint8_t>(PendingLoadControl);
    // Cleared before the write: a load-control command that fails is reported once and is not sent
    // again by the next poll.
    PendingLoadControl = -1;
    if (!Link.Send(0x71, std::span<const uint8_t>(&code, 1), 7)) return false;
  }
  for (int flag = 1; flag <= kMerc200ReadCount; ++flag) {
    if (!ReadFlags[static_cast<size_t>(flag)]) continue;
    // Flags count from 1 and the table from 0. The flag also picks the decoding in
    // Merc200ReadCells, so both must keep the same order.
    const Merc200Read& read = Merc200Reads()[static_cast<size_t>(flag - 1)];
    // A Mercury 200 is never asked for the load control; the row says so and the poll goes on,
    // where an unanswered request would end it.
    if (flag == kMerc200LoadControlFlag && !Is203) {
      Values[21] = "Не поддерживается";
      continue;
    }
    Link.Journal(read.journal);
    const uint8_t data = static_cast<uint8_t>(read.data);
    // A negative read.data means no data byte: the span then has length 0 and the cast value is
    // not sent.
    if (!Link.Send(read.command, std::span<const uint8_t>(&data, read.data >= 0 ? 1 : 0), read.answer_length))
      return false;
    for (const auto& [row, text] : Merc200ReadCells(flag, Link.AnswerData(), &Holidays))
      Values[static_cast<size_t>(row)] = text;
    if (view_) view_->Refresh();
  }
  DataFresh = true;
  if (view_) {
    view_->SetStatus(1, "Данные получены...");
    view_->SetStatus(2, "Повторов: " + std::to_string(Link.RetryCount));
  }
  Link.Journal("Данные получены...");
  return true;
}

// One request a month, with the month 0..11 as its data byte. The answer of 23 bytes holds 16 data
// bytes, four tariffs of 4 bytes, for columns 1..4 of row m + 1. The channel must already be open.
bool Merc200Session::ReadEnergyTable(EnergyTableView* table) {
  for (uint8_t m = 0; m < 12; ++m) {
    const std::string month = Merc200MonthNames()[m];
    Link.Journal("Чтение накопленной энергии за " + month);
    if (!Link.Send(0x32, std::span<const uint8_t>(&m, 1), 23)) return false;
    // The first cell of a row tells whether the table window still exists; false ends the reading
    // without a message.
    if (!table->SetCell(m + 1, 0, "За " + month + " (кВт*ч)")) return false;
    const std::array<std::string, 4> cells = Merc200MonthEnergyCells(Link.AnswerData());
    for (int t = 0; t < 4; ++t) table->SetCell(m + 1, t + 1, cells[static_cast<size_t>(t)]);
  }
  Link.Journal("Данные получены...");
  return true;
}

bool Merc200Session::ReadZoneTable(EnergyTableView* table) {
  for (int m = 0; m < 12; ++m) {
    for (int t = 0; t < 8; ++t) {
      const std::string month = Merc200MonthNames()[static_cast<size_t>(m)];
      const std::string day = Merc200DayTypes()[static_cast<size_t>(t)];
      Link.Journal("Чтение таблицы переключений тарифных зон за " + month + ": " + day);
      // The month goes into the high half of the byte and the day type into the low one: March (2)
      // and Saturday (5) give 2 * 16 + 5 = 37, shown in row 2 * 8 + 5 + 1 = 22. The largest code,
      // 11 * 16 + 7 = 183, fits a byte.
      const uint8_t code = static_cast<uint8_t>(m * 16 + t);
      if (!Link.Send(0x31, std::span<const uint8_t>(&code, 1), 23)) return false;
      const int row = m * 8 + t + 1;
      if (!table->SetCell(row, 0, "Месяц-" + month + ": " + day)) return false;
      const std::array<std::string, 8> cells = Merc200ZoneCells(Link.AnswerData());
      for (int c = 0; c < 8; ++c) table->SetCell(row, c + 1, cells[static_cast<size_t>(c)]);
      // These are 96 requests in a row. Refresh lets the window handle its messages in between, so
      // the table may be closed here, which the next SetCell then reports.
      if (view_) view_->Refresh();
    }
  }
  Link.Journal("Данные получены...");
  return true;
}

// ---- the Mercury 203 window ----

Merc203Session::Merc203Session(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, uint8_t channel,
                               std::string address_text)
    : Link(connection, log, view, "Меркурий-203 не отвечает..."),
      AddressText(std::move(address_text)),
      Channel(channel),
      connection_(connection),
      view_(view) {
  MercAddressFromText(std::to_string(Merc200AddressFromText(AddressText, false).value_or(0)), Link.Request.Address);
}

// Runs before each poll and each write because the window may change AddressText at any time. On
// refusal the request keeps its former address, so the caller must stop and not send.
bool Merc203Session::TakeAddress() {
  std::string refusal;
  const std::optional<uint32_t> address = Merc200AddressFromText(AddressText, false, &refusal);
  if (!address) {
    // No meter the operator did not name is called (never the broadcast 0).
    if (view_) view_->ReportError(refusal);
    return false;
  }
  MercAddressFromText(std::to_string(*address), Link.Request.Address);
  return true;
}

bool Merc203Session::OpenChannelAtBaud() {
  // The corrected index is stored back, so the window and the journal agree with the speed used.
  // Index 0 gives 300 baud and code 1.
  BaudIndex = std::clamp(BaudIndex, 0, 5);
  Link.Journal("Установка посл.интерфейса: скорость=" + std::to_string(kBauds[static_cast<size_t>(BaudIndex)]) +
               " Четность: NO");
  if (!connection_ || !connection_->AdapterOpen(Channel, BaudIndex + 1, 0, 0, 0)) {
    Link.ShowError(devkit::NamingPort("Ошибка подключения: " +
                                          (connection_ ? connection_->GetErrorDescription() : std::string()) + " [" +
                                          std::to_string(connection_ ? connection_->GetLastError() : 0) + "]",
                                      connection_));
    return false;
  }
  ChannelOpen = true;
  return true;
}

bool Merc203Session::PollPass() {
  Values.fill(std::string());
  DataFresh = false;
  ++ReadCount;
  if (view_) {
    view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
    view_->SetStatus(1, "Запрос параметров счетчика...");
    view_->SetStatus(2, "");
    view_->Refresh();
  }
  // The port is opened at BaudIndex only when it is not held; a changed index has no effect on a
  // port that stays open.
  if (!link_layer::AdapterPortHeld(ChannelOpen, connection_)) {
    if (!OpenChannelAtBaud()) return false;
    const std::string caption = "Прибор адрес " + AddressText + "  [" + connection_->AdapterDescribe(100) + "]";
    if (view_) view_->SetCaption(caption);
    Link.Journal(caption);
  }
  connection_->AdapterPurge();
  if (!TakeAddress()) return false;
  for (const Merc203Read& read : Merc203Reads()) {
    Link.Journal(read.journal);
    const uint8_t data = static_cast<uint8_t>(read.data);
    if (!Link.Send(read.command, std::span<const uint8_t>(&data, read.data >= 0 ? 1 : 0), read.answer_length)) {
      // A meter without reactive power still gets the rest of the poll.
      if (read.command == 0x86) continue;
      return false;
    }
    for (const auto& [row, text] : Merc203ReadCells(read, Link.AnswerData(), DecimalSeparator))
      Values[static_cast<size_t>(row)] = text;
    if (view_) view_->Refresh();
  }
  DataFresh = true;
  if (view_) {
    view_->SetStatus(1, "Данные получены...");
    view_->SetStatus(2, "Последний успешный: " + AddressText);
  }
  Link.Journal("Данные получены...");
  return true;
}

// One code byte makes a frame of 8 bytes; the answer of 7 bytes is a bare confirmation without
// data. The channel must be open, as only PollPass opens it.
bool Merc203Session::WriteRelay(bool on) {
  if (!TakeAddress()) return false;
  Link.Journal("Запись состояния реле...");
  const uint8_t code = on ? kMercLoadOn : kMercLoadOff;
  return Link.Send(0x71, std::span<const uint8_t>(&code, 1), 7);
}

bool Merc203Session::WriteAddress(bool group, const std::string& text) {
  // The meter takes the new address at once: a text that is not one whole
  // number of the address range ("42x", "abc", too long) is refused with
  // the range, never sent as its leading digits or as 0.
  constexpr int64_t kLast = 4294967294LL;  // 0 and 0xFFFFFFFF are no meter's address
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, kLast);
  if (!value) {
    if (view_) view_->ReportError(foundation::FieldRangeMessage(text, 1, static_cast<double>(kLast)));
    return false;
  }
  // The new address is checked first, then the current one that the request is sent to.
  // AddressText is not changed here: after a successful write of the network address the caller
  // has to set it, or the next request still calls the old address.
  if (!TakeAddress()) return false;
  uint8_t address[4] = {};
  MercAddressFromText(std::to_string(*value), address);
  Link.Journal(group ? "Установка группового адреса..." : "Установка Сетевого адреса...");
  return Link.Send(group ? 0x01 : 0x00, std::span<const uint8_t>(address, 4), 7);
}

}  // namespace electricity
