/*
 * Carries the parts of a controller connection that do not depend on the transport: the error text
 * table, nested uses, the connection check, spy reporting and identification. Operations return a
 * flag and leave a code in last_error_, which the text methods later turn into a message, so the
 * text must be fetched before another operation replaces the code. The exchanges themselves go
 * through ReadBlock and DirectLineCommand, which the subclasses supply. ReadId stores the version
 * number from which the model queries work. The retry question is process-wide state shared by
 * counted holders under a mutex.
 */
#include "link/controller_connection.h"

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/byte_reader.h"
#include "link/block_commands.h"
#include "link/exchange_spy.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"
#include "site/controller_identity.h"
#include "site/controller_records.h"

uint8_t AskOnRetryExhausted = 1;
uint8_t PurgeBeforeLineCommand = 1;

namespace {
// The holders of RetryQuestionOff and the question as the first of them
// found it. A window holds on the main thread; an exchange may hold on its
// worker's.
std::mutex retry_question_mutex;
// Both values are touched under retry_question_mutex; the saved switch below has a meaning while
// the count is above 0.
int retry_question_holders = 0;
uint8_t retry_question_before = 1;
}  // namespace

RetryQuestionOff::RetryQuestionOff(bool hold) {
  if (hold) Hold();
}

// The switch is saved when the count leaves 0, because a later holder would find it already off
// and save that. With the question at 1, A holds (saved 1, count 1), B holds (count 2), A releases
// (count 1, still off), B releases (count 0) and the 1 comes back.
void RetryQuestionOff::Hold() {
  if (holds_) return;
  // The flag is set outside the mutex, so one holder object must not be used from two threads at
  // once; separate objects may be.
  holds_ = true;
  std::lock_guard<std::mutex> lock(retry_question_mutex);
  if (retry_question_holders++ == 0) retry_question_before = AskOnRetryExhausted;
  AskOnRetryExhausted = 0;
}

RetryQuestionOff::~RetryQuestionOff() { Release(); }

// The holds_ test keeps the count balanced when a window releases early and the destructor then
// calls this again; a second decrement would turn the question on under another holder.
void RetryQuestionOff::Release() {
  if (!holds_) return;
  holds_ = false;
  std::lock_guard<std::mutex> lock(retry_question_mutex);
  if (--retry_question_holders == 0) AskOnRetryExhausted = retry_question_before;
}

int RetryQuestionOff::Holders() {
  std::lock_guard<std::mutex> lock(retry_question_mutex);
  return retry_question_holders;
}

namespace {

// The position of a text is its error code, so an entry inserted or removed in the middle shifts
// the meaning of those after it. The array size follows kLastCode: raising that without adding a
// text leaves a null pointer, which ErrorText would turn into a std::string.
const char* const kErrorTexts[zvderr::kLastCode + 1] = {
    "ОК",
    "Операция прервана пользователем",
    "Телефон \"Вортан 2000\" не обнаружен",
    "Ошибка обмена с телефоном \"Вортан 2000\"",
    "Номер занят",
    "Нет ответа в телефонной линии",
    "Не удалось дозвониться (кончились попытки)",
    "Ошибка выбора ОМВР",
    "Ошибка соединения (вероятно неверный пароль)",
    "Занято: вероятно неверный пароль",
    "Длинные гудки: ФНВ не отвечает",
    "Телефонная линия занята",
    "Удаленный ОМВР не берет трубку (может он не подключен ?)",
    "Устройство не найдено",
    "Контрольная сумма не совпала",
    "Сбой обмена с ФНВ: вероятно идет одновременный опрос ФНВ ?",
    "Данная версия ФНВ не поддерживает запрошенную функцию",
    "Неверная КС",
    "Получены ошибочные данные",
    "Нет обмена по RS-232",
    "Неопределенная ошибка",
    "Указанный тест ФНВ не поддерживается",
    "Не работает EEPROM",
    "Не работает ОЗУ",
    "Не работают часы",
    "Не работает аналоговая часть линии 1",
    "Не работает аналоговая часть линии 2",
    "Неисправен WDT",
    "Не работает микросхема CS8900",
    "ФНВ-Т не отвечает",
    "МЗР не отвечает",
    "МЗР отвечает, а ФНВ - нет",
    "ФНВ не отвечает",
    "Найден ФНВ-Т вместо ФНВ",
    "Неизвестная ошибка открытия COM порта",
    "Неверный ответ контроллера",
    "ДРБФ не отвечает по РУФ-47",
    "ДРБФ не получил ответ по RS-232 (из внешнего устройства)",
    "Ошибка контрольной суммы массива данных из ДРБФ",
    "Устройство не отвечает по РУФ-47",
    "Буфер ДРБФ переполнен",
    "Ошибка смены режима ДРБФ",
    "Датчик не отвечает через ФНВ-Т",
    "Ошибка обмена с ФНВ",
    "Ошибка перевода ФНВ в режим Т",
    "Ошибка записи в EEPROM ФНВ-Т",
    "Этот ФНВ-Т не поддерживает работу с EEPROM",
    "Ошибка обмена на скорости 115200",
    "Указанный порт занят другим приложением",
    "Указанный порт отствует в системе",
    "Не удалось инициализировать SOCKET API",
    "Контроллер не отвечает",
    "Ошибка обмена с контроллером по UDP",
    "Неверный ответ контроллера",
    "Ошибка открытия файла со статистикой ФНВ",
    "Данная функция не поддерживается",
    "Нет изменений сигналов",
    "ФНВ-М не отвечает",
    "Неверная КС в ответе ФНВ-М",
    "Ошибка обмена по интерфейсу RS-232",
    "Неизвестная ESC-команда ФНВ-М",
    "Неверная КС в команде ФНВ-М",
    "Ошибочный размер данных в команде ESC,4 ФНВ-М",
    "Таймаут очередного символа команды ФНВ-М",
    "Другой опросчик имеет монопольный доступ к ФНВ-М",
    "Ошибка соединения со шлюзом ruf47gw",
    "Ошибка выполнения команды управления шлюзом ruf47gw",
    "Не могу получить эксклюзивный доступ к шлюзу ruf47gw",
    "ФНВ-Л-4 не отвечает по RS-232",
    "ошибка кадрирования в ответе ФНВ-Л-4",
    "ошибка CRC в ответе ФНВ-Л-4",
    "лишний импульс в ответе ФНВ-Л-4",
    "Ошибка выбора луча ФНВ-Л-4",
    "Команда не поддерживается шлюзом ruf47gw",
    "Неверное имя COM порта",
    "Ошибка инициализации протокола UDP",
    "ФНВ-М-Ethernet не отвечает",
    "Критический сбой адреса при перепрошивке устройства",
    "Нет подключения к ФНВ",
    "Получен ответ на предыдущий запрос ФНВ-Е/ПК",
    "Получен неверный номер ответа ФНВ-Е/ПК",
    "На указанном последовательном порту ФНВ-М не найден",
    "Нет ответа по RS-232",
    "Указанный тип подключения недоступен",
    "Таймаут сетевого подключения",
    "Возможно совмещение адресов нескольких устройств",
};

const char* const kCheckCaption = "Проверка соединения... (Esc - прервать)";

}  // namespace

std::string ErrorText(int32_t code) {
  // Both bounds are tested because the code is signed and indexes the table directly.
  if (code < 0 || code > zvderr::kLastCode) return "неверный код ошибки: " + std::to_string(code);
  return kErrorTexts[code];
}

TZVDConnection::TZVDConnection() = default;
TZVDConnection::~TZVDConnection() = default;

bool TZVDConnection::Ping() {
  // last_error_ stays as it was on this path, which is why CheckConnection tests the connection
  // itself before pinging.
  if (!connected_) return false;
  // Lives until the return, so the question is still off while ReadBlock runs and comes back on
  // either result.
  RetryQuestionOff quiet;
  uint8_t clock[6];
  return ReadBlock(block::kReadClock, clock, 6, 1);
}

// Counts the pings that succeed and turns them into a percentage; a user abort gives 0 whatever
// was answered so far. Since 0 can also mean no answers or no connection, last_error_ tells these
// cases apart.
int32_t TZVDConnection::CheckConnection(int32_t pings) {
  if (!connected_) {
    // Nothing was checked: say why instead of leaving an old "OK".
    last_error_ = zvderr::kNotConnected;
    return 0;
  }
  // Also guards the division by pings below; last_error_ is left unchanged here.
  if (pings < 1) return 0;
  ShowProgress(pings, kCheckCaption);
  int32_t answered = 0;
  int32_t result = 0;
  // Kept apart from last_error_, which belongs to the latest operation; the final code is chosen
  // after the loop.
  int32_t failure = zvderr::kOk;
  bool cancelled = false;
  uint32_t last_pump = sys::GetTickCount();
  for (int32_t i = 0; i < pings; ++i) {
    if (Ping())
      ++answered;
    else
      failure = last_error_;
    // Messages are pumped after a ping once more than 300 ms have passed since the last pump. The
    // unsigned difference stays right when the tick counter wraps around.
    if (sys::GetTickCount() - last_pump > 300) {
      ProcessMessagesThrottled();
      last_pump = sys::GetTickCount();
    }
    // A true result is taken as the user's request to stop, so the remaining pings are skipped.
    if (SetProgress(i)) {
      cancelled = true;
      break;
    }
  }
  if (cancelled) {
    last_error_ = zvderr::kUserAbort;
    result = 0;
  } else {
    // Widened to 64 bits so that the product cannot overflow for a large ping count. The division
    // rounds down: 2 answers of 3 give 200 / 3 = 66.
    result = static_cast<int32_t>(static_cast<int64_t>(answered) * 100 / pings);
    // No ping answered: keep the reason of the last failure, not "OK".
    last_error_ = answered > 0 ? zvderr::kOk : (failure != zvderr::kOk ? failure : zvderr::kNoAnswer);
  }
  // Reached after a full run and after an abort alike; the early returns above come before the
  // progress is shown and need no reset.
  ShowProgress(0, kIdleProgressCaption);
  return result;
}

// After two BeginUse calls the count is 2: the first EndUse lowers it to 1, the second finds 1,
// sets 0 and gives the connection back. The count is cleared before GiveBackAfterUse, so a failure
// there still ends the use.
bool TZVDConnection::EndUse() {
  if (use_count_ > 1) {
    --use_count_;
    return true;
  }
  use_count_ = 0;
  return GiveBackAfterUse();
}

bool TZVDConnection::BeginUse() {
  if (use_count_ > 0) {
    // Asked before the count rises, so a failed renewal leaves the outer uses counted as they
    // were.
    if (!RenewForUse()) return false;
    ++use_count_;
    return true;
  }
  // The count becomes 1 only after the connection was taken, which keeps a failed BeginUse free of
  // a matching EndUse.
  if (!TakeForUse()) return false;
  use_count_ = 1;
  return true;
}

bool TZVDConnection::TakeForUse() {
  busy_ = 1;
  return true;
}

bool TZVDConnection::GiveBackAfterUse() {
  busy_ = 0;
  return true;
}

bool TZVDConnection::RenewForUse() { return true; }

bool TZVDConnection::LeaveTMode() {
  // Starting from the no-answer mark gives the spy defined values even if the command returns
  // without storing an answer. Its result is not examined.
  uint16_t answer1 = kSpyNoAnswer;
  uint16_t answer2 = kSpyNoAnswer;
  DirectLineCommand(0, 1, 2, &answer1, &answer2);
  ReportToSpy(0, 1, 2, answer1, answer2);
  return true;
}

// The base has no text of its own and gives an empty string, which GetVersionText passes on unless
// a subclass overrides this.
std::string TZVDConnection::GetVersionString(size_t size) { return foundation::CutToBufferSize(std::string(), size); }

std::string TZVDConnection::GetPortDescription(size_t size) { return foundation::CutToBufferSize(std::string(), size); }

bool TZVDConnection::AdapterSetRTS(bool) { return false; }

void TZVDConnection::SetTimeout(uint32_t ms) { timeout_ = ms; }

uint32_t TZVDConnection::GetTimeout() { return timeout_; }

int32_t TZVDConnection::GetLastError() { return last_error_; }

std::string TZVDConnection::GetErrorDescription() { return ErrorText(last_error_); }

bool TZVDConnection::OnOpen() { return true; }

bool TZVDConnection::OnClose() { return true; }

void TZVDConnection::SpyBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received,
                              int32_t received_count) {
  spy::ReportBytes(sent, sent_count, received, received_count);
}

void TZVDConnection::SpyByte(uint8_t sent, uint16_t received) { spy::ReportByte(sent, received); }

void TZVDConnection::SpyText(const std::string& text) {
  // Leaves before any text is searched or built when no spy is active.
  if (!spy::ControllerSpyActive()) return;
  // The search is case-sensitive, and a match replaces the whole text: with last_error_ at 14 the
  // spy gets "ОШИБКА: Контрольная сумма не совпала [14]".
  if (text.find("ERROR") == std::string::npos) {
    spy::ReportText(text);
    return;
  }
  // "ОШИБКА: %s [%d]"
  spy::ReportText("ОШИБКА: " + GetLastErrorText() + " [" + std::to_string(last_error_) + "]");
}

std::string TZVDConnection::GetLastErrorText() { return ErrorText(last_error_); }

std::string TZVDConnection::PortForMessages() { return GetPortDescription(256); }

std::string TZVDConnection::GetLastErrorTextNamingPort() {
  // The errors of the port itself and of the silence of the controller or
  // exchange behind it.
  static constexpr int32_t kPortErrors[] = {
      zvderr::kNoRs232Exchange,  // "Нет обмена по RS-232"
      zvderr::kMasterSilent,     // "ФНВ-Т не отвечает"
      zvderr::kNoAnswer,         // "ФНВ не отвечает"
      zvderr::kPortOpenUnknown,  // "Неизвестная ошибка открытия COM порта"
      zvderr::kPortBusy,         // "Указанный порт занят другим приложением"
      zvderr::kPortMissing,      // "Указанный порт отствует в системе"
      51,                        // "Контроллер не отвечает"
      57,                        // "ФНВ-М не отвечает"
      59,                        // "Ошибка обмена по интерфейсу RS-232"
      68,                        // "ФНВ-Л-4 не отвечает по RS-232"
      zvderr::kBadPortName,      // "Неверное имя COM порта"
      76,                        // "ФНВ-М-Ethernet не отвечает"
      81,                        // "На указанном последовательном порту ФНВ-М не найден"
      82,                        // "Нет ответа по RS-232"
  };
  std::string text = GetLastErrorText();
  // Errors outside the list, such as a user abort, return without asking for the port, since
  // naming it would not help to explain them.
  if (std::find(std::begin(kPortErrors), std::end(kPortErrors), last_error_) == std::end(kPortErrors)) return text;
  const std::string port = PortForMessages();
  return port.empty() ? text : text + " (" + port + ")";
}

void TZVDConnection::ReportToSpy(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1,
                                 uint16_t answer2) {
  // last_error_ is read at this moment, so the report has to follow its exchange directly, before
  // another operation changes the code.
  spy::ReportLineExchange(address, data, command, answer1, answer2, last_error_);
}

// Worked out from version_number_ on each call, as are the queries below; until ReadId succeeds or
// SetVersionNumber is called they work on 0.
int TZVDConnection::GetModel() const { return GetControllerClass(version_number_); }

int TZVDConnection::GetVersionNumber() const { return GetControllerVersionNumber(version_number_); }

bool TZVDConnection::IsLineBusModel() const { return IsLineBusController(version_number_); }

std::string TZVDConnection::GetModelName() const { return GetControllerModelName(MakeFnvVersion(version_number_)); }

std::string TZVDConnection::GetVersionNumberText() const {
  // The connection knows the version number only, not the memory size, so
  // the text is the plain number within the class.
  return FormatControllerVersion(MakeFnvVersion(version_number_));
}

std::string TZVDConnection::GetVersionText() { return GetVersionString(200); }

bool TZVDConnection::ReadId(uint8_t* record) {
  // Defaults 810, 700, 500, 10000, 0, 0, low byte first.
  uint8_t id[12] = {0x2A, 0x03, 0xBC, 0x02, 0xF4, 0x01, 0x10, 0x27, 0, 0, 0, 0};
  // A failed read returns before anything is stored, so the earlier version number and the
  // caller's record both survive.
  if (!ReadBlock(block::kReadId, id, 12, block::kTries)) return false;
  wire::ByteReader fields(id);
  // Passes the four capacities and the memory size, 5 fields of 2 bytes, to reach bytes 10 and 11.
  // Bytes 0x2C, 0x01 there give 0x012C = 300.
  fields.Skip(10);
  version_number_ = fields.U16Le();
  if (record) std::memcpy(record, id, sizeof id);
  return true;
}

bool TZVDConnection::Unsupported(int32_t* count_out) {
  // Cleared so that a caller who looks at the count after the failure does not take an old value
  // for transferred records.
  if (count_out) *count_out = 0;
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadyForBlock(bool buffers_given) {
  // Tested before the buffers, so a call with both faults reports the missing connection. On
  // success last_error_ is not touched.
  if (!connected_) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  if (!buffers_given) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  return true;
}

std::string TZVDConnection::PortOpenFailureText(TZVDConnection* connection) {
  std::string text = "Порт подключения: Ошибка...";
  // A null connection or a code of kOk leaves the bare line, which avoids adding "ОК" to a failure
  // message.
  if (connection != nullptr && connection->last_error_ != zvderr::kOk) text += " " + connection->GetLastErrorText();
  return text;
}
