#include "electricity/cc101_session.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace electricity {

Cc101Session::Cc101Session(TZVDConnection* connection, uint8_t channel, SERIAL_LOG* log,
                           std::function<void(const std::string&)> report)
    : Channel(channel),
      connection_(connection),
      log_(log),
      report_(std::move(report)),
      link_(connection, log, report_, "CC101 не отвечает...", nullptr) {}

void Cc101Session::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

bool Cc101Session::OpenOrPurge(std::string* name) {
  if (link_layer::AdapterPortHeld(ChannelOpen, connection_)) {
    connection_->AdapterPurge();
    return true;
  }
  if (!connection_ || !connection_->AdapterOpen(Channel, 6, 0, 0, 0)) {
    report_(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
    return false;
  }
  ChannelOpen = true;
  Journal("Установка параметров обмена 9600,N,1...");
  if (name) *name = connection_->AdapterDescribe(100);
  connection_->AdapterPurge();
  return true;
}

void Cc101Session::BuildRequest(int step) { Cc101BuildRequest(MeterAddress, step, Request); }

bool Cc101Session::Exchange(int n, int m) {
  link_.TimeOut = TimeOut;
  link_.Echo = Echo;
  const int expected = Echo ? n + m : m;
  for (int attempt = 0;;) {
    Answer.length = 0;
    if (attempt > 0) Journal(" Повторная попытка номер: " + std::to_string(attempt));
    const int32_t k = link_.SendAndWait({Request, static_cast<size_t>(n)}, static_cast<size_t>(expected));
    if (k < 0) return false;
    const std::string count_text = "Получено байт: " + std::to_string(k) + " вместо " + std::to_string(expected);
    if (k < expected) {
      // Short: read out and sent again, six times in all.
      std::vector<uint8_t> got(static_cast<size_t>(k));
      if (!link_.Take(got)) return false;
      if (!Echo) {
        std::memcpy(Answer.buffer, got.data(), std::min<size_t>(got.size(), sizeof Answer.buffer));
        Answer.length = static_cast<uint8_t>(std::min<size_t>(got.size(), sizeof Answer.buffer));
      }
      Journal(count_text);
      if (++attempt > 5) {
        report_(Echo ? count_text : count_text + "\nЗакончились попытки...");
        return false;
      }
      sys::Sleep(50);
      ++RetryCount;
      continue;
    }
    // k >= expected; the answer buffer holds no more than 68 bytes, so
    // everything is read into a buffer of its own first.
    std::vector<uint8_t> got(static_cast<size_t>(k));
    if (!link_.Take(got)) return false;
    if (!Echo && k > m) {
      // A meter that says more than the parameter holds: the attempt
      // fails without a message (the journal keeps the bytes).
      Journal(count_text);
      return false;
    }
    std::memcpy(Answer.buffer, got.data() + (Echo ? n : 0), static_cast<size_t>(m));
    Answer.length = static_cast<uint8_t>(m);
    if (k > expected) Journal(count_text);
    // An echo answer longer than expected is checked like any other: its
    // answer part must carry a good CRC.
    if (Cc101CheckAnswer(Answer)) {
      if (Echo) sys::Sleep(20);
      return true;
    }
    if (Echo) {
      char crc[8];
      std::snprintf(crc, sizeof crc, "%04X", static_cast<unsigned>(Cc101AnswerCrc(Answer)));
      Journal(std::string("Расчетная CRC ответа: ") + crc);
    }
    report_("Ошибка в контрольной сумме ответа...");
    return false;
  }
}

}  // namespace electricity
