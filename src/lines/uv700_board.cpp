/*
 * Reads six status words from a lift controller over Host Link text frames and turns them into a
 * picture index and a hint. Uv700Board::Read drives the path: it gets the port ready, builds the
 * request, lets Transact send it and collect the answer, has CheckUv700Answer judge the frame,
 * then takes the words out. The free functions keep no state; the board object holds the request,
 * the answer bytes and the last good words. Failures go through ReportFailure, first to the
 * journal and then to on_error.
 */
#include "lines/uv700_board.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/text_hex.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace lines {

namespace {

const char* const kUv700AlarmTexts[16] = {
    "Нарушена цепь безопасности 1 (датчик переподъема) (200.04)",
    "Нарушена цепь безопасности 2 (датчики ловителей, кнопка стоп на крыше))",
    "Повреждение контакторов или попытка их ручного управления",
    "Превышено время движения кабины по шахте",
    "Привод дверей неисправен (превышено время от команды открыть двери..)",
    "Реле фаз ( для модели с трех-фазным мотором)",
    "Ошибка 2А",
    "Ошибка 3А",
    "Принудительное окрытие дверей (охрана шахты)",
    "Ошибка 4А",
    "Ошибка 5А",
    "Авария IR229.11",
    "Авария IR229.12",
    "Авария IR229.13",
    "Авария IR229.14",
    "Авария IR229.15",
};

}  // namespace

uint8_t HostLinkFcs(std::span<const uint8_t> bytes) {
  uint8_t fcs = 0;
  for (uint8_t b : bytes) fcs ^= b;
  return fcs;
}

// Node 5 with "RR", 226 and 6 gives "@05RR02260006", whose XOR is 0x45, so the frame ends in "45*"
// and CR. The command must have at least two characters, and first and count must not be negative.
std::vector<uint8_t> BuildUv700ReadRequest(uint8_t node, const char* command, int first, int count) {
  char text[32];
  // The remainders keep each number within its field, so the text before the check is 13
  // characters long, the length copied below.
  std::snprintf(text, sizeof text, "@%02u%.2s%04d%04d", static_cast<unsigned>(node % 100), command, first % 10000,
                count % 10000);
  std::vector<uint8_t> request(text, text + 13);
  char fcs[4];
  std::snprintf(fcs, sizeof fcs, "%02X", HostLinkFcs(request));
  request.push_back(static_cast<uint8_t>(fcs[0]));
  request.push_back(static_cast<uint8_t>(fcs[1]));
  request.push_back('*');
  request.push_back('\r');
  return request;
}

uint16_t HexWordAt(std::span<const uint8_t> four) {
  uint16_t value = 0;
  // Fewer than four characters give the value of those present: "1F" is 0x001F.
  for (size_t i = 0; i < 4 && i < four.size(); ++i)
    value = static_cast<uint16_t>(value << 4 | HexCharToNibble(static_cast<char>(four[i])));
  return value;
}

bool Uv700AnswerComplete(std::span<const uint8_t> answer) {
  return answer.size() > 2 && answer[answer.size() - 2] == '*' && answer.back() == '\r';
}

std::optional<std::array<uint16_t, kUv700Words>> Uv700AnswerWords(std::span<const uint8_t> answer, bool* code_ok) {
  *code_ok = answer.size() >= 7 && answer[5] == '0' && answer[6] == '0';
  // Needs at least 7 + 24 = 31 bytes. The end of the frame is not looked at here, so the caller
  // runs CheckUv700Answer first. code_ok is already set, which lets the caller tell a refused
  // request from a short answer.
  if (!*code_ok || answer.size() < 7 + 4 * kUv700Words) return std::nullopt;
  std::array<uint16_t, kUv700Words> words{};
  for (int i = 0; i < kUv700Words; ++i) words[static_cast<size_t>(i)] = HexWordAt(answer.subspan(7 + 4 * static_cast<size_t>(i), 4));
  return words;
}

// Judges in a fixed order: node, command, length, then the frame check. With code "00" the whole
// answer is 33 bytes, or 35 with its check; another code also allows 9 or 11. The closing "*" CR
// is counted but not compared, because Transact has already waited for it.
Uv700AnswerCheck CheckUv700Answer(std::span<const uint8_t> answer, std::span<const uint8_t> request,
                                  bool check_required, bool* carries_check) {
  if (carries_check != nullptr) *carries_check = false;
  if (answer.size() < 3 || request.size() < 5 || answer[1] != request[1] || answer[2] != request[2])
    return Uv700AnswerCheck::kOtherNode;
  if (answer.size() < 5 || answer[3] != request[3] || answer[4] != request[4]) return Uv700AnswerCheck::kOtherCommand;
  // "@", node, command, code: 7 bytes; "*" CR: 2 bytes.
  constexpr size_t kHead = 7, kEnd = 2, kWordDigits = 4 * kUv700Words, kCheck = 2;
  // Must come before the subtraction, which is unsigned and would wrap to a huge length.
  if (answer.size() < kHead + kEnd) return Uv700AnswerCheck::kBadLength;
  const size_t between = answer.size() - kHead - kEnd;
  const bool code_ok = answer[5] == '0' && answer[6] == '0';
  bool checked = false;
  if (between == kWordDigits + kCheck || (!code_ok && between == kCheck))
    checked = true;
  else if (between != kWordDigits && (code_ok || between != 0))
    return Uv700AnswerCheck::kBadLength;
  if (!checked) return check_required ? Uv700AnswerCheck::kBadLength : Uv700AnswerCheck::kOk;
  // Set before the check is verified, so it is also true for kBadCheck; it proves something only
  // together with kOk.
  if (carries_check != nullptr) *carries_check = true;
  const size_t at = answer.size() - kEnd - kCheck;
  const auto digit = [](uint8_t c) { return std::isxdigit(c) != 0; };
  // HexCharToNibble alone would let a garbled character pass as a digit of value 0.
  if (!digit(answer[at]) || !digit(answer[at + 1])) return Uv700AnswerCheck::kBadCheck;
  const uint8_t carried = static_cast<uint8_t>(HexCharToNibble(static_cast<char>(answer[at])) << 4 |
                                               HexCharToNibble(static_cast<char>(answer[at + 1])));
  return carried == HostLinkFcs(answer.first(at)) ? Uv700AnswerCheck::kOk : Uv700AnswerCheck::kBadCheck;
}

const char* Uv700AlarmText(int bit) { return bit >= 0 && bit < 16 ? kUv700AlarmTexts[bit] : ""; }

int Uv700SpeedCode(int baud) {
  switch (baud) {
    case 2400: return 4;
    case 4800: return 5;
    case 9600: return 6;
    default: return 7;
  }
}

// The first matching state wins: no answer, fault, open doors, standing, moving. For example,
// IR226 = 0x0302 with the other words 0 means floor 3 (bits 8 to 10) and moving down (bit 1). With
// skip_no_answer set, words that were never read are shown as they are, and zeros look like a lift
// standing at floor 0.
Uv700Picture Uv700PictureOf(const std::array<uint16_t, kUv700Words>& words, bool data_received, bool skip_no_answer,
                            bool blink) {
  const uint16_t ir226 = words[0], ir227 = words[1], ir229 = words[3];
  const std::string floor = std::to_string((ir226 >> 8) & 7);
  if (!skip_no_answer && !data_received) return {7, "Нет ответа от контроллера..."};
  if (ir229 != 0) {
    Uv700Picture p{6, "Неисправность лифта...Этаж " + floor};
    // One hint line is added for each set bit, so several alarms show together.
    for (int bit = 0; bit < 16; ++bit)
      if (ir229 & (1u << bit)) p.hint += std::string("\n") + kUv700AlarmTexts[bit];
    return p;
  }
  if (ir227 & 0x20) return {2, "Двери кабины открыты...Этаж " + floor};
  if ((ir226 & 3) == 0) return {1, "Все в норме...Этаж " + floor};
  // Down is tested first and wins if both direction bits are set. The blink swaps the arrow with
  // the standing picture.
  if (ir226 & 2) return {blink ? 4 : 1, "Кабина движется вниз...Этаж " + floor};
  return {blink ? 5 : 1, "Кабина движется вверх...Этаж " + floor};
}

// The folder is joined to the file name without a separator, so it must end with one.
Uv700Board::Uv700Board(TZVDConnection* connection, uint8_t port_address, const std::string& journal_folder)
    : connection_(connection), port_address_(port_address),
      journal_(std::make_unique<SERIAL_LOG>(journal_folder + "UV700.log")) {
  journal_->show_characters = 1;
}

// Defined here because the header only forward-declares SERIAL_LOG, and unique_ptr needs the
// complete type to delete it.
Uv700Board::~Uv700Board() = default;

void Uv700Board::Journal(const std::string& text) { journal_->write_text(text); }

void Uv700Board::ReportFailure(const std::string& text) {
  Journal(text);
  if (on_error) on_error(text);
}

bool Uv700Board::OpenBoardPort() {
  // The || keeps a null connection from being used; the message below then has no error text from
  // the port.
  if (!connection_ || !connection_->AdapterOpen(port_address_, Uv700SpeedCode(baud), 0, 0, 0)) {
    ReportFailure(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
    return false;
  }
  port_open_ = true;
  const std::string caption = "Плата UV700:   [" + connection_->AdapterDescribe(100) + "]";
  Journal(caption);
  if (on_caption) on_caption(caption);
  // Drops bytes that arrived before the first request, which would otherwise be collected as the
  // start of its answer.
  connection_->AdapterPurge();
  return true;
}

// Sends request_ and gathers the answer into answer_ until "*" CR. Silence fails at once; an
// incomplete answer is retried, up to three sends in all. It returns true for a complete frame
// only, whose contents Read still has to judge.
bool Uv700Board::Transact() {
  devkit::ExchangeOptions options;
  options.drain_asks = 100;
  options.settle_ms = 1;
  // A zero or negative setting falls back to one second.
  options.timeout_ms = timeout_ms > 0 ? timeout_ms : 1000;
  for (int attempt = 0;;) {
    received_ = 0;
    if (journal_->on()) {
      if (attempt > 0) Journal(" Повторная попытка номер: " + std::to_string(attempt));
      Journal(" Посылаем всего байт : " + std::to_string(request_.size()));
      journal_->write_out_bytes(request_.data(), request_.size());
    }
    devkit::ByteExchange exchange(connection_);
    if (!exchange.Send(request_, options)) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::OutQueue:
          ReportFailure(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          break;
        case devkit::ExchangeFault::Drain: ReportFailure(exchange.NamingPort("Передатчику не удается послать байты ...")); break;
        default: ReportFailure(exchange.NamingPort("Не удалось послать запрос...")); break;
      }
      return false;
    }
    const std::span<uint8_t> room(answer_.data(), kUv700AnswerLimit);
    const devkit::ByteExchange::Collected got =
        exchange.Collect(room, options, [&](std::span<const uint8_t> so_far, size_t fresh) {
          // The callback gets the whole answer so far, and the new bytes are its last `fresh`
          // ones; journalling only these keeps each byte from being written twice.
          journal_->write_in_bytes(so_far.data() + so_far.size() - fresh, fresh);
          if (!Uv700AnswerComplete(so_far)) return false;
          Journal("Получен ответ с терминатором ...");
          return true;
        });
    if (got.count < 0) {
      ReportFailure(exchange.fault() == devkit::ExchangeFault::Read ? "Не удается выбрать байты из буфера..."
                                                                     : exchange.NamingPort("Не удается определить количество принятых байт..."));
      return false;
    }
    received_ = static_cast<size_t>(got.count);
    if (got.complete) return true;
    // An overlong answer is not retried.
    if (exchange.fault() == devkit::ExchangeFault::TooLong) {
      ReportFailure("Слишком много байтов в ответе ...");
      return false;
    }
    ++attempt;
    if (received_ == 0) {
      ReportFailure("Плата UV700 не отвечает...");
      return false;
    }
    // The counter was raised above, so 1 and 2 lead to another send and 3 gives up.
    if (attempt >= 3) {
      ReportFailure("Получено байт: " + std::to_string(received_));
      return false;
    }
    Journal("Получено байт: " + std::to_string(received_));
    sys::Sleep(10);
  }
}

bool Uv700Board::Read() {
  // A port still held is only purged, so that a late answer to an earlier request is not taken for
  // this one; OpenBoardPort does its own purge.
  if (link_layer::AdapterPortHeld(port_open_, connection_)) {
    connection_->AdapterPurge();
  } else if (!OpenBoardPort()) {
    return false;
  }
  // Without this test the builder's remainder would turn node 105 into "05" and address another
  // board.
  if (node > kUv700MaxNode) {
    // The frame has room for two digits only.
    ReportFailure("Номер узла должен быть от 0 до 99 ...");
    return false;
  }
  request_ = BuildUv700ReadRequest(node, "RR", 226, kUv700Words);
  if (!Transact()) return false;
  // A garbled answer, or another board's, is not this lift's state.
  bool carries_check = false;
  // Once this node has answered with a check, an answer without one is refused. The initial -1
  // equals no node number.
  switch (CheckUv700Answer(answer(), request_, checked_node_ == node, &carries_check)) {
    case Uv700AnswerCheck::kOtherNode: {
      const std::span<const uint8_t> a = answer();
      const std::string got = a.size() >= 3 ? std::string(a.begin() + 1, a.begin() + 3) : std::string();
      ReportFailure("Ответ от другого узла: " + got + " вместо " + std::string(request_.begin() + 1, request_.begin() + 3));
      return false;
    }
    case Uv700AnswerCheck::kOtherCommand: {
      const std::span<const uint8_t> a = answer();
      // At least three bytes are certain here, since a shorter answer counts as another node's;
      // the minimum keeps the end of the range inside the answer.
      ReportFailure("Ответ на другую команду: " + std::string(a.begin() + 3, a.begin() + std::min<size_t>(5, a.size())) +
                    " вместо " + std::string(request_.begin() + 3, request_.begin() + 5));
      return false;
    }
    case Uv700AnswerCheck::kBadLength:
      ReportFailure("Ошибочная длина ответа: " + std::to_string(received_) + " байт ...");
      return false;
    case Uv700AnswerCheck::kBadCheck: ReportFailure("Ошибочная контрольная сумма ответа ..."); return false;
    case Uv700AnswerCheck::kOk: break;
  }
  // Reached only after kOk, so a corrupt frame cannot switch the stricter rule on. One node is
  // remembered at a time.
  if (carries_check) checked_node_ = node;
  bool code_ok = false;
  const auto fresh = Uv700AnswerWords(answer(), &code_ok);
  // A well-formed frame with another completion code passes the check above and is refused here.
  if (!code_ok) {
    ReportFailure("Ошибочный код завершения ...");
    return false;
  }
  if (!fresh) {
    // "00" but fewer than the six words: the frames keep their values.
    ReportFailure("Получено байт: " + std::to_string(received_));
    return false;
  }
  // The fields change only after every test has passed, so a failed read keeps the previous words
  // and data_received_ stays true once a read has succeeded.
  words = *fresh;
  data_received_ = true;
  ++read_count_;
  Journal("Данные получены...");
  return true;
}

}  // namespace lines
