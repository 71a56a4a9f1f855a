#include "heat/sa94_session.h"

#include <array>
#include <optional>

#include "devkit/byte_exchange.h"
#include "foundation/typed_number.h"
#include "heat/meter_view.h"
#include "link/controller_connection.h"

namespace heat {

namespace {

// The meter number of the table's address text: a whole decimal number of
// the 20 bits the wake-up carries.
std::optional<uint32_t> Sa94NumberOf(const std::string& text) {
  const auto number = foundation::ReadFieldInteger(text, 0, Sa94Session::kSa94MaxNumber);
  if (!number) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// The texts of the exchange faults while waiting for an answer.
std::string Sa94FaultText(const devkit::ByteExchange& exchange, const char* no_answer, std::string no_send) {
  switch (exchange.fault()) {
    case devkit::ExchangeFault::NoAnswer:
      return no_answer;
    case devkit::ExchangeFault::InQueue:
      return exchange.NamingPort("Не удается определить количество принятых байт...");
    case devkit::ExchangeFault::Read:
      return "Не удается выбрать байты из буфера...";
    default:
      return no_send;
  }
}

}  // namespace

Sa94Session::Sa94Session(TZVDConnection* connection, MeterView* view, uint8_t port, const std::string& address_text)
    : Number(Sa94NumberOf(address_text).value_or(0)),
      AddressText(address_text),
      Values(kSa94Rows),
      number_taken_(Sa94NumberOf(address_text).has_value()),
      view_(view) {
  Channel.connection = connection;
  Channel.port = port;
}

bool Sa94Session::Fail(const std::string& text) {
  view_->ReportError(Channel.WithLostPort(text));
  return false;
}

bool Sa94Session::Poll(int speed_index) {
  // An address that is no meter number wakes no meter (nor another one).
  if (!number_taken_) return Fail(foundation::FieldRangeMessage(AddressText, 0, kSa94MaxNumber));
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика...");
  DataFresh = false;
  view_->Refresh();
  // Open but not held: the port was lost (a pulled adapter), maybe in the
  // middle of a poll that left the meter awake.
  bool cut = false;
  if (!Channel.Held()) {
    cut = Channel.port_open;
    const std::string error = Channel.Open(speed_index, 0, kParityEven);
    if (!error.empty()) return Fail(error);
    view_->SetCaption(Channel.Caption("Теплосчетчик SA-94/2M", std::to_string(Number)));
  }
  Channel.Purge();
  if (cut) {
    // An awake meter takes no wake-up: the cut poll's session is ended
    // first, as every poll ends its own.
    const uint8_t end = kSa94EndByte;
    Channel.connection->AdapterWrite(&end, 1);
  }
  if (!WakeUp()) return false;
  for (int row = 1; row < kSa94Rows; ++row) {
    const std::optional<uint8_t> code = Sa94RowCode(row);
    if (code && !ReadRow(row, *code)) return false;
  }
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  const uint8_t end = kSa94EndByte;
  Channel.connection->AdapterWrite(&end, 1);
  view_->Refresh();
  return true;
}

bool Sa94Session::WakeUp() {
  devkit::ByteExchange exchange(Channel.connection);
  devkit::ExchangeOptions options;
  options.timeout_ms = 2 * ExchangeTimeOut;  // asks 2 ms apart
  const std::array<uint8_t, 3> wake = Sa94WakeUp(Number);
  const int32_t count = exchange.SendAndWait(wake, 1, options);
  if (count < 0)
    return Fail(Sa94FaultText(exchange, "SA-94/2M не найден...", exchange.NamingPort("Не удалось послать запрос...")));
  if (count > 1) return Fail("Получено слишком много данных - SA-94/2M не найден...");
  std::array<uint8_t, 1> acknowledgement{};
  if (!exchange.Take(acknowledgement)) return Fail("Не удается выбрать байты из буфера...");
  return true;
}

bool Sa94Session::ReadRow(int row, uint8_t code) {
  devkit::ByteExchange exchange(Channel.connection);
  devkit::ExchangeOptions options;
  options.timeout_ms = ExchangeTimeOut;
  const uint8_t request[1] = {code};
  const int32_t count = exchange.SendAndWait(request, 4, options);
  if (count < 0)
    return Fail(Sa94FaultText(exchange, "Нет ответа от SA-94/2M...", exchange.NamingPort("Не удалось послать команду...")));
  if (count != 4) return Fail("Не получены данные от SA-94/2M..");
  std::array<uint8_t, 4> answer{};
  if (!exchange.Take(answer)) return Fail("Не удается выбрать байты из буфера...");
  Values[static_cast<size_t>(row)] = Sa94ValueText(row, answer);
  return true;
}

}  // namespace heat
