/*
 * Runs the serial protocol of the block: builds closed request frames, exchanges them over the
 * adapter port and checks what comes back. Each operation of TdvkSerialBlock follows the same
 * path: EnsurePort opens or purges the port, Exchange sends the frame and fills answer_, and a
 * free function validates the bytes. The answer buffer is shared, so each answer has to be used
 * before the next exchange. The journal records the traffic and the failures along the way.
 */
#include "radio/bench/tdvk_serial.h"

#include <algorithm>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/byte_reader.h"
#include "foundation/text_hex.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "radio/bench/tdvk_eprom.h"

namespace radio {

namespace {

// The last byte passed in is only a place holder and is overwritten with the complement sum of
// those before it. {'S', 0} becomes 0x53, 0xAC.
template <size_t N>
std::array<uint8_t, N> TdvkClosed(std::array<uint8_t, N> frame) {
  frame[N - 1] = ComplementSum(std::span<const uint8_t>(frame).first(N - 1));
  return frame;
}

std::string TdvkHex2(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

}  // namespace

std::array<uint8_t, 2> TdvkStatusRequest() { return TdvkClosed<2>({'S', 0}); }
std::array<uint8_t, 4> TdvkEpromReadRequest(uint8_t address, uint8_t count) {
  return TdvkClosed<4>({'E', address, count, 0});
}
std::array<uint8_t, 4> TdvkEpromWriteRequest(uint8_t address, uint8_t value) {
  return TdvkClosed<4>({'W', address, value, 0});
}
std::array<uint8_t, 2> TdvkRestartRequest() { return TdvkClosed<2>({'R', 0}); }
std::array<uint8_t, 4> TdvkTrcRequest(uint16_t word) {
  // The word travels high byte first: 0x8208 is sent as 0x31, 0x82, 0x08 and check byte 0x44.
  return TdvkClosed<4>({'1', static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF), 0});
}

// The check byte is the plain complement of the status, so status 0x01 must be followed by 0xFE.
std::optional<uint8_t> TdvkStatusOf(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  const uint8_t status = r.U8();
  const uint8_t check = r.U8();
  if (!r.ok() || check != static_cast<uint8_t>(~status)) return std::nullopt;
  return status;
}

// The answer is the echoed address, `count` data bytes and a check byte over all of them. For
// address 0 and data 1, 2 that is 00 01 02 FC.
TdvkReadCheck CheckTdvkEpromAnswer(std::span<const uint8_t> answer, uint8_t address, uint8_t count) {
  wire::ByteReader r(answer);
  const uint8_t echo = r.U8();
  const std::span<const uint8_t> data = r.Take(count);
  const uint8_t check = r.U8();
  // The length is judged first because the sum below takes count + 1 bytes from the answer and
  // needs them to be there. A wrong address is reported ahead of a wrong sum.
  if (!r.ok()) return TdvkReadCheck::kShort;
  if (echo != address) return TdvkReadCheck::kAddress;
  (void)data;
  if (ComplementSum(answer.first(static_cast<size_t>(count) + 1)) != check) return TdvkReadCheck::kChecksum;
  return TdvkReadCheck::kOk;
}

bool TdvkIsYes(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  const uint8_t first = r.U8();
  const uint8_t second = r.U8();
  return r.ok() && first == kTdvkYes && second == kTdvkYesCheck;
}

std::optional<uint16_t> TdvkTrcWordOf(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  const uint8_t high = r.U8();
  const uint8_t low = r.U8();
  const uint8_t check = r.U8();
  // The inner cast cuts the sum to 8 bits before it is inverted. Bytes 0x12, 0x34 sum to 0x46, so
  // the check must be 0xB9 and the word is 0x1234.
  if (!r.ok() || check != static_cast<uint8_t>(~static_cast<uint8_t>(high + low))) return std::nullopt;
  return static_cast<uint16_t>(high << 8 | low);
}

// Works out the answer length from the request alone; 0 means an unknown command or a request cut
// short. The lengths must agree with the ones the TdvkSerialBlock methods pass to Exchange.
size_t TdvkAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader r(request);
  const uint8_t command = r.U8();
  if (!r.ok()) return 0;
  switch (command) {
    case 'S':
    case 'R':
    case 'W': return 2;
    case '1': return 3;
    case 'E': {
      // Skips the address to reach the count. A request for 16 bytes is answered with 18: echo,
      // data and check.
      r.U8();
      const uint8_t count = r.U8();
      return r.ok() ? static_cast<size_t>(count) + 2 : 0;
    }
    default: return 0;
  }
}

const devkit::ProtocolRecord kTdvkProtocol = {"ТДВ-К", TdvkAnswerLength, 0, nullptr};

int TdvkBaudIndex(int baud) {
  switch (baud) {
    case 2400: return 4;
    case 4800: return 5;
    case 9600: return 6;
    case 19200: return 7;
    case 38400: return 8;
    case 57600: return 10;
    case 115200: return 11;
    // An unlisted speed gets the same index as 19200, so it is not reported as an error.
    default: return 7;
  }
}

std::vector<std::string> TdvkEpromLines(std::span<const uint8_t> image) {
  std::vector<std::string> lines;
  // At most 16 rows of 16 are listed, and a shorter image simply ends in a shorter row.
  for (size_t row = 0; row < 16 && row * 16 < image.size(); ++row) {
    std::string line = std::string(1, NibbleToHexChar(static_cast<unsigned>(row))) + "x = ";
    for (size_t i = row * 16; i < row * 16 + 16 && i < image.size(); ++i) line += TdvkHex2(image[i]) + " ";
    lines.push_back(line);
  }
  return lines;
}

std::string TdvkEpromWriteLine(int address, uint8_t value) {
  return "> EPROM[" + std::to_string(address) + "]=" + TdvkHex2(value);
}

TdvkSerialBlock::TdvkSerialBlock(TZVDConnection* connection, uint8_t port_number, const std::string& journal_path)
    : connection_(connection), port_number_(port_number), journal_(std::make_unique<SERIAL_LOG>(journal_path)) {}

// Defined here, where SERIAL_LOG is included, because unique_ptr needs the complete type to delete
// the journal.
TdvkSerialBlock::~TdvkSerialBlock() = default;

void TdvkSerialBlock::SetBaud(int baud) {
  baud_ = baud;
  // The port is not touched yet; clearing the flag makes the next EnsurePort open it again at the
  // new speed.
  port_open_ = false;
}

// Reports to both the journal and the error handler. Conditions that should not reach the handler
// are written to the journal directly instead.
void TdvkSerialBlock::Fail(const std::string& text) {
  journal_->write_text(text);
  if (on_error) on_error(text);
}

bool TdvkSerialBlock::OpenPort() {
  journal_->write_text("Установка скорости обмена: " + std::to_string(baud_));
  // 8 data bits, no parity, 1 stop bit, no flow control.
  if (!connection_ || !connection_->AdapterOpen(port_number_, TdvkBaudIndex(baud_), 0, 0, 0)) {
    Fail(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
    return false;
  }
  // Set before the caption handler runs, so the object already counts the port as open when
  // outside code is called.
  port_open_ = true;
  const std::string caption = "Блок ГПН-Р:   [" + connection_->AdapterDescribe(100) + "]";
  if (on_caption) on_caption(caption);
  journal_->write_text(caption);
  connection_->AdapterPurge();
  return true;
}

bool TdvkSerialBlock::EnsurePort() {
  if (!link_layer::AdapterPortHeld(port_open_, connection_)) return OpenPort();
  // Drops bytes left from an earlier exchange, such as the surplus Exchange leaves behind, so they
  // are not read as the start of the next answer.
  connection_->AdapterPurge();
  return true;
}

// Returns true only when `expected` bytes have arrived. A short answer also fills answer_ and
// received_ but returns false, so callers must go by the result and not by the byte count.
bool TdvkSerialBlock::Exchange(std::span<const uint8_t> request, size_t expected) {
  received_ = 0;
  // Keeps the later read inside the fixed answer buffer.
  expected = std::min(expected, answer_.size());
  devkit::ByteExchange exchange(connection_, &kTdvkProtocol);
  devkit::ExchangeOptions options;
  options.settle_ms = 1;
  options.timeout_ms = answer_wait_ms;
  if (journal_->on()) {
    journal_->write_text(" Посылаем всего байт : " + std::to_string(request.size()));
    journal_->write_out_bytes(request.data(), request.size());
  }
  const int32_t waiting = exchange.SendAndWait(request, expected, options);
  // Handled before the casts below, which would turn a negative count into a huge one and pass it
  // as a whole answer. The four named port faults reach the error handler; any other is only
  // journalled as no answer.
  if (waiting < 0) {
    switch (exchange.fault()) {
      case devkit::ExchangeFault::Write: Fail(exchange.NamingPort("Не удалось послать запрос...")); return false;
      case devkit::ExchangeFault::OutQueue: Fail(exchange.NamingPort("Не удается определить количество байт в передатчике...")); return false;
      case devkit::ExchangeFault::Drain: Fail(exchange.NamingPort("Передатчику не удается послать байты ...")); return false;
      case devkit::ExchangeFault::InQueue: Fail(exchange.NamingPort("Не удается определить количество принятых байт...")); return false;
      default: journal_->write_text("ГПН-Р не отвечает..."); return false;
    }
  }
  const bool whole = static_cast<size_t>(waiting) >= expected;
  // A whole answer is taken to its length; the rest stays for the next
  // purge. A short one is taken and thrown away.
  const size_t take = whole ? expected : std::min(static_cast<size_t>(waiting), answer_.size());
  if (!whole) journal_->write_text("Получено байт: " + std::to_string(waiting));
  if (!exchange.Take(std::span<uint8_t>(answer_).first(take))) {
    Fail("Не удается выбрать байты из буфера...");
    return false;
  }
  journal_->write_in_bytes(answer_.data(), take);
  received_ = take;
  if (!whole) {
    journal_->write_text("Полученные данные отброшены ...");
    return false;
  }
  journal_->write_text("Получено заданное число байтов ...");
  return true;
}

// `answered` tells silence from damage: when it is true and the result is empty, two bytes came
// but their check failed.
std::optional<uint8_t> TdvkSerialBlock::ReadStatus(bool* answered) {
  if (answered) *answered = false;
  if (!EnsurePort()) return std::nullopt;
  if (!Exchange(TdvkStatusRequest(), 2)) return std::nullopt;
  if (answered) *answered = true;
  return TdvkStatusOf(answer());
}

bool TdvkSerialBlock::ReadEprom(uint8_t address, size_t count, std::span<uint8_t> into) {
  // The block takes at most 253 bytes a request.
  if (count > kTdvkReadLimit || into.size() < count) return false;
  if (!EnsurePort()) return false;
  if (!Exchange(TdvkEpromReadRequest(address, static_cast<uint8_t>(count)), count + 2)) return false;
  switch (CheckTdvkEpromAnswer(answer(), address, static_cast<uint8_t>(count))) {
    case TdvkReadCheck::kOk: break;
    case TdvkReadCheck::kAddress: journal_->write_text("Ошибка байта адреса..."); return false;
    case TdvkReadCheck::kChecksum: journal_->write_text("Ошибка KS..."); return false;
    case TdvkReadCheck::kShort: return false;
  }
  // Starts at 1 to skip the echoed address.
  std::copy_n(answer().begin() + 1, count, into.begin());
  return true;
}

bool TdvkSerialBlock::WriteEpromByte(uint8_t address, uint8_t value) {
  if (!EnsurePort()) return false;
  // The answer is looked at only if the exchange was whole. True means the block acknowledged the
  // write; the byte is not read back.
  return Exchange(TdvkEpromWriteRequest(address, value), 2) && TdvkIsYes(answer());
}

bool TdvkSerialBlock::ResetBlock() {
  if (!EnsurePort()) return false;
  return Exchange(TdvkRestartRequest(), 2) && TdvkIsYes(answer());
}

// `result` may be null when only the acknowledgement matters, and it is left unchanged on failure.
bool TdvkSerialBlock::TrcCommand(uint16_t word, uint16_t* result) {
  if (!EnsurePort()) return false;
  if (!Exchange(TdvkTrcRequest(word), 3)) return false;
  const std::optional<uint16_t> value = TdvkTrcWordOf(answer());
  if (!value) return false;
  if (result) *result = *value;
  return true;
}

}  // namespace radio
