/*
 * Holds the D2 conversation with the meter over one shared connection, hands the decoded answers
 * to the host's grids and writes outcomes to its journal. Framed commands go through one helper
 * that reopens a lost port, purges the line, sends the frame and takes an answer of fixed length;
 * the serial number handshake and the archive stream run their own exchanges. The model flags must
 * be read before the current values, the integrators or the archive, because the series derived
 * from them chooses how those bytes are decoded. The integrators continue in the grid at the row
 * where the current values stopped.
 */
#include "heat/magika_session.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "devkit/byte_exchange.h"
#include "foundation/byte_reader.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"

namespace heat {

namespace {

// The meter's exchanges on the kit: a request written without a drain
// wait, an answer taken by the port's read within its time-out.
devkit::ExchangeOptions MagikaOptions() {
  devkit::ExchangeOptions options;
  // With no drain wait, sending may return while bytes are still in the port's output queue; this
  // is why Purge watches that queue itself.
  options.drain_asks = 0;
  options.port_read = true;
  return options;
}

}  // namespace

void MagikaSession::Acknowledge() {
  // Unchecked: a lost acknowledgement shows in the next exchange.
  devkit::ExchangeOptions options = MagikaOptions();
  options.port_read = false;
  const uint8_t ack[1] = {0x01};
  devkit::ByteExchange(connection_).Send(ack, options);
  // Tells the next Purge that a byte may still be on its way out. It is set without looking at the
  // result of the send.
  ack_written_ = true;
}

void MagikaSession::Purge() {
  // The purge drops unsent output too: an acknowledgement written just
  // before it gets out of the port and 20 ms for the meter to take it
  // first, or the meter never sees it.
  if (ack_written_) {
    int32_t queued = 0;
    // Polls about once a millisecond, at most 200 times, so a stuck port cannot hold the session
    // here. A failed queue query ends the wait at once; the 20 ms pause below still follows.
    for (int waited = 0; waited < 200 && connection_->AdapterGetOutQueue(&queued) && queued > 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Cleared so that one acknowledgement costs one wait; later purges go straight through until
    // another is written.
    ack_written_ = false;
  }
  // Drops what an earlier exchange left behind, so that a late answer is not taken for the answer
  // to the next request. The callers test the connection for null before coming here.
  connection_->AdapterPurge();
}

MagikaSession::MagikaSession(TZVDConnection* connection, MagikaHost* host, uint8_t port)
    : Port(port), connection_(connection), host_(host) {}

// Milliseconds since t0_, which Command and ReadArchive set at their start; it has meaning in
// their journal lines alone.
std::string MagikaSession::Elapsed() const { return std::to_string(sys::GetTickCount64() - t0_); }

// Counts the bytes left over after an exchange without removing them; the next Purge drops them.
// An empty queue or a failed query writes nothing.
void MagikaSession::QueueReport() {
  int32_t waiting = 0;
  if (connection_ && connection_->AdapterGetInQueue(&waiting) && waiting > 0)
    host_->Log("В буфере осталось " + std::to_string(waiting) + " байт");
}

bool MagikaSession::OpenChannel() {
  const bool opened = connection_ && connection_->AdapterOpen(Port, 7, 0, 0, 0);
  // Refreshed after a failed open too, since both the error line and the caption show this text.
  PortText = connection_ ? connection_->AdapterDescribe(200) : std::string();
  if (opened) {
    host_->Log("Канал связи инициализирован успешно: " + PortText);
  } else {
    const std::string error = connection_ ? connection_->GetLastErrorText() : std::string();
    const int32_t code = connection_ ? connection_->GetLastError() : 0;
    host_->Log("Не могу инициализировать канал связи: " + PortText + " " + error + " [" + std::to_string(code) + "]");
  }
  return opened;
}

void MagikaSession::ReopenLostChannel() {
  // The window opens its channel once; a port lost since (a pulled adapter,
  // a converter that closed) is opened again by its name at the next
  // action instead of being talked to dead.
  if (connection_ && connection_->AdapterPortLost()) OpenChannel();
}

// Two steps: the wake byte 0x80 must be answered by 0xDD, then the three identification bytes by
// ten bytes. The number is returned and the SerialNumber field is left alone, so the caller has to
// store it before StartLink. Any failure returns an empty string.
std::string MagikaSession::ReadSerialNumber() {
  ReopenLostChannel();
  std::string serial;
  const char* mark = nullptr;
  if (!connection_) {
    mark = "1";
  } else {
    Purge();
    uint8_t byte = 0;
    std::array<uint8_t, 10> answer{};
    const uint8_t wake[1] = {0x80};
    const uint8_t ident[3] = {0x4D, 0x47, 0x08};
    devkit::ByteExchange exchange(connection_);
    const devkit::ExchangeOptions options = MagikaOptions();
    const int32_t woke = exchange.Transact(wake, std::span<uint8_t>(&byte, 1), 1, options);
    // The mark in the journal tells which step failed: 1 no connection or the wake byte not
    // written, 2 no answer to it, 3 an answer other than 0xDD, 4 the identification exchange.
    if (woke < 0 && exchange.fault() == devkit::ExchangeFault::Write) {
      mark = "1";
    } else if (woke < 0) {
      mark = "2";
    } else if (byte != 0xDD) {
      mark = "3";
    } else if (exchange.Transact(ident, answer, answer.size(), options) < 0) {
      mark = "4";
    } else {
      Acknowledge();
      wire::ByteReader reader(answer);
      // The number is bytes 2 to 9 of the ten, copied as characters with no check of their
      // content.
      reader.Skip(2);
      const std::span<const uint8_t> number = reader.Take(8);
      serial.assign(number.begin(), number.end());
      host_->Log("Серийный номер получен успешно: " + serial);
    }
  }
  if (mark) host_->Log(std::string("Ошибка получения серийного номера ") + mark);
  QueueReport();
  return serial;
}

bool MagikaSession::Command(uint8_t command, std::span<const uint8_t> data, std::span<uint8_t> answer) {
  ReopenLostChannel();
  const std::vector<uint8_t> frame = MagikaCommandFrame(command, data);
  // Taken after a possible reopening, so the times in the journal cover the purge and the exchange
  // but not the opening of the port.
  t0_ = sys::GetTickCount64();
  if (connection_) Purge();
  // The kit's exchange: the request written without a drain wait, the
  // answer taken by the port's read within its time-out.
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.port_read = true;
  devkit::ByteExchange exchange(connection_);
  // The whole answer must arrive: its size is the count asked for. A negative result is a failure,
  // and the fault then tells a request that was not written from an answer that was not read.
  const bool ok = exchange.Transact(frame, answer, answer.size(), options) >= 0;
  if (!ok && exchange.fault() == devkit::ExchangeFault::Write) {
    host_->Log("Ошибка посылки запроса команда " + std::to_string(command) + " [" + Elapsed() + " мсек]");
  } else if (!ok) {
    host_->Log("Ошибка чтения ответа на команду " + std::to_string(command) + " [" + Elapsed() + " мсек]");
  }
  QueueReport();
  return ok;
}

bool MagikaSession::StartLink() {
  // The frame always carries eight bytes; without a serial number they are
  // zeros.
  std::array<uint8_t, 8> data{};
  // A number longer than eight characters is cut; a shorter one leaves zeros at the end.
  for (size_t i = 0; i < data.size() && i < SerialNumber.size(); ++i) data[i] = static_cast<uint8_t>(SerialNumber[i]);
  std::array<uint8_t, 1> status{};
  if (!Command(kMagikaStartLink, data, status)) return false;
  const uint8_t state = wire::ByteReader(status).U8();
  if (state != 1) {
    host_->Log("Ошибка ответа на начало сеанса связи: " + std::to_string(state));
    return false;
  }
  host_->Log("Связь установлена успешно");
  return true;
}

// No answer is awaited, so the closing line is written whatever became of the command.
void MagikaSession::EndLink() {
  Command(kMagikaEndLink, {}, {});
  host_->Log("Связь завершена");
}

bool MagikaSession::ReadConfiguration() {
  std::array<uint8_t, 4> answer{};
  if (!Command(kMagikaConfiguration, {}, answer)) return false;
  // Big-endian: the bytes 01 02 00 05 give 0x01020005, and the version line below shows the upper
  // half, 0x0102. After a failed command the former value stays.
  Configuration = wire::ByteReader(answer).U32Be();
  char text[64];
  std::snprintf(text, sizeof text, "Команда 0x10 ок, конфигурация: 0x%08X", Configuration);
  host_->Log(text);
  std::snprintf(text, sizeof text, "Версия: 0x%04X", Configuration >> 16);
  host_->Log(text);
  return true;
}

bool MagikaSession::ReadModelFlags() {
  std::array<uint8_t, 4> answer{};
  if (!Command(kMagikaModelFlags, {}, answer)) return false;
  // GetSeries works from this value, so it steers the decoding of the later reads and the caption.
  // A failed command leaves the former flags in force.
  ModelFlags = wire::ByteReader(answer).U32Be();
  host_->Log("Команда 0x11 ок: " + std::to_string(ModelFlags));
  return true;
}

bool MagikaSession::ReadCurrent() {
  std::array<uint8_t, kMagikaCurrentLength> answer{};
  if (!Command(kMagikaCurrent, {}, answer)) return false;
  const uint8_t state = wire::ByteReader(answer).U8();
  // The first byte is the meter's status; an answer with a status other than 1 is neither
  // acknowledged nor decoded.
  if (state != 1) {
    host_->Log("Ошибка ответа на команду 6: " + std::to_string(state));
    return false;
  }
  Acknowledge();
  host_->Log("Команда 6 ок");
  // Numbering restarts here, and Row is left one past the last row written: after 12 values it is
  // 13, where ReadIntegrators goes on.
  Row = 1;
  for (const auto& [name, value] : MagikaCurrentRows(answer, GetSeries())) host_->SetCurrentRow(Row++, name, value);
  return true;
}

bool MagikaSession::ReadIntegrators() {
  std::array<uint8_t, kMagikaIntegratorsLength> answer{};
  if (!Command(kMagikaIntegrators, {}, answer)) return false;
  const uint8_t state = wire::ByteReader(answer).U8();
  if (state != 1) {
    host_->Log("Ошибка ответа на команду 8: " + std::to_string(state));
    return false;
  }
  Acknowledge();
  host_->Log("Команда 8 ок");
  // Row is still 0 when no current values were read before; the grid's rows are counted from 1.
  if (Row < 1) Row = 1;
  for (const auto& [name, value] : MagikaIntegratorRows(answer, GetSeries())) host_->SetCurrentRow(Row++, name, value);
  return true;
}

// One request starts a stream of records, so the same exchange object serves the whole loop
// instead of Command. The result is true when the zero length that ends the archive arrives; an
// empty archive, status 4, gives false.
bool MagikaSession::ReadArchive() {
  t0_ = sys::GetTickCount64();
  const uint8_t request[2] = {kMagikaFrameStart, kMagikaArchive};
  bool reached = false;
  if (connection_) Purge();
  devkit::ByteExchange exchange(connection_);
  const devkit::ExchangeOptions options = MagikaOptions();
  uint8_t status = 0;
  const int32_t answered = exchange.Transact(request, std::span<uint8_t>(&status, 1), 1, options);
  if (answered < 0 && exchange.fault() == devkit::ExchangeFault::Write) {
    host_->Log("Ошибка посылки запроса команда 5 [" + Elapsed() + " мсек]");
    QueueReport();
    return false;
  }
  // Each record: its length byte, the record, the acknowledgement.
  const uint8_t ack[1] = {0x01};
  if (answered < 0) {
    host_->Log("Ошибка чтения ответа на команду 5 [" + Elapsed() + " мсек]");
  } else if (status == 4) {
    host_->Log("Архив пуст!");
  } else if (status != 1) {
    host_->Log("Ошибка чтения ответа на команду 5: " + std::to_string(status) + " [" + Elapsed() + " мсек]");
  } else {
    const bool seria_e = GetSeries() == MagikaSeries::kE;
    for (int n = 1;; ++n) {
      uint8_t length = 0;
      if (!exchange.Take(std::span<uint8_t>(&length, 1))) {
        host_->Log("Ошибка чтения длины ! [" + Elapsed() + " мсек]");
        break;
      }
      // The record buffer holds 206 bytes: a longer record is refused
      // before any of it is read.
      if (length > kMagikaRecordBuffer) {
        host_->Log("Недопустимая длина записи архива: " + std::to_string(length) + " (не более " +
                   std::to_string(kMagikaRecordBuffer) + ") [" + Elapsed() + " мсек]");
        break;
      }
      // Made anew for each record, so a short record cannot show bytes of a longer one before it.
      std::array<uint8_t, kMagikaRecordBuffer> buffer{};
      if (length > 0 && !exchange.Take(std::span<uint8_t>(buffer).first(length))) {
        host_->Log("Ошибка чтения данных ! [" + Elapsed() + " мсек]");
        break;
      }
      // A zero length ends the stream; it carries no data and is not acknowledged.
      if (length == 0) {
        host_->Log("Достигнуто начало архива");
        reached = true;
        break;
      }
      host_->Log(std::to_string(n) + " Команда 5 ок");
      std::unique_ptr<TMagikaArchiveRecord> record =
          seria_e ? std::make_unique<TMagikaArchiveRecordSeriaE>() : std::make_unique<TMagikaArchiveRecord>();
      // The record is decoded from the whole zero-filled buffer: fields past
      // the length received read as zeros.
      record->Decode(buffer);
      host_->SetArchiveRow(n, record->Cells());
      devkit::ExchangeOptions ack_options = options;
      ack_options.port_read = false;
      // Sent after the record is in the grid and before the next length is awaited. A failed send
      // is only logged: if the meter then stays silent, the next read of a length fails and ends
      // the loop.
      if (!exchange.Send(ack, ack_options))
        host_->Log("Ошибка продолжения чтения архива ! [" + Elapsed() + " мсек]");
      host_->ProcessMessages();
    }
  }
  QueueReport();
  return reached;
}

std::string MagikaSession::Caption() const {
  std::string caption = "МАГИКА (протокол D2)  " + SerialNumber;
  // Zero is the value before the flags are read, so the series and generation are left out until
  // they are known.
  if (ModelFlags != 0)
    caption += "  " + MagikaSeriesText(GetSeries()) + "  " + MagikaGenerationText(ModelFlags);
  return caption + "  [" + PortText + "]";
}

}  // namespace heat
