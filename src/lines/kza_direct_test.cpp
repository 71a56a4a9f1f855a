/*
 * Tests a KZA controller directly over a connection: reads its status, signals, control channels,
 * buttons and run-time counters, and switches control channels. The constructor prepares the link
 * and the names, then the window calls ReadAll or a single operation. Most requests go through the
 * member Transact, which adds the checksum test and the protocol line to KzaTransact;
 * SwitchControl calls KzaTransact itself. ReadBits compares a fresh answer with the last good one
 * to record changes. The flag busy_ keeps operations from overlapping, so an operation called
 * while another holds it returns without sending.
 */
#include "lines/kza_direct_test.h"

#include <cstdio>
#include <ctime>

#include "devkit/byte_exchange.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"

namespace lines {

namespace {

// Marks an operation under way for its scope.
class KzaBusyScope {
 public:
  // Holds a reference, so the owner's flag is cleared on any return path. Scopes must not nest on
  // one flag: the inner one would clear it while the outer operation still runs. Hence the test of
  // busy_ before a scope is made.
  explicit KzaBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~KzaBusyScope() { flag_ = false; }
  KzaBusyScope(const KzaBusyScope&) = delete;
  KzaBusyScope& operator=(const KzaBusyScope&) = delete;

 private:
  bool& flag_;
};

std::string KzaDirectTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// The folder is joined as it stands and must end with its separator. Stem "za" and address 5 give
// "za5.txt".
std::string KzaFileName(const std::string& folder, const char* stem, uint8_t address) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%u.txt", stem, static_cast<unsigned>(address));
  return folder + name;
}

// Bits count from the lowest of the first byte: i = 10 is bit 2 of byte 1. There is no bounds
// check, so i / 8 must lie within the span.
bool KzaBitSet(std::span<const uint8_t> bits, int i) {
  return (bits[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

}  // namespace

// The last byte must equal the sum of those before it, modulo 256: F0 20 10 passes, as F0 + 20 =
// 110 hex, cut to 10. An empty answer fails.
bool KzaChecksumOk(std::span<const uint8_t> answer) {
  if (answer.empty()) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < answer.size(); ++i) sum = static_cast<uint8_t>(sum + answer[i]);
  return sum == answer.back();
}

// 125 minutes show as 2 hours 5 minutes; the largest value, 65535, gives 1092 hours 15 minutes and
// still fits the four-digit column.
std::string KzaRunTimeText(uint16_t minutes) {
  char text[48];
  std::snprintf(text, sizeof text, "%4u час  %2u мин", static_cast<unsigned>(minutes / 60),
                static_cast<unsigned>(minutes % 60));
  return text;
}

KzaDirectTest::KzaDirectTest(TZVDConnection* connection, const Params& params)
    : connection_(connection), params_(params) {
  // The count sizes the row lists below and bounds the signal number, which ReadResource sends as
  // one byte, so 256 is the most that can be addressed.
  if (params_.signal_count < 1) params_.signal_count = 1;
  if (params_.signal_count > 256) params_.signal_count = 256;
  clock = &KzaDirectTimeOfDay;
  signal_file_ = KzaFileName(params_.names_folder, "za", params_.address);
  control_file_ = KzaFileName(params_.names_folder, "cntrl", params_.address);
  signal_bits_.fill(0xFF);
  control_bits_.fill(0xFF);
  button_bits_.fill(0xFF);
  if (connection_) connection_->Connect();
  caption_ = "Прямой тест КЗА Вортан: " + params_.object_name;
  // Modes 4..7 record a speed without opening anything; they match the codes in SetSpeed, so mode
  // 6 means 9600.
  if (params_.mode >= 4 && params_.mode <= 7) {
    const int speeds[4] = {2400, 4800, 9600, 19200};
    checked_speed_ = speeds[params_.mode - 4];
  } else if (params_.mode == 65 && connection_) {
    // A raw serial connection is opened here with code 7, 19200 baud, and the speed is recorded
    // only if that succeeds. Any other kind is just given the adapter address.
    if (connection_->kind() == TRawRS232Connection::kKind) {
      if (connection_->AdapterOpen(params_.address, 7, 0, 0, 0))
        checked_speed_ = 19200;
      else
        Log("Ошибка установки скорости порта 19200 !");
    } else {
      connection_->SetAdapterAddress(params_.address);
    }
  }
  if (connection_) {
    connection_->SetTimeout(1000);
    link_text_ = connection_->AdapterDescribe(100);
  }
  signal_names_ = ReadPanelNames(signal_file_);
  control_names_ = ReadPanelNames(control_file_);
  // The shown lists have a fixed number of rows, while signal_names_ and control_names_ keep all
  // the lines read from the files. SaveNames relies on this to preserve lines beyond the last row.
  signal_shown_.resize(static_cast<size_t>(params_.signal_count));
  control_shown_.resize(kControls);
  for (size_t i = 0; i < signal_shown_.size() && i < signal_names_.size(); ++i) signal_shown_[i] = signal_names_[i];
  for (size_t i = 0; i < control_shown_.size() && i < control_names_.size(); ++i)
    control_shown_[i] = control_names_[i];
  signal_states_.assign(static_cast<size_t>(params_.signal_count), "?");
  counter_texts_.assign(static_cast<size_t>(params_.signal_count), "");
  run_texts_.assign(static_cast<size_t>(params_.signal_count), "");
  control_states_.assign(kControls, "?");
  button_states_.assign(kControls, "?");
}

KzaDirectTest::~KzaDirectTest() = default;

// Changes the name shown and used in later change records; the file is written only by SaveNames.
// A number outside the rows is ignored.
void KzaDirectTest::SetSignalName(int signal, const std::string& name) {
  if (signal >= 0 && static_cast<size_t>(signal) < signal_shown_.size()) signal_shown_[static_cast<size_t>(signal)] = name;
}

void KzaDirectTest::SetControlName(int channel, const std::string& name) {
  if (channel >= 0 && static_cast<size_t>(channel) < control_shown_.size())
    control_shown_[static_cast<size_t>(channel)] = name;
}

void KzaDirectTest::Log(const std::string& text) {
  if (protocol_.size() > kProtocolLimit) protocol_.pop_front();
  protocol_.push_back(text);
}

namespace {

// The panel's exchange on the kit: the buffers purged (a purge that fails
// is reported before anything is sent), the request written without a
// drain wait, the answer taken by the port's read within its time-out.
// The failure's text, or nullptr.
const char* KzaTransact(TZVDConnection* connection, std::span<const uint8_t> request, std::span<uint8_t> answer,
                        const char* purge_failure) {
  // A missing connection is reported as a failed purge, so the exchange below never gets a null
  // pointer.
  if (!connection || !connection->AdapterPurge()) return purge_failure;
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.port_read = true;
  devkit::ByteExchange exchange(connection);
  if (exchange.Transact(request, answer, answer.size(), options) >= 0) return nullptr;
  return exchange.fault() == devkit::ExchangeFault::Write ? "Ошибка посылки команды"
                                                          : "Ошибка получения ответа на команду";
}

}  // namespace

// `answer` must have room for the checksum as its last byte, one more than the data wanted. The
// checksum is tested only after a complete exchange. Success and failure are both logged here, so
// callers add no line of their own.
bool KzaDirectTest::Transact(std::span<const uint8_t> request, std::span<uint8_t> answer) {
  const char* failure = KzaTransact(connection_, request, answer, "Ошибка сброса буфера ДРБФ");
  if (!failure && !KzaChecksumOk(answer)) failure = "Ошибка контрольной суммы";
  if (failure) {
    Log(std::string(failure) + " [" + (connection_ ? connection_->GetLastErrorText() : std::string()) + "]");
    return false;
  }
  Log("ОК");
  return true;
}

// Has two command forms and remembers in use_old_status_ which to try. A failure switches to the
// other form for the next call, and a success stays with the current one. If 27h fails and 14h
// then answers, later calls go straight to 14h.
bool KzaDirectTest::ReadStatus() {
  if (busy_) return false;
  KzaBusyScope scope(busy_);
  if (!use_old_status_) {
    Log("Чтение статуса КЗА, команда 27h...");
    const uint8_t request[1] = {0x27};
    uint8_t answer[2] = {};
    if (!Transact(request, answer)) {
      use_old_status_ = true;
      return false;
    }
    // One byte carries four independent flags: 0x11 sets s1_ to red for gas and s6_ to lime for
    // changed signals, leaving s2_ and s4_ white.
    const uint8_t s = answer[0];
    s1_ = {(s & 0x10) ? Colour::kRed : Colour::kWhite, (s & 0x10) ? "Газ !" : "Норма"};
    s2_ = {(s & 0x20) ? Colour::kRed : Colour::kWhite,
           (s & 0x20) ? "Включена блокировка сигнализации загазованности" : "Норма"};
    s6_ = {(s & 0x01) ? Colour::kLime : Colour::kWhite,
           (s & 0x01) ? "Информационные сигналы изменились !" : "Изменений информационных сигналов нет"};
    s4_ = {(s & 0x08) ? Colour::kRed : Colour::kWhite,
           (s & 0x08) ? "Каналы управления изменились !" : "Изменений каналов управления нет"};
    return true;
  }
  Log("Чтение статуса КЗА, команда 14h...");
  const uint8_t request[1] = {0x14};
  uint8_t answer[7] = {};
  if (!Transact(request, answer)) {
    use_old_status_ = false;
    return false;
  }
  // This form has a whole byte per flag, 255 meaning yes, and fills only s1_ and s2_.
  s1_ = {answer[1] == 255 ? Colour::kLime : Colour::kWhite, answer[1] == 255 ? "ДА" : "нет"};
  s2_ = {answer[2] == 255 ? Colour::kLime : Colour::kWhite, answer[2] == 255 ? "ДА" : "нет"};
  return true;
}

// Rows are numbered from 1 for the operator while i counts from 0; a missing name leaves just the
// number.
std::string KzaDirectTest::NameRow(const std::vector<std::string>& names, int i) const {
  const std::string name = static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : std::string();
  return "№" + std::to_string(i + 1) + "  " + name;
}

// Shared by the three bit reads. `bits` holds the last good answer and must cover `count` bits, as
// `states` must cover `count` rows. A failed exchange leaves both and `valid` untouched, so the
// next good read is still compared with the last state known.
bool KzaDirectTest::ReadBits(const char* start, uint8_t command, std::span<uint8_t> bits, int count, bool* valid,
                             std::vector<std::string>* states, std::vector<PanelChange>* changes,
                             const std::vector<std::string>& names, bool* redrawn) {
  *redrawn = false;
  Log(start);
  const uint8_t request[1] = {command};
  std::vector<uint8_t> answer(bits.size() + 1);
  if (!Transact(request, answer)) return false;
  const std::span<const uint8_t> fresh(answer.data(), bits.size());
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    // The first good read has nothing to compare with and records no changes. Later, a byte going
    // from 01 to 03 records one change, for row 2.
    if (!*valid || KzaBitSet(fresh, i) == KzaBitSet(bits, i)) continue;
    changed = true;
    if (changes) changes->push_back({clock ? clock() : std::string(), NameRow(names, i), PanelBitText(KzaBitSet(fresh, i))});
  }
  // The texts are rebuilt only on the first good read or after a change, and `redrawn` tells the
  // caller so.
  if (!*valid || changed) {
    for (int i = 0; i < count; ++i) (*states)[static_cast<size_t>(i)] = PanelBitText(KzaBitSet(fresh, i));
    *redrawn = true;
  }
  // Must follow the comparison above, which needs the old bits.
  std::copy(fresh.begin(), fresh.end(), bits.begin());
  *valid = true;
  return true;
}

bool KzaDirectTest::ReadSignals() {
  if (busy_) return false;
  KzaBusyScope scope(busy_);
  return ReadBits("Чтение сигналов КЗА, команда 12h...", 0x12, signal_bits_, params_.signal_count,
                  &signals_valid_, &signal_states_, &signal_changes_, signal_shown_, &signals_redrawn_);
}

bool KzaDirectTest::ReadControlChannels() {
  if (busy_) return false;
  KzaBusyScope scope(busy_);
  return ReadBits("Чтение каналов управления КЗА, команда 50h...", 0x50, control_bits_, kControls,
                  &controls_valid_, &control_states_, &control_changes_, control_shown_, &controls_redrawn_);
}

// Passes no change list: button changes refresh the states but leave no record.
bool KzaDirectTest::ReadButtons() {
  if (busy_) return false;
  KzaBusyScope scope(busy_);
  return ReadBits("Чтение \"Физических\" кнопок КЗА, команда 4Bh...", 0x4B, button_bits_, kControls,
                  &buttons_valid_, &button_states_, nullptr, control_shown_, &buttons_redrawn_);
}

// Does not test busy_, because ReadResources calls it while holding the flag. After a failure both
// texts show the error, while the stored numbers keep their previous values.
bool KzaDirectTest::ReadResource(int n) {
  if (n < 0 || n >= params_.signal_count) return false;
  char text[96];
  std::snprintf(text, sizeof text, "Чтение счетчика и наработки КЗА для сигнала №%d, команда 24h...", n);
  Log(text);
  const uint8_t request[3] = {0x24, static_cast<uint8_t>(n), static_cast<uint8_t>(n)};
  uint8_t answer[5] = {};
  const size_t row = static_cast<size_t>(n);
  if (!Transact(request, answer)) {
    counter_texts_[row] = run_texts_[row] = "Ошибка!";
    return false;
  }
  // Both numbers come low byte first, the run time before the counter: 2C 01 is 300 minutes, shown
  // as 5 hours 0 minutes.
  run_minutes_[row] = static_cast<uint16_t>(answer[0] | answer[1] << 8);
  counters_[row] = static_cast<uint16_t>(answer[2] | answer[3] << 8);
  // Only both values at FFFF together mean no data; one alone is shown as a number.
  if (run_minutes_[row] == 0xFFFF && counters_[row] == 0xFFFF) {
    counter_texts_[row] = run_texts_[row] = "нет";
  } else {
    counter_texts_[row] = std::to_string(counters_[row]);
    run_texts_[row] = KzaRunTimeText(run_minutes_[row]);
  }
  return true;
}

bool KzaDirectTest::ReadResources() {
  if (busy_) return false;
  KzaBusyScope scope(busy_);
  Log("Чтение номера считывания КЗА, команда 25h...");
  const uint8_t request[1] = {0x25};
  uint8_t answer[4] = {};
  if (!Transact(request, answer)) return false;
  reading_text_ = "Номер считывания: " + std::to_string(answer[0]);
  count_time_text_ = "Время подсчета (мин): " + std::to_string(answer[1] + 256 * answer[2]);
  // Cleared before the loop, which tests it ahead of each signal. busy_ stays set while
  // process_events runs, so a read started from there is turned away.
  interrupted_ = false;
  bool ok = true;
  for (int i = 0; i < params_.signal_count && !interrupted_; ++i) {
    if (progress) progress(i);
    if (process_events) process_events();
    // One failed signal makes the result false but does not stop the rest from being read.
    if (!ReadResource(i)) ok = false;
  }
  return ok;
}

// Switches the channel of a row, counted from 1, to the opposite of its last read state. Returns
// the failure's text; it is empty on success, but also when the row is out of range or another
// operation is busy, and then nothing is sent. control_states_ changes only with the next
// ReadControlChannels.
std::string KzaDirectTest::SwitchControl(int row) {
  if (row < 1 || row > kControls || busy_) return std::string();
  // A channel whose state the window never read is read first: the switch
  // is never built on a state nobody saw.
  if (!controls_valid_ && (!ReadControlChannels() || !controls_valid_))
    return "Не удалось прочитать каналы управления перед записью.\nНичего не записано.";
  // Taken only after the read above, since ReadControlChannels refuses to run while busy_ is set.
  KzaBusyScope scope(busy_);
  const uint8_t on = control_states_[static_cast<size_t>(row - 1)] == "ВКЛ" ? 0x00 : 0x80;
  char text[128];
  std::snprintf(text, sizeof text, "%s канала №%d (номер канала с нуля), команда 51h...",
                on ? "ВКЛЮЧЕНИЕ" : "Выключение", row - 1);
  Log(text);
  std::string failure;
  // The top bit asks for on, the low seven carry the channel from zero: switching on row 3 sends
  // 82 hex, switching it off 02.
  const uint8_t b = static_cast<uint8_t>(on | ((row - 1) & 0x7F));
  const uint8_t request[3] = {0x51, b, b};
  // The reply is a single code without a checksum, so the member Transact cannot be used: it would
  // reject 06, the code for success.
  uint8_t answer = 0;
  if (const char* exchange_failure =
          KzaTransact(connection_, request, std::span<uint8_t>(&answer, 1), "Ошибка сброса буфера !")) {
    failure = exchange_failure;
  } else if (answer == 0x15) {
    failure = "Ошибка контрольной суммы в ответе на команду 51h !";
  } else if (answer != 0x06) {
    std::snprintf(text, sizeof text, "Неизвестная ошибка в ответе на команду 51h ! (код ошибки: %d)", answer);
    failure = text;
  }
  if (failure.empty()) {
    Log("ОК");
    return failure;
  }
  Log(failure + " [" + (connection_ ? connection_->GetLastErrorText() : std::string()) + "]");
  return failure;
}

bool KzaDirectTest::ReadAll() {
  if (busy_) return false;
  read_all_ok_ = true;
  // The second call is not a plain repeat: the first failure has changed the command form, so both
  // are tried in one pass.
  if (!ReadStatus() && !ReadStatus()) read_all_ok_ = false;
  if (process_events) process_events();
  if (!ReadSignals()) read_all_ok_ = false;
  if (process_events) process_events();
  // Channels and buttons are read for display; only the status and the signals decide the result
  // and the colour of shape_.
  ReadControlChannels();
  if (process_events) process_events();
  ReadButtons();
  shape_ = read_all_ok_ ? Colour::kLime : Colour::kRed;
  return read_all_ok_;
}

bool KzaDirectTest::SetSpeed(int baud) {
  int code = 0;
  switch (baud) {
    case 2400: code = 4; break;
    case 4800: code = 5; break;
    case 9600: code = 6; break;
    case 19200: code = 7; break;
    default: return false;
  }
  // The speed is recorded only once the adapter has opened with it; after a refusal checked_speed_
  // keeps its old value.
  if (!connection_ || busy_ || !connection_->AdapterOpen(params_.address, code, 0, 0, 0)) return false;
  checked_speed_ = baud;
  return true;
}

std::vector<std::string> KzaDirectTest::SaveNames(const std::vector<std::string>& signal_names,
                                                  const std::vector<std::string>& control_names) {
  std::vector<std::string> failed;
  auto save = [&failed](const std::string& path, std::vector<std::string>& lines,
                        const std::vector<std::string>& names) {
    for (size_t n = 0; n < names.size(); ++n) {
      if (n < lines.size())
        lines[n] = names[n];
      else
        lines.push_back(names[n]);
    }
    std::string reason;
    if (!WritePanelNames(path, lines, &reason)) failed.push_back(path);
  };
  save(signal_file_, signal_names_, signal_names);
  save(control_file_, control_names_, control_names);
  return failed;
}

}  // namespace lines
