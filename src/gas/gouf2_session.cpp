/*
 * Runs the exchange with the unit one job at a time and stores the results for the window. The
 * worker loop calls ExchangeStep, which picks a job from the shared state, then CountStep, then
 * has the window refreshed and waits. The lock taken in ExchangeStep passes by reference into the
 * page steps, which release it around device calls and hold it again when they return. The
 * remaining functions build journal names and load and save the channel name files.
 */
#include "gas/gouf2_session.h"

#include <chrono>

#include "foundation/text_file_functions.h"
#include "gas/gouf2_device.h"
#include "gas/gouf2_frames.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"

namespace gas {

int32_t Gouf2GasCheckMask(const std::array<bool, 8>& boxes) {
  for (size_t n = 0; n < boxes.size(); ++n)
    if (boxes[n]) return 1 << n;
  return 0;
}

std::string Gouf2SignalName(const std::string& name, int signal) {
  if (name.empty()) return FormatText("Канал контроля №%d", signal);
  return FormatText("%s (канал контроля №%d)", name.c_str(), signal);
}

// An empty name still yields a readable label: channels 32 and 33 fall back to their fixed names,
// the others to the bare channel number.
std::string Gouf2ControlName(const std::string& name, int control) {
  std::string shown = name;
  if (shown.empty() && control == kGouf2GasCheckBit) shown = "Проверка газа";
  if (shown.empty() && control == kGouf2GasBlockBit) shown = "Блокировка газа";
  if (shown.empty()) return FormatText("Канал управления №%d", control);
  return FormatText("%s (канал управления №%d)", shown.c_str(), control);
}

Gouf2Session::Gouf2Session(device_GOUF2& device, device_transceiver& transceiver)
    : device_(device), transceiver_(transceiver) {}

// Takes the mutex itself, so the caller must not hold it. Failed steps advance cycle_counter too,
// which keeps the alternation in InfoStep going.
void Gouf2Session::CountStep(bool ok) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++cycle_counter;
  failure_streak = ok ? 0 : failure_streak + 1;
}

bool Gouf2Session::ExchangeStep() {
  std::unique_lock<std::mutex> lock(mutex_);
  error_text.clear();
  const int page = view.page;
  // Identification comes before the work of every page but the search, which probes other
  // addresses. After a failure ident_stage stays 0, so the next step tries again.
  if (ident_stage == 0 && page != kGouf2PageSearch) {
    lock.unlock();
    const bool ok = device_.read_ident(&transceiver_);
    lock.lock();
    if (!ok) {
      error_text = "при получении идентификатора: " + device_.error_text;
      return false;
    }
    shown_identifier = device_.identifier_text;
    shown_version = device_.version_text;
    ++ident_stage;
    return true;
  }
  switch (page) {
    case kGouf2PageInfo: return InfoStep(lock);
    case kGouf2PageAutomation: return SettingsStep(lock);
    case kGouf2PageSearch: return SearchStep(lock);
    default: return StateExchange(lock);
  }
}

// Pending requests go first, one per step: clock, identifier, then address. A request is cleared
// only after success, so a failed one is repeated by the next step.
bool Gouf2Session::InfoStep(std::unique_lock<std::mutex>& lock) {
  if (clock_write_request) {
    lock.unlock();
    const bool ok = device_.write_clock(&transceiver_, QDateTime::currentDateTime());
    lock.lock();
    if (!ok) {
      error_text = "при записи времени: " + device_.error_text;
      return false;
    }
    clock_write_request = false;
    ident_stage = 1;
    return true;
  }
  if (!new_identifier.empty()) {
    const std::string identifier = new_identifier;
    lock.unlock();
    const bool ok = device_.write_ident(&transceiver_, identifier);
    lock.lock();
    if (!ok) {
      error_text = "при установке идентификатора: " + device_.error_text;
      return false;
    }
    // An identifier entered while this one was being written differs from the copy and stays
    // queued for the next step.
    if (new_identifier == identifier) new_identifier.clear();
    // Stage 0 makes the next step read the identifier back, so the window shows what the unit
    // holds rather than what was sent.
    ident_stage = 0;
    next_delay = 250;
    return true;
  }
  if (new_address != -1) {
    const int32_t address = new_address;
    lock.unlock();
    const bool ok = device_.change_addr(&transceiver_, address);
    lock.lock();
    if (!ok) {
      error_text = "при смене адреса: " + device_.error_text;
      return false;
    }
    address_changed = true;
    // As with the identifier, an address requested during the exchange is kept.
    if (new_address == address) new_address = -1;
    ident_stage = 1;
    return true;
  }
  // Information and state exchange take turns: with cycle_counter 4 the information is read, with
  // 5 the control states and signals are exchanged.
  if (cycle_counter % 2 != 0 || ident_stage != 1) return StateExchange(lock);
  lock.unlock();
  GOUF2_INFO info;
  const bool ok = device_.read_info(&transceiver_, &info);
  lock.lock();
  if (!ok) {
    error_text = "при чтении времени: " + device_.error_text;
    return false;
  }
  switch_on_text = std::to_string(info.switch_on_count);
  // The minutes are split into hours and a remainder: 135 gives "2 ч. 15 мин.".
  running_time_text = std::to_string(info.running_minutes / 60) + " ч. " + std::to_string(info.running_minutes % 60) +
                      " мин.";
  clock_invalid = !info.clock_valid;
  clock_absent = info.clock_absent;
  unit_clock = info.clock;
  clock_read_at = QDateTime::currentDateTime();
  answering_address_text = std::to_string(device_.answering_address.load());
  info_read = true;
  next_delay = 1000;
  return true;
}

// Reading goes before writing, and the state exchange runs only when both are idle. Stages run
// from 0 to 6, one per step, and 7 means idle. A failed read or write stage keeps its number and
// is repeated.
bool Gouf2Session::SettingsStep(std::unique_lock<std::mutex>& lock) {
  if (read_stage != kGouf2StageIdle) {
    const int stage = read_stage;
    // The device call fills a copy, because the main thread may use the working settings while the
    // lock is released.
    GOUF2_SETTINGS settings = working;
    lock.unlock();
    const bool ok = gouf2_read_settings_stage(&device_, &transceiver_, stage, &settings);
    lock.lock();
    if (!ok) {
      error_text = "на этапе " + std::to_string(stage) + " чтения настроек ситуаций: " + device_.error_text;
      return false;
    }
    if (read_stage != stage) return true;  // stopped or restarted meanwhile
    working = settings;
    // After stage 6 the counter reaches 7 and the read is whole. unit_copy then becomes the base
    // against which later edits on the page are recognised.
    if (++read_stage == kGouf2StageIdle) {
      settings_read_complete = true;
      working_from_file = false;
      unit_copy = working;
    }
    return true;
  }
  if (write_stage == 0) {
    // The settings are read again just before they are written: what the
    // operator changed on the page goes over what the unit holds now, and
    // a part left alone goes back as the unit has it (another tool or the
    // unit's panel may have changed it since the page was read), never as
    // the page's older copy or its empty start had it. Nothing is written
    // when the unit does not give them.
    GOUF2_SETTINGS present;
    lock.unlock();
    int stage = 0;
    bool ok = true;
    // The increment also runs after a failed stage, so the message below subtracts one: a failure
    // in stage 3 leaves the loop with stage at 4.
    for (; ok && stage < kGouf2StageIdle; ++stage) ok = gouf2_read_settings_stage(&device_, &transceiver_, stage, &present);
    lock.lock();
    if (!ok) {
      error_text = "на этапе " + std::to_string(stage - 1) + " чтения настроек ситуаций перед записью: " +
                   device_.error_text;
      // Unlike a failed write stage, a failed read here cancels the write, and the operator has to
      // request it again.
      write_stage = kGouf2StageIdle;
      return false;
    }
    if (write_stage != 0) return true;  // stopped meanwhile
    if (!working_from_file) working = MergeGouf2Settings(present, unit_copy, working);
    // The fresh read becomes the new merge base. If writing stage 0 fails below, the next step
    // reads and merges again, starting from this base.
    unit_copy = present;
  }
  // Stage 0 falls through to here, so its write follows the merge within the same step.
  if (write_stage != kGouf2StageIdle) {
    const int stage = write_stage;
    const GOUF2_SETTINGS settings = working;
    lock.unlock();
    const bool ok = gouf2_write_settings_stage(&device_, &transceiver_, stage, settings);
    lock.lock();
    if (!ok) {
      error_text = "на этапе " + std::to_string(stage) + " записи настроек ситуаций: " + device_.error_text;
      return false;
    }
    // The stage was changed during the exchange, so its new value is left alone instead of being
    // advanced.
    if (write_stage != stage) return true;
    if (++write_stage == kGouf2StageIdle) {
      unit_copy = working;
      working_from_file = false;
    }
    return true;
  }
  return StateExchange(lock);
}

// Probes one address per step. An address that does not answer is a normal result, so the step
// still succeeds and failure_streak does not grow.
bool Gouf2Session::SearchStep(std::unique_lock<std::mutex>& lock) {
  if (search_address == kGouf2NoSearch) return ident_stage != 0 ? StateExchange(lock) : true;
  // The increment happens before the probe. After address 254 is taken the value is 255, which
  // equals kGouf2NoSearch and ends the search.
  const int32_t address = search_address++;
  lock.unlock();
  // The probe borrows the device's own address. It must be put back whether or not the probe
  // succeeds, or later exchanges would go to the probed address.
  const int32_t kept = device_.unit_address.load();
  device_.unit_address = address;
  const bool ok = device_.read_ident(&transceiver_);
  const std::string identifier = device_.identifier_text;
  device_.unit_address = kept;
  lock.lock();
  found_address = ok ? address : -1;
  found_identifier = ok ? identifier : std::string();
  return true;
}

// The journal is shared, so the caller must hold the lock.
void Gouf2Session::QueueEvent(std::string channel, int bit) {
  journal.push_back({QDateTime::currentDateTime(), std::move(channel), bit ? "выкл." : "вкл."});
}

// The first call only reads the outputs. Later calls read them, merge in the operator's changes,
// send the state and read the outputs back.
bool Gouf2Session::StateExchange(std::unique_lock<std::mutex>& lock) {
  const Gouf2Controls snapshot = wanted;
  const Gouf2Controls shown = confirmed;
  // Until the first read, wanted is all zeros, which means every channel on. Sending it would
  // switch everything on, so no state request goes out before the outputs are known.
  const bool initialised = outputs_initialised;
  GOUF2_STATE state;
  state.gas_check_mask = view.gas_check_mask;
  lock.unlock();
  if (initialised) {
    // The state request sets every output: they are read again just before
    // it, and only the channels the operator switched since the last read
    // go over what the unit holds now. A channel switched at the unit's
    // panel or by its situations meanwhile is not switched back from the
    // older read, and nothing goes out when the unit does not answer.
    Gouf2Controls present{};
    if (!device_.read_outputs(&transceiver_, &present)) {
      lock.lock();
      error_text = "при чтении каналов управления: " + device_.error_text;
      return false;
    }
    state.wanted = MergeGouf2Controls(present, shown, snapshot);
    if (!device_.exchange_state(&transceiver_, &state)) {
      lock.lock();
      error_text = device_.error_text;
      return false;
    }
  }
  Gouf2Controls read{};
  const bool read_ok = device_.read_outputs(&transceiver_, &read);
  lock.lock();
  if (!read_ok) {
    error_text = "при чтении каналов управления: " + device_.error_text;
    return false;
  }
  // A click made during the exchange: the read-back is not taken, the next
  // step sends the click.
  if (wanted != snapshot) return true;
  // Both wanted and confirmed take the read-back, so a later difference between them marks a
  // channel the operator switched.
  wanted = read;
  if (initialised) {
    // The two gas channels are journalled first: i = 0 and 1 give bits 32 and 33, then i = 2 to 33
    // give bits 0 to 31.
    for (int i = 0; i < kGouf2ControlBits; ++i) {
      const int bit = i < 2 ? kGouf2GasCheckBit + i : i - 2;
      if (Gouf2Bit(confirmed, bit) != Gouf2Bit(read, bit))
        QueueEvent(Gouf2ControlName(view.control_names[static_cast<size_t>(bit)], bit), Gouf2Bit(read, bit));
    }
  }
  confirmed = read;
  // The first read has nothing real to be compared with, and no state answer came with it, so the
  // flags, gas and signals below are left untouched.
  if (!initialised) {
    outputs_initialised = true;
    return true;
  }
  // Bit 0x100 marks the flags as received, so a flags byte of 0 becomes 0x100 and differs from the
  // initial 0. A byte of 5 is stored as 0x105.
  flags = (state.flags & 0xFF) | 0x100;
  gas = state.gas;
  // An answer with 4 signal bytes covers signals 0 to 31. signal_bytes must not exceed 32, the
  // size of the arrays indexed here.
  for (int i = 0; i < 8 * state.signal_bytes; ++i) {
    // A signal is journalled only once an earlier value is known, so its first reading makes no
    // event.
    if (Gouf2Bit(signal_valid, i) && Gouf2Bit(last_signals, i) != Gouf2Bit(state.signal_bits, i))
      QueueEvent(Gouf2SignalName(view.signal_names[static_cast<size_t>(i)], i), Gouf2Bit(state.signal_bits, i));
  }
  // Only the signal bytes the answer carried become known.
  for (int b = 0; b < state.signal_bytes; ++b) {
    last_signals[static_cast<size_t>(b)] = state.signal_bits[static_cast<size_t>(b)];
    signal_valid[static_cast<size_t>(b)] = 0xFF;
  }
  // Only a full exchange asks for the one-second pause. The initialising read leaves the delay at
  // 0, so the first full exchange follows without a wait.
  next_delay = 1000;
  return true;
}

// ---- the worker ----

gouf2_thread::gouf2_thread(Gouf2Session& session, PostRefresh post_refresh)
    : session_(session), post_refresh_(std::move(post_refresh)), wake_(std::make_shared<WakeState>()) {
  // The thread starts in the constructor body, when the members Execute uses already exist. The
  // session must outlive this object.
  thread_ = std::thread([this] { Execute(); });
}

gouf2_thread::~gouf2_thread() { Stop(); }

// Waits for a step in progress to finish, so the caller must not hold the session mutex, which
// that step needs. A second call finds nothing to join.
void gouf2_thread::Stop() {
  {
    std::lock_guard<std::mutex> lock(wake_->mutex);
    wake_->terminate = true;
  }
  wake_->changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The flag stays set until the worker's next timed wait consumes it, so a call made during a step
// or a refresh still shortens the following delay.
void gouf2_thread::Wake() {
  {
    std::lock_guard<std::mutex> lock(wake_->mutex);
    wake_->wake = true;
  }
  wake_->changed.notify_all();
}

void gouf2_thread::Execute() {
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    session_.cycle_counter = 0;
  }
  // The refresh callback captures this shared pointer, so it can still run after the gouf2_thread
  // object is gone.
  std::shared_ptr<WakeState> wake = wake_;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(wake->mutex);
      if (wake->terminate) return;
    }
    {
      std::lock_guard<std::mutex> lock(session_.mutex());
      // A step that sets no delay, including a failed one, is followed by the next without a
      // pause.
      session_.next_delay = 0;
    }
    session_.CountStep(session_.ExchangeStep());
    int delay = 0;
    {
      std::lock_guard<std::mutex> lock(session_.mutex());
      delay = session_.next_delay;
    }
    std::unique_lock<std::mutex> lock(wake->mutex);
    // Cleared before the refresh is posted, so a callback that finishes before the wait below
    // begins is still noticed.
    wake->refreshed = false;
    if (post_refresh_) {
      // The lock is released because post_refresh_ may call the callback directly on this thread,
      // and the callback locks the same mutex.
      lock.unlock();
      post_refresh_([wake] {
        {
          std::lock_guard<std::mutex> done(wake->mutex);
          wake->refreshed = true;
        }
        wake->changed.notify_all();
      });
      lock.lock();
      // Terminate ends this wait too: a main thread blocked in Stop cannot run the refresh, and
      // each would otherwise wait for the other.
      wake->changed.wait(lock, [&] { return wake->terminate || wake->refreshed; });
    }
    wake->changed.wait_for(lock, std::chrono::milliseconds(delay),
                              [&] { return wake->terminate || wake->wake; });
    wake->wake = false;
  }
}

// ---- name files ----

std::string Gouf2SignalFile(const std::string& folder, int address) {
  return folder + "/za-" + std::to_string(address) + ".txt";
}

std::string Gouf2ControlFile(const std::string& folder, int address) {
  return folder + "/cntrl-" + std::to_string(address) + ".txt";
}

namespace {

std::unique_ptr<TStringList> Gouf2NameLines(const std::string& path) {
  return SplitTextToList("\n", ReadFileText(path));
}

// Writes 256 rows whatever the count: the 34 control names are followed by empty rows. There is no
// line feed after the last row.
std::string Gouf2NameBytes(const std::string* names, size_t count) {
  std::string text;
  for (size_t row = 0; row < kGouf2Signals; ++row) {
    if (row > 0) text += '\n';
    if (row < count) text += names[row];
  }
  return cp::Utf8ToCp1251(text);
}

// A file that cannot be read counts as changed and goes on to the save.
bool Gouf2SaveNameFile(const std::string& path, const std::string& bytes) {
  std::string old_bytes;
  if (sys::ReadWholeFile(path, sys::kSettingsFileLimit, old_bytes) && old_bytes == bytes) return true;
  return services::SaveUserFile(path, bytes).ok;
}

}  // namespace

Gouf2Names LoadGouf2Names(const std::string& folder, int address) {
  Gouf2Names names;
  if (address < 0) return names;
  const auto signal_lines = Gouf2NameLines(Gouf2SignalFile(folder, address));
  const auto signal_count = static_cast<size_t>(signal_lines->Count());
  // A missing or empty file is one empty line.
  for (size_t i = 0; i < names.signal_names.size() && i < signal_count; ++i)
    names.signal_names[i] = signal_lines->Strings(static_cast<int>(i));
  const auto control_lines = Gouf2NameLines(Gouf2ControlFile(folder, address));
  const auto control_count = static_cast<size_t>(control_lines->Count());
  for (size_t i = 0; i < names.control_names.size(); ++i) {
    // The fixed names stand in only when the file is too short. An empty line in the file stays
    // empty.
    if (i < control_count)
      names.control_names[i] = control_lines->Strings(static_cast<int>(i));
    else if (i == kGouf2GasCheckBit)
      names.control_names[i] = "Проверка газа";
    else if (i == kGouf2GasBlockBit)
      names.control_names[i] = "Блокировка газа";
  }
  return names;
}

bool SaveGouf2Names(const std::string& folder, int address, const Gouf2Names& names) {
  if (address < 0) return false;
  const bool signals_ok =
      Gouf2SaveNameFile(Gouf2SignalFile(folder, address), Gouf2NameBytes(names.signal_names.data(), names.signal_names.size()));
  // The second file is written even when the first failed, so one bad file does not hold back the
  // other.
  const bool controls_ok = Gouf2SaveNameFile(Gouf2ControlFile(folder, address),
                                             Gouf2NameBytes(names.control_names.data(), names.control_names.size()));
  return signals_ok && controls_ok;
}

}  // namespace gas
