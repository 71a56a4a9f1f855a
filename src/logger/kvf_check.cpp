/*
 * Runs a scripted connection test through a GSM modem over KvfLink and reports progress to a
 * KvfCheckView. Start launches Execute on a worker thread; Execute runs Script and then powers the
 * modem off however the script ended. Commands are layered: ModemCommandOk calls ModemCommand,
 * which sends the text and lets WaitModemAnswer fill answer_, and the steps then search that text.
 * Failures travel as a false return with the reason in error_, while stop_ is handed to the link
 * calls and tested around the waits. answer_ and tcp_ hold only the latest reply, so each must be
 * examined before the next exchange.
 */
#include "logger/kvf_check.h"

#include <cstring>

#include "logger/kvf_frames.h"
#include "logger/kvf_link.h"
#include "platform/codepage.h"
#include "platform/ticks.h"

namespace logger {

// Script takes the APN, login and password for AT+CSTT from the matching row; an IMSI prefix with
// no row ends the check. Empty strings are sent as empty quoted arguments. The size 19 is repeated
// in the header's declaration, so adding a row means changing both.
const GsmOperator GsmOperators[19] = {
    {"25001", "internet.mts.ru", "mts", "mts"},
    {"25002", "internet", "gdata", "gdata"},
    {"25099", "internet.beeline.ru", "beeline", "beeline"},
    {"25028", "internet.beeline.ru", "beeline", "beeline"},
    {"25020", "internet.tele2.ru", "", ""},
    {"25901", "internet.orange.md", "", ""},
    {"25902", "internet", "", ""},
    {"25903", "internet.unite.md", "", ""},
    {"25905", "internet.unite.md", "", ""},
    {"25999", "internet.unite.md", "", ""},
    {"43404", "internet.beeline.uz", "", ""},
    {"43405", "internet", "", ""},
    {"43407", "net.mts.uz", "mts", "mts"},
    {"43408", "internet.uzmobile.uz", "", ""},
    {"46004", "CMNET", "", ""},
    {"42501", "Internet", "", ""},
    {"25060", "testap", "", ""},
    {"25022", "internet", "", ""},
    {"24801", "internet.emt.ee", "", ""},
};

std::string MarkLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The pair is tested before the single characters so that it gets one mark: "OK\r\n" becomes
    // OK, the visible text \r\n, then the real line break. The extra ++i skips the '\n', which
    // would otherwise be marked again.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\r\\n\r\n";
      ++i;
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r\r";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string KvfParseIpAddress(const std::string& answer) {
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] < '0' || answer[i] > '9') continue;
    size_t j = i;
    while (j < answer.size() && ((answer[j] >= '0' && answer[j] <= '9') || answer[j] == '.')) ++j;
    // A run that reaches the end without a further character does not count.
    return j < answer.size() ? answer.substr(i, j - i) : std::string();
  }
  return std::string();
}

std::vector<uint8_t> KvfLoginRequest(const std::string& login, const std::string& password) {
  // The buffer starts as zeros and each copy stops one byte short of its field: login takes at
  // most 39 of the 40 bytes from 2, password at most 19 of the 20 bytes from 42. Both texts
  // therefore stay zero-terminated even when cut.
  std::vector<uint8_t> request(72, 0);
  request[0] = 42;
  request[1] = 2;
  const std::string login_bytes = cp::Utf8ToCp1251(login);
  const std::string password_bytes = cp::Utf8ToCp1251(password);
  std::memcpy(&request[2], login_bytes.data(), std::min<size_t>(login_bytes.size(), 39));
  std::memcpy(&request[42], password_bytes.data(), std::min<size_t>(password_bytes.size(), 19));
  request[62] = 1;
  request[63] = 0;
  request[64] = 4;
  return request;
}

std::vector<uint8_t> KvfLogoutRequest() { return {44, 0, 0, 0, 0}; }

namespace {

// The decimal number at `from` (0 when none).
int KvfDecimalAt(const std::string& text, size_t from) {
  int value = 0;
  // The bound on value keeps the result inside an int: the last value allowed to grow is 99999999,
  // which gives at most 999999999. Further digits are ignored.
  for (size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

std::string KvfStars() { return std::string(52, '*'); }

}  // namespace

TKvfThread::TKvfThread(KvfLink* link, KvfCheckView* view) : link_(link), view_(view), tcp_(1024, 0) {}

TKvfThread::~TKvfThread() { Stop(); }

void TKvfThread::Start() {
  // An earlier run has to be joined first, because assigning to a std::thread that is still
  // joinable terminates the program. Stop leaves stop_ true, so it is cleared only afterwards.
  Stop();
  stop_ = false;
  // Set before the thread exists, so Running() is already true when Start returns; the worker
  // clears it after Execute.
  running_ = true;
  thread_ = std::thread([this] {
    Execute();
    running_ = false;
  });
}

// Harmless when nothing was started, since joinable() is then false. Do not call it from a
// KvfCheckView callback: those run on the worker, and a thread cannot join itself.
void TKvfThread::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Sleeps in 1 ms slices so that a stop request is noticed within about one slice. False means that
// a stop was requested, not that something failed.
bool TKvfThread::Pause(int ms) {
  for (int i = 0; i < ms; ++i) {
    if (stop_) return false;
    sys::Sleep(1);
  }
  return !stop_;
}

void TKvfThread::Show(const std::string& text, uint32_t colour) { view_->ShowLine(text, colour); }

// Returns false so that a step can end with "return Fail(...)"; the text is shown later, once, by
// Execute.
bool TKvfThread::Fail(const std::string& text) {
  error_ = text;
  return false;
}

bool TKvfThread::ReadValue(uint8_t index, uint32_t& value) {
  if (link_->ReadValue(index, value, error_, &stop_)) return true;
  return false;
}

bool TKvfThread::SendModemCommand(const std::string& text) {
  Show(">" + MarkLineBreaks(text), kKvfBlue);
  return link_->SendModemCommand(text, error_, &stop_);
}

// Waits in two phases under one shared timeout: first for the status flag that an answer is there,
// then for its text. True with an empty answer_ means the time ran out; false means a stop, a link
// error or a modem that is no longer ready. Callers decide what silence means: ModemCommand fails
// on it, Registration counts it as a miss.
bool TKvfThread::WaitModemAnswer(int timeout_ms) {
  answer_.clear();
  const uint64_t start = sys::GetTickCount64();
  const auto left = [&] { return sys::GetTickCount64() - start < static_cast<uint64_t>(timeout_ms); };
  bool waiting = false;
  while (left()) {
    if (stop_) return false;
    uint32_t status = 0;
    if (!ReadValue(kKvfModemValue, status)) return false;
    if ((status & kKvfModemReady) == 0) return Fail("Произошёл перезапуск модема. Недостаточно питания ...");
    if (!Pause(50)) return false;
    if ((status & kKvfModemAnswerWaits) != 0) {
      waiting = true;
      break;
    }
  }
  if (waiting) {
    while (left()) {
      if (stop_) return false;
      std::string text;
      if (!link_->ReadModemAnswer(text, error_, &stop_)) return false;
      if (!text.empty()) {
        answer_ = text;
        break;
      }
      if (!Pause(50)) return false;
    }
  }
  if (answer_.empty()) return true;
  // An answer can arrive in pieces, so reading goes on for another 100 ms and appends what comes.
  // Without this a search for "OK\r\n" could miss an ending that arrived just after the first
  // piece.
  const uint64_t more = sys::GetTickCount64();
  while (sys::GetTickCount64() - more < 100) {
    if (stop_) return false;
    std::string text;
    if (link_->ReadModemAnswer(text, error_, &stop_)) answer_ += text;
    if (!Pause(30)) return false;
  }
  Show("<" + MarkLineBreaks(answer_), kKvfGreen);
  return true;
}

bool TKvfThread::ModemCommand(const std::string& text, int timeout_ms) {
  if (!SendModemCommand(text) || !WaitModemAnswer(timeout_ms)) return false;
  if (answer_.empty()) return Fail("Нет ответа на команду...");
  return true;
}

bool TKvfThread::ModemCommandOk(const std::string& text, int timeout_ms) {
  if (!ModemCommand(text, timeout_ms)) return false;
  if (answer_.find("OK\r\n") == std::string::npos) return Fail("Нет ответа OK...");
  return true;
}

// Reads the count after the prefix: "+CIPRXGET: 4,5" gives 5. LoginAndLogout polls this before it
// fetches data.
bool TKvfThread::TcpBytesAvailable(int& count) {
  if (!ModemCommandOk("AT+CIPRXGET=4\r", 1000)) return false;
  const std::string prefix = "+CIPRXGET: 4,";
  const size_t at = answer_.find(prefix);
  if (at == std::string::npos) return Fail("Ошибка +CIPRXGET: 4...");
  count = KvfDecimalAt(answer_, at + prefix.size());
  return true;
}

bool TKvfThread::ReadTcpData() {
  std::vector<uint8_t> data;
  // Clearing first makes bytes beyond a short reply read as 0 instead of leftovers from the
  // previous one. LoginAndLogout relies on this, as it reads offsets up to 20 without comparing
  // them with the length received. Data beyond the 1024-byte buffer is dropped.
  std::fill(tcp_.begin(), tcp_.end(), 0);
  if (!link_->ReadTcpData(data, error_, &stop_)) return false;
  std::memcpy(tcp_.data(), data.data(), std::min(data.size(), tcp_.size()));
  return true;
}

bool TKvfThread::SendTcpData(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 253) return false;
  return link_->SendTcpData(bytes, error_, &stop_);
}

void TKvfThread::Execute() {
  error_.clear();
  const bool ended = Script();
  // Errors that surface after a stop request are not reported, as the stop itself may have caused
  // them.
  if (!ended && !error_.empty() && !stop_) {
    Show(error_, kKvfRed);
    view_->ShowStatus(error_);
  }
  // A stop may have cut an exchange short: its answer is not taken for
  // the modem's switch-off.
  if (stop_) link_->DiscardLateAnswer(30);
  // The stop flag is not passed here, because the modem has to be switched off after a stop too.
  // An error at this point is dropped so that Finished is still reached.
  std::string ignored;
  link_->SetModemPower(false, ignored);
  Show("Проверка завершена...");
  view_->Finished();
}

bool TKvfThread::Script() {
  Show("Проверка подключения к серверу...");
  view_->ShowIp("");
  view_->ShowSignal("");
  view_->ShowServer("");
  view_->ShowStatus("");
  if (!link_->SetValue(kKvfSimValue, SimIndex, error_, &stop_)) return false;
  // SimIndex counts from 0, so index 1 is logged as SIM2.
  Show("Выбрана карта SIM" + std::to_string(SimIndex + 1));
  uint32_t status = 0;
  if (!ReadValue(kKvfModemValue, status)) return false;
  if (stop_) return true;
  if ((status & kKvfModemPowered) == 0) {
    Show("Включение модема...");
    if (!link_->SetModemPower(true, error_, &stop_)) return false;
    if (!Pause(3000)) return true;
  }
  bool ready = false;
  for (int pass = 0; pass < 30 && !ready; ++pass) {
    if (stop_) return true;
    if (!ReadValue(kKvfModemValue, status)) return false;
    ready = (status & kKvfModemReady) != 0;
    if (!ready && !Pause(100)) return true;
  }
  if (!ready) return Fail("ОШИБКА: Нет готовности модема...");
  Show("Модем готов...");
  // E0 turns the command echo off, so that later answers hold the modem's own text and not the
  // command sent.
  if (!ModemCommandOk("ATE0I\r", 1000)) return false;
  if (!Pause(3000)) return true;

  Show("Проверка готовности SIM-карты...");
  if (!ModemCommand("AT+CPIN?\r", 5000)) return false;
  if (answer_.find("NOT INSERTED") != std::string::npos) return Fail("Нет SIM карты...");
  // The card may still be starting, so one further answer is awaited before giving up.
  if (answer_.find("READY") == std::string::npos) {
    Show("Ожидаем...");
    if (!WaitModemAnswer(5000)) return false;
    if (answer_.find("NOT INSERTED") != std::string::npos) return Fail("ОШИБКА: Нет SIM карты...");
    if (answer_.find("READY") == std::string::npos) return Fail("ОШИБКА: SIM карта не обнаружена...");
  }
  if (!Registration()) return false;

  Show("Получение уровня сигнала...");
  if (!ModemCommand("AT+CSQ\r", 5000)) return false;
  const size_t csq = answer_.find("+CSQ: ");
  // The 6 is the length of "+CSQ: ", so "+CSQ: 17,0" gives 17. A missing prefix is shown as level
  // 0 and does not end the check.
  const int level = csq == std::string::npos ? 0 : KvfDecimalAt(answer_, csq + 6);
  if (stop_) return false;
  Show("Уровень GSM сигнала: " + std::to_string(level));
  view_->ShowSignal("Уровень сигнала: " + std::to_string(level));

  if (!ModemCommand("AT+CIMI\r", 1000)) return false;
  std::string code;
  // Collects the first five digits and skips line breaks around them: "\r\n25001..." gives
  // "25001", which selects the first table row.
  for (size_t i = 0; i + 1 < answer_.size() && code.size() < 5; ++i)
    if (answer_[i] >= '0' && answer_[i] <= '9') code.push_back(answer_[i]);
  if (code.size() < 5) return Fail("ОШИБКА: Не найден код оператора...");
  Show("Код оператора: \"" + code + "\"");
  const GsmOperator* op = nullptr;
  for (const GsmOperator& row : GsmOperators)
    if (code == row.code) {
      op = &row;
      break;
    }
  if (!op) return Fail("ОШИБКА: Не найден оператор...");
  Show("APN оператора: \"" + std::string(op->apn) + "\"");
  // With CIPRXGET=1 received data stays in the modem until it is asked for, which the polling in
  // LoginAndLogout depends on.
  if (!ModemCommandOk("AT+CIPMUX=0\r", 1000) || !ModemCommandOk("AT+CIPRXGET=1\r", 1000)) return false;
  if (!ModemCommandOk(std::string("AT+CSTT=\"") + op->apn + "\",\"" + op->login + "\",\"" + op->password + "\"\r",
                      1000))
    return false;
  Show("Активация контекста ...");
  if (!ModemCommandOk("AT+CIICR\r", 85000)) return false;
  Show("Контекст активирован...");
  // ModemCommand is used because the reply to CIFSR is the bare address, without an OK.
  if (!ModemCommand("AT+CIFSR\r", 40000)) return false;
  std::string ip = KvfParseIpAddress(answer_);
  if (ip.empty()) {
    if (!WaitModemAnswer(40000)) return false;
    ip = KvfParseIpAddress(answer_);
  }
  if (ip.empty()) return Fail("ОШИБКА: Не найден IP адрес...");
  Show("IP адрес: " + ip);
  view_->ShowIp("IP адрес: " + ip);
  if (!Connect()) return false;
  LoginAndLogout();
  // LoginAndLogout returns nothing, so its failures are recognised by error_. A login refused by
  // the server leaves error_ alone: it is a reported result, not a failed check.
  return error_.empty();
}

bool TKvfThread::Registration() {
  Show("SIM карта готова к работе...");
  Show("Регистрация в GPRS сети...");
  if (!ModemCommandOk("AT+CREG=2\r", 5000)) return false;
  for (int misses = 0;;) {
    if (!WaitModemAnswer(80000)) return false;
    if (answer_.find("+CREG: 1,") != std::string::npos || answer_.find("+CREG: 2,1,") != std::string::npos ||
        answer_.find("+CREG: 5,") != std::string::npos)
      break;
    // Silence and any other status both count as a miss. The sixth one fails, so the longest wait
    // in silence is about 6 x 80 s = 8 minutes.
    if (++misses == 6) return Fail("ОШИБКА: Нет регистрации в GPRS сети...");
    Show("Ожидаем...");
  }
  Show(answer_.find("+CREG: 5,") != std::string::npos ? "Успешная регистрация в сети... роуминг !"
                                                       : "Успешная регистрация в сети...");
  // Turns the registration reports off again, so that they do not mix into the answers of later
  // commands.
  return ModemCommandOk("AT+CREG=0\r", 1000);
}

bool TKvfThread::Connect() {
  for (int attempt = 0;;) {
    Show("Подключение к серверу: " + ServerName);
    if (!ModemCommandOk("AT+CIPSTART=\"TCP\",\"" + ServerName + "\"," + std::to_string(ServerPort) + "\r", 160000))
      return false;
    // CIPSTART is answered twice: OK when the command is accepted, then the result of the
    // connection, which this second wait collects.
    if (!WaitModemAnswer(160000)) return false;
    if (answer_.find("CONNECT FAIL\r\n") != std::string::npos) {
      Show("Получен CONNECT FAIL...", kKvfRed);
      // The first try plus ten repeats make eleven attempts. Only CONNECT FAIL is retried; another
      // text or silence ends the check.
      if (++attempt > 10) return Fail("ОШИБКА: Не удалось подключиться к GorKev серверу...");
      Show("Повторная попытка... " + std::to_string(attempt));
      continue;
    }
    if (answer_.find("CONNECT OK\r\n") != std::string::npos) return true;
    return Fail("ОШИБКА: Не удалось подключиться к GorKev серверу...");
  }
}

void TKvfThread::LoginAndLogout() {
  Show("Установлено TCP соединение с сервером...");
  if (!SendTcpData(KvfLoginRequest(Login, Password))) return;
  int count = 0;
  for (int pass = 0; pass < 30; ++pass) {
    if (!TcpBytesAvailable(count)) return;
    Show("Получено TCP данных " + std::to_string(count));
    if (count > 0) break;
    if (!Pause(100)) return;
  }
  // Without a reply to the login the code still goes on to log out and close the connection.
  if (count == 0) {
    Show("ОШИБКА: Нет ответа от сервера GorKev...", kKvfRed);
  } else {
    if (!ReadTcpData()) return;
    Show("TCP данныe: " + std::to_string(count));
    if (tcp_[0] != 43) {
      Fail("ОШИБКА: Ошибочный Id в ответе сервера...");
      return;
    }
    int32_t id = 0;
    // The id starts at the odd offset 1, so it is copied out rather than read through an int32_t
    // pointer. Values below 1 mean refusal, with the reason code in byte 20.
    std::memcpy(&id, &tcp_[1], sizeof id);
    if (id < 1) {
      static const char* const kRefusals[] = {
          "Тип учетной записи на сервере не совпадает с запрошенным...",
          "Учетная запись уже подключена с другого адреса...", "Ресурсы учетной записи заняты...",
          "Неправильный логин или пароль..."};
      const uint8_t code = tcp_[20];
      Show(KvfStars(), kKvfRed);
      Show("Ошибка подключения к серверу GorKev...", kKvfRed);
      // Codes 1 to 4 index the table from 0, so code 4 shows the last text; other codes are shown
      // as numbers.
      Show(code >= 1 && code <= 4 ? kRefusals[code - 1] : "Ошибка регистрации: " + std::to_string(code), kKvfRed);
      Show(KvfStars(), kKvfRed);
      return;
    }
    const std::string version = std::to_string(tcp_[14]) + "." + std::to_string(tcp_[15]);
    Show(KvfStars());
    Show("УСПЕШНО подключились к серверу GorKev...");
    Show("Версия сервера: " + version);
    Show("Идентификатор клиента: " + std::to_string(id));
    Show(KvfStars());
    view_->ShowServer("GorKev сервер: " + version);
  }
  Show("Отключение от сервера...");
  if (!SendTcpData(KvfLogoutRequest())) return;
  count = 0;
  for (int pass = 0; pass < 30; ++pass) {
    if (!TcpBytesAvailable(count)) return;
    if (count > 0) break;
    if (!Pause(100)) return;
  }
  Show("Получено TCP данных " + std::to_string(count));
  if (count > 0) {
    if (!ReadTcpData()) return;
    Show(tcp_[0] == 100 ? std::string("Отключение выполнено...") : "Получен ответ: " + std::to_string(tcp_[0]));
  }
  Show("Завершение TCP подключения...");
  if (!ModemCommand("AT+CIPCLOSE=0\r", 1000)) return;
  // Polls for the closed state up to 30 times; running out of passes is not treated as an error.
  for (int pass = 0; pass < 30; ++pass) {
    uint32_t state = 0;
    if (!ReadValue(kKvfTcpStateValue, state)) return;
    if (state == 8) break;
    if (!Pause(100)) return;
  }
}

}  // namespace logger
