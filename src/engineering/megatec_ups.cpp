/*
 * Talks to a UPS over its text protocol and keeps one polling thread going. Run makes the
 * transceiver, asks "Q1" through Query, has ParseMegatecQ1 split the answer, copies the values
 * into the device and reports the memo text. A command waiting in pending_ goes out only after a
 * good poll; SetCommand puts it there under mutex_. Stop ends the thread through terminated_ and
 * the device's cancel flag. The command texts built here carry no carriage return, since
 * SendCommand adds it.
 */
#include "engineering/megatec_ups.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "platform/ticks.h"

namespace {

constexpr int32_t kMegatecAnswerRoom = 128;
constexpr char kMegatecCr = '\r';
constexpr uint32_t kMegatecCharacterGapMs = 10;

// The emptiness test comes first because back() on an empty span is undefined.
bool MegatecAnswerEnds(std::span<const uint8_t> answer) { return !answer.empty() && answer.back() == '\r'; }

rs_device* MakeMegatecDevice() { return new device_MEGATEC(); }

}  // namespace

device_MEGATEC::device_MEGATEC() { type = kMegatecType; }

std::optional<std::string> device_MEGATEC::Query(device_transceiver* transceiver, const std::string& text) {
  if (!transceiver) return std::nullopt;
  for (char c : text) {
    const uint8_t byte = static_cast<uint8_t>(c);
    transceiver->transact(&byte, 1, nullptr, 0, nullptr, 1000);
    // Every request empties both buffers first; a character that a USB
    // adapter (or a pseudo-terminal) still holds once the port reports its
    // transmitter empty would be thrown away by the next one.
    sys::Sleep(kMegatecCharacterGapMs);
  }
  const uint8_t cr = static_cast<uint8_t>(kMegatecCr);
  uint8_t answer[kMegatecAnswerRoom] = {};
  const int32_t n = transceiver->transact(&cr, 1, answer, kMegatecAnswerRoom, &MegatecAnswerEnds, 500);
  if (n <= 0) return std::nullopt;
  // Drops the closing carriage return. An answer of that one byte gives an empty string, not
  // nullopt, and ParseMegatecQ1 then refuses it.
  return std::string(reinterpret_cast<const char*>(answer), static_cast<size_t>(n - 1));
}

bool device_MEGATEC::SendCommand(device_transceiver* transceiver, const std::string& command) {
  if (!transceiver) return false;
  std::vector<uint8_t> request(command.begin(), command.end());
  request.push_back(static_cast<uint8_t>(kMegatecCr));
  uint8_t answer[kMegatecAnswerRoom] = {};
  transceiver->transact(request.data(), static_cast<int32_t>(request.size()), answer, kMegatecAnswerRoom,
                        &MegatecAnswerEnds, 100);
  // The buffer starts zeroed, so silence differs from any non-empty command and counts as
  // accepted. Only an echo means refusal: "T05" answered by "T05" gives false.
  return std::strncmp(reinterpret_cast<const char*>(answer), command.c_str(), command.size()) != 0;
}

int32_t device_MEGATEC::test_link(device_transceiver* transceiver, std::string* text) {
  const std::optional<std::string> answer = Query(transceiver, "Q1");
  if (!answer) {
    if (text && transceiver) *text = transceiver->error_text;
    return 3;
  }
  if (answer->size() >= 2 && (*answer)[0] == '(') {
    char* end = nullptr;
    foundation::CStrtod(answer->c_str() + 1, &end);
    // CStrtod leaves end at its starting point when it reads no number, so "(abc" falls through to
    // the error text.
    if (end != answer->c_str() + 1) return 2;
  }
  if (text) *text = "Неверный ответ от бесперебойника: " + *answer;
  return 3;
}

namespace engineering {

std::optional<MegatecStatus> ParseMegatecQ1(const std::string& answer) {
  // As "(%f %f %f %d %f %f %f %s" reads it.
  if (answer.empty() || answer[0] != '(') return std::nullopt;
  const char* p = answer.c_str() + 1;
  MegatecStatus s;
  float* floats_before[3] = {&s.input, &s.input_fault, &s.output};
  float* floats_after[3] = {&s.frequency, &s.battery, &s.temperature};
  const auto skip = [&p] {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  };
  const auto read_float = [&](float* out) {
    skip();
    char* end = nullptr;
    const double v = foundation::CStrtod(p, &end);
    if (end == p) return false;
    *out = static_cast<float>(v);
    p = end;
    return true;
  };
  for (float* f : floats_before)
    if (!read_float(f)) return std::nullopt;
  skip();
  char* end = nullptr;
  // Base 10 is fixed so that a padded load such as 034 reads as 34, not as octal.
  const long load = std::strtol(p, &end, 10);
  if (end == p) return std::nullopt;
  s.load = static_cast<int>(load);
  p = end;
  for (float* f : floats_after)
    if (!read_float(f)) return std::nullopt;
  skip();
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) s.flags.push_back(*p++);
  if (s.flags.empty()) return std::nullopt;
  return s;
}

std::string MegatecMemoText(const MegatecStatus& s) {
  const auto tenths = [](float value) { return foundation::FormatFixedPoint(value, 1); };
  std::string text = "Входное напряжение: " + tenths(s.input) + "В\r\n" +
                     "Выходное напряжение: " + tenths(s.output) + "В\r\n" +
                     "Частота: " + tenths(s.frequency) + "Гц\r\n" +
                     "Напряжение на батарее: " + tenths(s.battery) + "В\r\n" +
                     "Температура: " + tenths(s.temperature) + " °C\r\n" + "\r\n";
  // Index 0 is b7, the first character. A missing character counts as not set, so a short string
  // still prints the on-line text. "00001001" adds only the beeper line, because flag(4)
  // suppresses on-line.
  const auto flag = [&s](size_t k) { return k < s.flags.size() && s.flags[k] == '1'; };
  if (flag(0)) text += "Питание от батарей\r\n";
  if (flag(1)) text += "Батарея разряжена\r\n";
  if (flag(3)) text += "Перегрузка\r\n";
  if (!flag(4)) text += "Статус ИБП: on-line\r\n";
  if (flag(5)) text += "Идет тест\r\n";
  if (flag(6)) text += "ИБП выключается\r\n";
  if (flag(7)) text += "Пищалка включена\r\n";
  return text;
}

std::optional<std::string> MegatecTestCommand(const std::string& minutes_text, std::string* refusal) {
  const std::optional<int64_t> minutes = foundation::ReadFieldInteger(minutes_text, kMegatecTestMinutesMin,
                                                                      kMegatecTestMinutesMax);
  if (!minutes) {
    if (refusal)
      *refusal = foundation::FieldRangeMessage(minutes_text, kMegatecTestMinutesMin, kMegatecTestMinutesMax);
    return std::nullopt;
  }
  return foundation::CFormat("T%02d", static_cast<int>(*minutes));
}

std::optional<std::string> MegatecShutdownCommand(const std::string& delay_text, std::string* refusal) {
  const std::optional<double> delay = foundation::ReadFieldDecimal(delay_text, kMegatecShutdownMin, kMegatecShutdownMax);
  if (!delay) {
    if (refusal) *refusal = foundation::FieldRangeMessage(delay_text, kMegatecShutdownMin, kMegatecShutdownMax, 1);
    return std::nullopt;
  }
  // One decimal is kept even for whole minutes: 10 is sent as "S10.0".
  return foundation::CFormat("S%.1f", *delay);
}

void RegisterMegatecDevice() {
  instruments::RegisterDeviceClass(device_MEGATEC::kMegatecType, &MakeMegatecDevice);
}

// The device is held by reference and must outlive the worker. Run calls report on the worker's
// own thread.
MegatecWorker::MegatecWorker(device_MEGATEC& ups, std::function<void(const Report&)> report)
    : ups_(ups), report_(std::move(report)) {}

MegatecWorker::~MegatecWorker() { Stop(); }

void MegatecWorker::Start() {
  if (thread_.joinable()) return;
  // Stop leaves terminated_ set, so it must be cleared before the thread exists or Run would
  // return at once.
  terminated_ = false;
  ups_.cancel = false;
  thread_ = std::thread([this] { Run(); });
}

// terminated_ is set before cancel so that Run, released from a cancelled query, sees it and
// leaves without reporting an error. The join waits for Run, so report must neither call Stop nor
// wait for the thread that is inside it.
void MegatecWorker::Stop() {
  terminated_ = true;
  ups_.cancel = true;  // ends a transceiver's wait for an answer
  if (thread_.joinable()) thread_.join();
  ups_.cancel = false;
}

bool MegatecWorker::SetCommand(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_.empty()) return false;
  pending_ = command;
  return true;
}

// terminated_ is tested before each step, so a stop request is noticed after about 10 ms instead
// of the whole pause.
bool MegatecWorker::Wait(int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (terminated_) return false;
    sys::Sleep(10);
  }
  return !terminated_;
}

void MegatecWorker::Run() {
  std::unique_ptr<device_transceiver> transceiver;
  while (!terminated_ && !transceiver) {
    std::string error;
    transceiver.reset(ups_.create_transceiver(&error));
    if (!transceiver) {
      report_({"Не удалось установить соединение с прибором: " + error, "", -1, false});
      Wait(500);
    }
  }
  if (!transceiver) return;
  transceiver->set_dtr(true);
  transceiver->set_rts(true);
  while (!terminated_) {
    const std::optional<std::string> answer = ups_.Query(transceiver.get(), "Q1");
    if (terminated_) break;
    if (!answer) {
      report_({transceiver->error_text, "", -1, false});
      // Closing the window ends this wait too.
      Wait(500);
      continue;
    }
    const std::optional<MegatecStatus> status = ParseMegatecQ1(*answer);
    if (!status) {
      report_({"Неверный ответ от бесперебойника: " + *answer, "", -1, false});
      Wait(500);
      continue;
    }
    ups_.input_voltage = status->input;
    ups_.input_fault_voltage = status->input_fault;
    ups_.output_voltage = status->output;
    // The device holds a fraction and the report a percentage: 34 is stored as 0.34 but reported
    // as 34.
    ups_.load = static_cast<float>(status->load * 0.01);
    ups_.input_frequency = status->frequency;
    ups_.battery_voltage = status->battery;
    ups_.temperature = status->temperature;
    report_({"", MegatecMemoText(*status), status->load, false});
    std::string command;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied, not taken: pending_ stays filled until SendCommand returns, so SetCommand refuses
      // a second command meanwhile. The lock is released before the slow exchange, so SetCommand
      // does not block on the line.
      command = pending_;
    }
    if (!command.empty()) {
      if (!Wait(200)) break;
      const bool ok = ups_.SendCommand(transceiver.get(), command);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
      }
      // The only report with enable_actions true; it is sent whether or not the UPS accepted the
      // command.
      report_({ok ? "Команда выполнена успешно" : "Команда не поддерживается", "", -1, true});
    } else {
      report_({"Данные получены успешно", "", -1, false});
    }
    Wait(500);
  }
}

}  // namespace engineering
