/*
 * Talks to a UPS in one-letter commands and turns its answers into the values, labels and messages
 * that a window shows. Tick drives the regular work: it tries ReadInfo as long as the identity is
 * still needed, then runs Poll. Both go through Exchange, which sends one command and gathers the
 * answer up to its line feed, while alert characters are picked out of the incoming bytes and
 * reported at once. The test buttons share Exchange and then mark the time, so that the next poll
 * keeps its distance. ReadInfo is also the step that opens the port.
 */
#include "engineering/apc_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/line_commands.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace engineering {

namespace {

constexpr int32_t kApcBaudIndex = 4;  // 2400 baud
// Room for the raw bytes of one answer, with CR, LF and any alert characters counted in.
constexpr size_t kApcAnswerRoom = 256;
constexpr uint64_t kApcPollGap = 2000;

struct ApcAlert {
  uint8_t c;
  const char* text;
};
// This table also decides what ApcTakeAnswerBytes strips from answers: a character added here
// disappears from every value. With '.' in it, "230.4" would be stored as "2304".
constexpr ApcAlert kApcAlerts[] = {
    {'!', "Нет напряжения ! UPS работает от батарей !"},
    {'$', "Напряжения восстановлено. Работаем от сети."},
    {'%', "Батареи кончаются !"},
    {'+', "Батареи восстановлены."},
    {'?', "Отключение !(перегрузка или батареи кончились)"},
    {'=', "Восстановление нормальной работы."},
    {'*', "Производится отключение !"},
    {'#', "Необходимо заменить батареи !"},
    {'&', "Второстепенные параметры вышли за пределы !"},
    {0x7C, "Параметры UPS изменились !"},
};

// Load and charge are kept as numbers; the other readings stay text as the UPS sent them.
int ApcNumber(const std::string& text) {
  return static_cast<int>(foundation::ParseTypedNumber(text, foundation::AtolRules()).value);
}

}  // namespace

const char* ApcAlertText(uint8_t c) {
  for (const ApcAlert& a : kApcAlerts)
    if (a.c == c) return a.text;
  return nullptr;
}

// Only the first character counts; an empty answer is treated as NUL and so ends at "?".
std::string ApcSensitivityText(const std::string& answer) {
  switch (answer.empty() ? '\0' : answer[0]) {
    case 'A': return "Авто";
    case 'H': return "Высокая";
    case 'L': return "Низкая";
    case 'M': return "Средняя";
    default: return "?";
  }
}

// The whole answer must match, so an empty one or one with extra characters gets the last text.
const char* ApcTransferReason(const std::string& answer) {
  if (answer == "H") return "high utility voltage";
  if (answer == "L") return "low utility voltage";
  if (answer == "O") return "no transfers yet (since turnon)";
  if (answer == "R") return "unacceptable utility voltage rate of change";
  if (answer == "S") return "transfer due to serial port U command or activation of UPS test from front panel";
  if (answer == "T") return "line voltage notch or spike";
  return "transfer reason still not available (read again)";
}

std::optional<std::string> ApcBatteryResultText(const std::string& answer) {
  if (answer == "OK") return std::string("Батареи в порядке.");
  if (answer == "BT") return std::string("Ошибка: не хватает емкости !");
  if (answer == "NG") return std::string("Ошибка: перегрузка !");
  if (answer == "NO") return std::string("Нет результатов тестирования !");
  return std::nullopt;
}

// The alert test comes first, so an alert inside an answer never reaches the text. The bytes 'O',
// '!', 'K', CR, LF report '!' and leave "OK". Without a line feed the result is false and the next
// call goes on appending to the same answer.
bool ApcTakeAnswerBytes(std::span<const uint8_t> bytes, std::string* answer,
                        const std::function<void(uint8_t)>& alert) {
  for (uint8_t c : bytes) {
    if (ApcAlertText(c)) {
      if (alert) alert(c);
    } else if (c == '\n') {
      return true;
    } else if (c != '\r') {
      answer->push_back(static_cast<char>(c));
    }
  }
  return false;
}

// Exchange, HandleAlert and Tick call clock and now_ms without testing them, so a caller may
// replace these two but must not empty them; the window callbacks may stay unset.
ApcSession::ApcSession() {
  clock = [](int* hour, int* minute) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    *hour = local.tm_hour;
    *minute = local.tm_min;
  };
  now_ms = &sys::GetTickCount64;
}

// Looked up anew on each call, so a change of the current connection takes effect with the next
// command.
TZVDConnection* ApcSession::link() const { return connection ? connection : CurrentConnection; }

void ApcSession::HandleAlert(uint8_t c) {
  const char* text = ApcAlertText(c);
  if (!text) return;
  int hour = 0, minute = 0;
  clock(&hour, &minute);
  char line[160];
  // The buffer holds the longest alert text with its time, even at two bytes per Cyrillic letter.
  std::snprintf(line, sizeof line, "%02u:%02u %s", static_cast<unsigned>(hour), static_cast<unsigned>(minute), text);
  if (on_list_line) on_list_line(line);
  if (on_beep) on_beep();
}

bool ApcSession::Exchange(const std::string& command, std::string* answer) {
  answer->clear();
  if (command.empty()) return false;
  devkit::ByteExchange exchange(link());
  devkit::ExchangeOptions options;
  options.settle_ms = 0;
  const std::vector<uint8_t> request(command.begin(), command.end());
  // A failed send gives only the hint; the status and list lines below belong to a missing or
  // unfinished answer.
  if (!exchange.Send(request, options)) {
    if (on_hint) on_hint("Ошибка записи в UPS !");
    return false;
  }
  // Every byte restarts the wait; the whole wait is capped by a UPS that
  // keeps talking without ending its line.
  options.quiet_ms = timeout_ms;
  // With the default of 3000 ms the cap is 30000 ms.
  options.timeout_ms = timeout_ms * 10;
  std::array<uint8_t, kApcAnswerRoom> room{};
  bool ended = false;
  const uint64_t start = now_ms();
  uint64_t last_byte = start;
  const devkit::ByteExchange::Collected got =
      exchange.Collect(room, options, [&](std::span<const uint8_t> so_far, size_t fresh) {
        last_byte = now_ms();
        // Only the fresh bytes are passed on; feeding all of so_far again would double the text
        // and repeat the alerts. Once the line feed has come, later bytes are ignored.
        if (!ended) ended = ApcTakeAnswerBytes(so_far.last(fresh), answer, [this](uint8_t c) { HandleAlert(c); });
        return ended;
      });
  if (ended) return true;
  // The silence is counted from the last byte, or from the start when none came. A byte at 1200 ms
  // and a wait given up at 4200 ms report 3000.
  const uint64_t quiet = now_ms() - (got.count > 0 ? last_byte : start);
  if (on_hint) on_hint("Ошибка чтения из UPS ! " + std::to_string(quiet));
  char text[400];
  std::snprintf(text, sizeof text, "Ошибка [%s]->[%s] (%d байт %lu мсек)", command.c_str(), answer->c_str(),
                static_cast<int>(answer->size()), static_cast<unsigned long>(quiet));
  if (on_status) on_status(text);
  if (on_list_line) on_list_line(text);
  return false;
}

bool ApcSession::ReadInfo() {
  TZVDConnection* c = link();
  if (!c) return false;
  // A raw serial connection has no adapter to ask for an identity. On other connections a failed
  // request leaves the former label, and the UPS is still tried.
  if (dynamic_cast<TRawRS232Connection*>(c)) {
    values.adapter_label = "Подключение напрямую через RS-232";
  } else {
    uint8_t a1 = 0, a2 = 0;
    if (c->LineExchange(port, 0, devkit::line_command::kReadId, 0, &a1, &a2, 3, 3)) {
      SRufDevice device;
      device.id = a2;
      device.address = port;
      uint8_t v1 = 0, v2 = 0;
      // The low byte comes first: v1 = 0x34 and v2 = 0x12 give 0x1234.
      if (c->LineExchange(port, 0, devkit::line_command::kReadVersion, 0, &v1, &v2, 3, 3))
        device.version = static_cast<uint16_t>((v2 << 8) | v1);
      char text[200];
      std::snprintf(text, sizeof text, "ID=%u VER=%u [%s]", static_cast<unsigned>(device.id),
                    static_cast<unsigned>(device.version), GetDeviceModelName(device).c_str());
      values.adapter_label = text;
    }
  }
  if (!c->AdapterOpen(port, kApcBaudIndex, 0, 0, 0)) {
    if (on_hint) on_hint("Ошибка установки скорости порта");
    return false;
  }
  if (on_port_opened) on_port_opened();
  c->AdapterPurge();
  std::string answer;
  // The text of this answer is not examined; a completed line is enough to go on.
  if (!Exchange("Y", &answer)) {
    if (on_hint) on_hint("Ошибка инициализации бесперебойника !");
    return false;
  }
  std::string model, extra;
  if (!Exchange("I", &answer) || !Exchange(std::string(1, '\x01'), &model) || !Exchange("m", &extra)) return false;
  values.model = model + "  " + extra;
  // A failure from here on keeps the values already read, but need_identity stays set, so the next
  // tick starts again with opening the port.
  if (!Exchange("n", &values.serial) || !Exchange("N", &values.min_line) || !Exchange("M", &values.max_line))
    return false;
  if (!Exchange("s", &answer)) return false;
  values.sensitivity = ApcSensitivityText(answer);
  return Exchange("l", &values.low_transfer) && Exchange("u", &values.high_transfer) &&
         Exchange("o", &values.battery_output) && Exchange("E", &values.self_test_interval);
}

// Exchange clears its target before sending, so after a failed poll the value being read is empty
// or partial, while those before it are new and those after it are old.
bool ApcSession::Poll() {
  if (TZVDConnection* c = link()) c->AdapterPurge();
  const auto failed = [this] {
    if (on_hint) on_hint("Ошибка обмена с бесперебойником !");
    return false;
  };
  std::string load;
  if (!Exchange("L", &values.input) || !Exchange("O", &values.output) || !Exchange("P", &load)) return failed();
  values.load = ApcNumber(load);
  // The counter moves on only at the end of a successful poll, running 0 to 5 and back to 0. A
  // failure among the slow values therefore leaves it at 0, and they are asked again on the next
  // poll.
  if (poll_counter == 0) {
    std::string charge;
    if (!Exchange("B", &values.battery_volts) || !Exchange("F", &values.frequency) ||
        !Exchange("C", &values.temperature) || !Exchange("j", &values.runtime) || !Exchange("f", &charge))
      return failed();
    values.charge = ApcNumber(charge);
    if (!Exchange("G", &values.transfer)) return failed();
    // Pending messages may call Tick again; the ticking flag turns that call away.
    if (process_events) process_events();
  }
  poll_counter = (poll_counter + 1) % 6;
  return true;
}

bool ApcSession::Tick(bool* identity_read) {
  if (identity_read) *identity_read = false;
  if (ticking) return false;
  if (last_mark_ && now_ms() - *last_mark_ < kApcPollGap) return false;
  ticking = true;
  const uint64_t start = now_ms();
  // Poll runs even when the identity could not be read. Only the result of Poll enters the error
  // count, so a tick adds one error at most.
  if (need_identity && ReadInfo()) {
    need_identity = false;
    if (identity_read) *identity_read = true;
  }
  const bool ok = Poll();
  const uint64_t end = now_ms();
  // Marked at the end, so a slow poll is still followed by the full pause.
  last_mark_ = end;
  ++exchanges;
  if (!ok) ++errors;
  char text[160];
  std::snprintf(text, sizeof text, "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс",
                static_cast<unsigned long>(exchanges), static_cast<unsigned long>(errors),
                static_cast<unsigned long>(end - start));
  if (on_status) on_status(text);
  ticking = false;
  return true;
}

std::optional<std::string> ApcSession::FrontPanelTest() {
  std::string answer;
  const bool ok = Exchange("A", &answer);
  MarkExchange();
  std::string upper = answer;
  // Lower-case ASCII letters are raised by hand, independent of the locale: 'k' is 107 and becomes
  // 75, 'K'.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; });
  return std::string(ok && upper == "OK" ? "Выполнен." : "Ошибка !");
}

std::optional<std::string> ApcSession::PowerFailTest() {
  std::string answer;
  const bool ok = Exchange("U", &answer);
  MarkExchange();
  // Any completed line counts as done; its text is not compared.
  return std::string(ok ? "Выполнен." : "Ошибка !");
}

std::optional<std::string> ApcSession::BatteryTest() {
  std::string answer;
  const bool ok = Exchange("W", &answer);
  MarkExchange();
  if (ok && answer == "OK") return std::string("Идет тестирование...");
  // No answer and an answer other than "OK" both leave the label as it is.
  return std::nullopt;
}

std::optional<std::string> ApcSession::BatteryResult() {
  std::string answer;
  const bool ok = Exchange("X", &answer);
  MarkExchange();
  // Silence gets its own text here, while an unknown answer leaves the label unchanged.
  if (!ok) return std::string("Нет ответа");
  return ApcBatteryResultText(answer);
}

std::optional<std::string> ApcSession::Calibration() {
  std::string answer;
  const bool ok = Exchange("D", &answer);
  MarkExchange();
  return std::string(ok ? "Идет калибровка..." : "Ошибка !");
}

std::optional<std::string> ApcSession::StepSetting(char command) {
  std::string answer;
  const std::string c(1, command);
  // The same letter goes out before and after "+", and each Exchange clears the answer, so what is
  // returned is the reply to the last one, the setting after the step.
  if (!Exchange(c, &answer) || !Exchange("+", &answer) || !Exchange(c, &answer)) return std::nullopt;
  return answer;
}

}  // namespace engineering
