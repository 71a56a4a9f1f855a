/*
 * Carries on the CE303 dialogue over the adapter channel. SignOn opens the port if needed and must
 * succeed before SelectProgrammingMode, the reads, the writes and the password; SendBreak ends the
 * dialogue. These methods build Request as 7-bit text, with the block check where the message has
 * one. SendRequest then adds parity in place, and Exchange collects, checks and strips the reply
 * into Answer and AnswerLength, from which GetOperand takes bracketed values. Request and Answer
 * are shared by all commands, so a result must be taken before the next one is sent.
 */
#include "electricity/ce303_session.h"

#include <algorithm>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"

namespace electricity {

// The starting character is left out, but a later STX counts. For SOH 'B' '0' ETX the sum is 0x42
// + 0x30 + 0x03 = 0x75.
uint8_t Ce303Bcc(const std::string& text) {
  const size_t first = text.find_first_of(std::string{char(kCe303Soh), char(kCe303Stx)});
  if (first == std::string::npos) return 0;
  unsigned sum = 0;
  for (size_t i = first + 1; i < text.size(); ++i) sum += static_cast<uint8_t>(text[i]);
  return static_cast<uint8_t>(sum & 0x7F);
}

// '1' (0x31) has three ones and becomes 0xB1; '0' (0x30) has two and stays. The incoming bit 7 is
// ignored, so applying this twice changes nothing.
uint8_t Ce303EvenParity(uint8_t c) {
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) ones += (c >> bit) & 1;
  return static_cast<uint8_t>((c & 0x7F) | (ones % 2 ? 0x80 : 0));
}

const char* Ce303AnswerFault(std::span<const uint8_t> answer, bool with_bcc) {
  // Parity has to be tested on the raw bytes, before the copy below drops bit 7 for the block
  // check.
  for (const uint8_t c : answer)
    if (Ce303EvenParity(c) != c) return "Ошибка чётности в ответе...";
  if (!with_bcc) return nullptr;
  std::string text;
  for (const uint8_t c : answer) text += static_cast<char>(c & 0x7F);
  const size_t etx = text.find(static_cast<char>(kCe303Etx));
  // An answer without ETX is the meter's ACK or NAK, which carry no BCC,
  // or a block cut short.
  if (etx == std::string::npos)
    return text.size() == 1 && (text[0] == static_cast<char>(kCe303Ack) || text[0] == static_cast<char>(kCe303Nak))
               ? nullptr
               : "Неполный ответ...";
  // The first test guards the read of the character after ETX. The sum runs through ETX itself:
  // for STX "(1)" ETX it is 0x28 + 0x31 + 0x29 + 0x03 = 0x85, so the BCC is 0x05.
  if (etx + 1 >= text.size() || (text[0] != static_cast<char>(kCe303Soh) && text[0] != static_cast<char>(kCe303Stx)) ||
      static_cast<uint8_t>(text[etx + 1]) != Ce303Bcc(text.substr(0, etx + 1)))
    return "Ошибка контрольной суммы ответа...";
  return nullptr;
}

std::string Ce303Operand(std::span<const uint8_t> answer, int n) {
  int seen = 0;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] != '(') continue;
    // Skips the first n brackets: in "A(1.5)(2)" n = 0 gives "1.5" and n = 1 gives "2".
    if (seen++ < n) continue;
    std::string text;
    for (size_t k = i + 1; k < answer.size() && answer[k] != ')'; ++k) text += static_cast<char>(answer[k]);
    return text;
  }
  return {};
}

Ce303Session::Ce303Session(TZVDConnection* connection, uint8_t channel, SERIAL_LOG* log,
                           std::function<void(const std::string&)> report)
    : Channel(channel), connection_(connection), log_(log), report_(std::move(report)) {}

void Ce303Session::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

// Quiet silences the window's report but not the journal.
void Ce303Session::ReportError(const std::string& text) {
  Journal(text);
  if (Quiet) return;
  if (report_) report_(text);
}

std::string Ce303Session::GetOperand(int n) const {
  return Ce303Operand(std::span<const uint8_t>(Answer.data(), AnswerLength), n);
}

// An index outside 0..5 falls back to 9600. BaudIndex is not changed here, and BaudChar builds the
// option select from it, so the caller must keep the two equal.
bool Ce303Session::SetPortSpeed(int index) {
  if (index < 0 || index > 5) index = 5;
  Journal("Установка посл.интерфейса: скорость=" + std::to_string(kCe303Bauds[index]) + " Четность: NO");
  // The adapter's speed codes start at 1: index 5, 9600 baud, is passed as 6.
  if (!connection_ || !connection_->AdapterOpen(Channel, index + 1, 0, 0, 0)) {
    ReportError(devkit::NamingPort("Ошибка подключения: " +
                                       (connection_ ? connection_->GetLastErrorText() : std::string()) + " [" +
                                       std::to_string(connection_ ? connection_->GetLastError() : 0) + "]",
                                   connection_));
    return false;
  }
  SpeedApplied = true;
  return true;
}

// Discards leftovers of an earlier exchange, which would otherwise be read as the start of the
// next answer. The count is taken once, so bytes arriving during the loop stay queued.
bool Ce303Session::DropWaiting() {
  int32_t waiting = 0;
  if (!connection_ || !connection_->AdapterGetInQueue(&waiting)) {
    ReportError(devkit::NamingPort("Не удается определить количество принятых байт...", connection_));
    return false;
  }
  for (int32_t i = 0; i < waiting; ++i) {
    uint8_t dropped = 0;
    if (!connection_->AdapterRead(&dropped, 1)) {
      ReportError("Не удается выбрать байты из буфера...");
      return false;
    }
  }
  return true;
}

bool Ce303Session::SendRequest() {
  if (!DropWaiting()) return false;
  if (JournalRequests && log_) {
    Journal(" Посылаем строку длиной: " + std::to_string(Request.size()) + ", ждем в ответ строку");
    log_->write_out_bytes(reinterpret_cast<const uint8_t*>(Request.data()), Request.size());
  }
  // Request itself is rewritten, so the block check must already be in it. A retry passes through
  // here again without harm, since the parity is worked out from bits 0..6.
  for (char& c : Request) c = static_cast<char>(Ce303EvenParity(static_cast<uint8_t>(c)));
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.drain_asks = 1000;
  if (exchange.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Request.data()), Request.size()),
                    options))
    return true;
  switch (exchange.fault()) {
    case devkit::ExchangeFault::OutQueue: ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике...")); break;
    case devkit::ExchangeFault::Drain: ReportError(exchange.NamingPort("Передатчику не удается послать байты ...")); break;
    default: ReportError(exchange.NamingPort("Не удалось послать запрос...")); break;
  }
  return false;
}

// An `end` of 0 means no end character: the answer then ends by silence, by the cap or by a full
// buffer. Read Answer only after true; if sending fails, AnswerLength still holds the previous
// answer's length.
bool Ce303Session::Exchange(uint8_t end, bool with_bcc) {
  if (!SendRequest()) return false;
  AnswerLength = 0;
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.settle_ms = 0;
  // The silence time is at least 1 ms, and the cap is never below TimeOut; the defaults give 300
  // and 10000 ms.
  options.quiet_ms = static_cast<int>(std::max<uint32_t>(1, TimeOut));
  options.timeout_ms = static_cast<int>(std::max(AnswerCap, TimeOut));
  // The end character is recognised as read (bit 7 included); with a BCC
  // one more character completes the answer.
  const auto complete = [end, with_bcc](std::span<const uint8_t> so_far, size_t) {
    if (end == 0) return false;
    // Compared with raw bytes. LF (0x0A) and ETX (0x03) have two ones each, so their parity bit is
    // 0 and they match as they are; an end character with an odd number of ones would have to be
    // passed with bit 7 set.
    const auto at = std::find(so_far.begin(), so_far.end(), end);
    if (at == so_far.end()) return false;
    return !with_bcc || at + 1 != so_far.end();
  };
  // A full buffer ends the answer: nothing is stored beyond it.
  const devkit::ByteExchange::Collected got = exchange.Collect(Answer, options, complete);
  if (got.count < 0) {
    ReportError(exchange.fault() == devkit::ExchangeFault::Read ? "Не удается выбрать байты из буфера..."
                                                                : exchange.NamingPort("Не удается определить количество принятых байт..."));
    return false;
  }
  AnswerLength = static_cast<size_t>(got.count);
  if (log_ && AnswerLength > 0) log_->write_in_bytes(Answer.data(), AnswerLength);
  if (AnswerLength == 0) {
    ReportError("Счётчик CE303 не отвечает...");
    return false;
  }
  const std::span<const uint8_t> received(Answer.data(), AnswerLength);
  // Must come before the loop that clears bit 7, because `received` is a view of the same bytes.
  const char* fault = Ce303AnswerFault(received, with_bcc);
  for (size_t i = 0; i < AnswerLength; ++i) Answer[i] &= 0x7F;
  if (fault != nullptr) {
    // Nothing of a damaged answer is read.
    AnswerLength = 0;
    ReportError(fault);
    return false;
  }
  return true;
}

// SignedOn is dropped first, so a failed repeat leaves the session signed off and the commands
// that need it refuse to run.
bool Ce303Session::SignOn(const std::string& address) {
  if (SignedOn) {
    Journal("Повторное подключение к счётчику:" + address);
    SignedOn = false;
  }
  SignOnAddress = address;
  Request = "/?" + address + "!\r\n";
  // SetPortSpeed also refuses a null connection, which the purge below relies on.
  if (!SpeedApplied && !SetPortSpeed(BaudIndex)) return false;
  connection_->AdapterPurge();
  if (!Exchange(kCe303Lf, false)) return false;
  // The shortest usable answer has '/', three vendor characters, the one at index 4 and one of the
  // device name.
  if (AnswerLength < 6) {
    ReportError("Слишком короткий ответ ...");
    return false;
  }
  if (Answer[0] != '/') {
    ReportError("Нет начального символа / ...");
    return false;
  }
  // From "/ABC5XYZ" CR LF come VendorId "ABC" and DeviceId "XYZ". The character at index 4, the
  // baud rate identification of IEC 62056-21, is passed over because the speed stays as set.
  VendorId.assign(reinterpret_cast<const char*>(Answer.data()) + 1, 3);
  DeviceId.clear();
  for (size_t i = 5; i < AnswerLength && DeviceId.size() < 32; ++i) {
    if (Answer[i] == kCe303Cr || Answer[i] == kCe303Lf) break;
    DeviceId += static_cast<char>(Answer[i]);
  }
  SignedOn = true;
  Journal("VendorId:" + VendorId);
  Journal("DeviceId:" + DeviceId);
  return true;
}

bool Ce303Session::SelectProgrammingMode() {
  if (!SignedOn) return false;
  // With the default BaudIndex of 5 this is ACK "051" CR LF; the last digit asks for programming
  // mode.
  Request = std::string{char(kCe303Ack), '0', BaudChar(), '1', char(kCe303Cr), char(kCe303Lf)};
  connection_->AdapterPurge();
  if (!Exchange(kCe303Etx, true)) return false;
  // A lone ACK or NAK passes the check in Exchange, so it is turned away here, before Answer[1]
  // and Answer[2] are looked at.
  if (AnswerLength < 3) {
    ReportError("Слишком короткий ответ ...");
    return false;
  }
  if (Answer[0] != kCe303Soh) {
    ReportError("Нет начального символа SOH ...");
    return false;
  }
  switch (Answer[1]) {
    case 'B': ReportError("Получена команда BREAK ..."); return false;
    case 'P':
      // Other 'P' answers are accepted too but leave SecurityOperand as it was.
      if (Answer[2] == '0') SecurityOperand = GetOperand(0);
      return true;
    case 'E':
    case 'R':
    case 'W': return true;
    default: ReportError("Не опознан символ поля команды ..."); return false;
  }
}

// `attempts` counts all sends, so Retries = 4 means at most four, and each failed one makes its
// own report. A lone NAK is a valid answer and ends the loop with true; the caller tells it from
// ACK by Answer[0].
bool Ce303Session::Command(uint8_t end, bool with_bcc, int attempts) {
  connection_->AdapterPurge();
  for (int i = 0; i < attempts; ++i)
    if (Exchange(end, with_bcc)) return true;
  return false;
}

bool Ce303Session::ReadParam(const std::string& name) {
  if (!SignedOn) return false;
  Request = std::string{char(kCe303Soh), 'R', '1', char(kCe303Stx)} + name + char(kCe303Etx);
  // Added last, since the sum must cover everything from 'R' through ETX.
  Request += static_cast<char>(Ce303Bcc(Request));
  return Command(kCe303Etx, true, Retries);
}

// The text is sent as given: the parameter's name and the brackets around its value must already
// be in it.
bool Ce303Session::WriteParam(const std::string& text) {
  if (!SignedOn) return false;
  Request = std::string{char(kCe303Soh), 'W', '1', char(kCe303Stx)} + text + char(kCe303Etx);
  Request += static_cast<char>(Ce303Bcc(Request));
  return Command(kCe303Etx, true, Retries);
}

bool Ce303Session::SendPassword(const std::string& password) {
  if (!SignedOn) return false;
  Request = std::string{char(kCe303Soh), 'P', '1', char(kCe303Stx), '('} + password + ')' + char(kCe303Etx);
  Request += static_cast<char>(Ce303Bcc(Request));
  // Waits for no end character and checks no BCC, so true means that some answer with good parity
  // came, not that the password was accepted.
  return Command(0, false, Retries);
}

bool Ce303Session::SendBreak() {
  Request = std::string{char(kCe303Soh), 'B', '0', char(kCe303Etx)};
  Request += static_cast<char>(Ce303Bcc(Request));
  // Cleared before sending: even if the break fails to go out, a new SignOn is needed. No answer
  // is awaited.
  SignedOn = false;
  if (connection_) connection_->AdapterPurge();
  return SendRequest();
}

}  // namespace electricity
