/*
 * Talks to gas units in two ways: device_GOUF2 sends addressed frames, and device_GOUF2TP sends
 * bare commands on a two-wire line and has to know the answer's length beforehand. Commands mostly
 * pass through each class's transact, which raises DTR for the exchange, checks the answer, counts
 * it for the link quality and leaves the reason for a failure in error_text. The two settings
 * functions run one numbered stage per call through the device they are given.
 * RegisterGasDeviceClasses makes both classes known to the device factory.
 */
#include "gas/gouf2_device.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/message_log.h"
#include "foundation/text_file_functions.h"
#include "gas/gouf2_frames.h"
#include "gas/gouf2_situations.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"

namespace {

constexpr int kGouf2SendMs = 1000;
constexpr int kGouf2TpAnswerMs = 1000;
// Size of the receive buffers, and the longest answer exchange_frame accepts.
constexpr int32_t kGouf2Buffer = 256;

// The line hook of the RS-485 driver around one exchange.
class Gouf2LineHook {
 public:
  // DTR is up for as long as the hook lives, so its scope must enclose both sending and receiving.
  // The destructor drops it on every way out, and copying is barred because a copy would drop it a
  // second time.
  explicit Gouf2LineHook(device_transceiver* t) : t_(t) { t_->set_dtr(true); }
  ~Gouf2LineHook() { t_->set_dtr(false); }
  Gouf2LineHook(const Gouf2LineHook&) = delete;
  Gouf2LineHook& operator=(const Gouf2LineHook&) = delete;

 private:
  device_transceiver* t_;
};

// The address kept in the device list: digits only, 0..255.
bool Gouf2AddressTextOk(const std::string& text, int32_t* value) {
  // The digit test comes first, so signs, spaces and an empty text are refused before the number
  // is read. The value is written only on success.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const std::optional<int> address = gas::ReadGouf2Field(text, 0, gas::kGouf2MaxField);
  if (!address) return false;
  *value = *address;
  return true;
}

bool Gouf2FolderExists(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

device_GOUF2::device_GOUF2() { type = kGouf2Type; }

void device_GOUF2::set_addr(const std::string& text) {
  device::set_addr(text);
  // Empty text leaves unit_address as it was.
  if (text.empty()) return;
  int32_t value = 0;
  if (Gouf2AddressTextOk(text, &value)) {
    unit_address = value;
  } else {
    // A refused text marks the address invalid and adds to the error, while unit_address keeps its
    // last good value.
    addr_.valid = false;
    addr_.error += "Адрес должен быть числом от 0 до 255\r\n";
  }
}

void device_GOUF2::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "0";
  if (last) *last = "255";
}

// The argument is ignored and the step is always one up. The new number goes through set_addr and
// so through its range check.
void device_GOUF2::step_addr(int) { set_addr(std::to_string(unit_address.load() + 1)); }

// Reading the outputs serves as the probe and the values are dropped; the text is filled only when
// that fails.
int32_t device_GOUF2::test_link(device_transceiver* t, std::string* text) {
  gas::Gouf2Controls outputs{};
  if (read_outputs(t, &outputs)) return kStatusAnswered;
  if (text) *text = error_text;
  return kStatusNoAnswer;
}

void device_GOUF2::show_window() {
  if (!Gouf2FolderExists(get_dir().value)) {
    error_text = "Директории " + get_dir().value + " не существует.";
  } else if (std::unique_ptr<device_transceiver> t(create_transceiver(&error_text)); t) {
    // The counters start afresh for each window, so its link quality does not include earlier
    // exchanges.
    reset_link();
    window_transceiver = t.get();
    show_registered_window(false);
    // The transceiver belongs to this scope and is only lent to the window, so the pointer is
    // cleared before the object is destroyed.
    window_transceiver = nullptr;
    return;
  }
  // Reached both when the folder is missing and when no transceiver could be made; error_text
  // holds the reason in either case.
  ShowInfoMessage("%s", error_text.c_str());
}

double device_GOUF2::link_quality() const {
  std::lock_guard<std::mutex> lock(quality_mutex_);
  return quality_.average;
}

void device_GOUF2::reset_link() {
  answered = 0;
  failed = 0;
  // -1 stands for no unit having answered yet; transact puts the source of each good answer here.
  answering_address = -1;
  std::lock_guard<std::mutex> lock(quality_mutex_);
  quality_.reset();
}

void device_GOUF2::count_exchange(bool ok) {
  (ok ? answered : failed).fetch_add(1);
  std::lock_guard<std::mutex> lock(quality_mutex_);
  // Ones and zeros go in, so the average reads as the share of exchanges that succeeded.
  quality_.add(ok ? 1 : 0);
}

// Here answer_length is output only: whatever the caller put in is overwritten on success. The
// answer buffer must have room for all data received, which kGouf2Buffer bytes cover.
bool device_GOUF2::transact(device_transceiver* t, uint8_t command, const uint8_t* data, int32_t length,
                            uint8_t* answer, int32_t* answer_length) {
  // Null data or a negative length makes a request without data.
  const std::span<const uint8_t> request_data(data, data ? static_cast<size_t>(std::max(length, 0)) : 0);
  const std::vector<uint8_t> frame =
      gas::BuildGouf2Frame(static_cast<uint8_t>(unit_address.load()), 0, command, request_data);
  uint8_t buffer[kGouf2Buffer] = {};
  int32_t got = 0;
  {
    Gouf2LineHook hook(t);
    // Sending and receiving are separate calls with their own time limits, under one hook so that
    // DTR stays up between them. If sending fails, got stays 0 and the exchange counts as failed.
    if (t->transact(frame.data(), static_cast<int32_t>(frame.size()), nullptr, 0, nullptr, kGouf2SendMs) != 0)
      got = t->transact(nullptr, 0, buffer, kGouf2Buffer, &gas::gouf2_reply_complete, answer_ms);
  }
  if (got <= 0) {
    error_text = t->error_text;
    count_exchange(false);
    return false;
  }
  gas::Gouf2Answer parsed;
  if (gas::ParseGouf2Answer(std::span<const uint8_t>(buffer, static_cast<size_t>(got)), &parsed) !=
      gas::Gouf2AnswerFault::kNone) {
    error_text = "Неправильная контрольная сумма в ответе";
    count_exchange(false);
    return false;
  }
  if (answer) std::copy(parsed.data.begin(), parsed.data.end(), answer);
  if (answer_length) *answer_length = static_cast<int32_t>(parsed.data.size());
  answering_address = parsed.source;
  count_exchange(true);
  error_text.clear();
  return true;
}

bool device_GOUF2::read_ident(device_transceiver* t) {
  uint8_t answer[kGouf2Buffer + 1] = {};
  int32_t length = 0;
  if (!query(t, gas::kGouf2CmdReadIdent, answer, &length)) return false;
  // An exchange may succeed and still bring no data, and then there is no text to split.
  if (length == 0) {
    error_text = "неправильные данные";
    return false;
  }
  const gas::Gouf2Ident ident =
      gas::SplitGouf2Ident(gas::Gouf2UnitText(std::span<const uint8_t>(answer, static_cast<size_t>(length))));
  version_text = ident.version;
  identifier_text = ident.identifier;
  return true;
}

bool device_GOUF2::write_ident(device_transceiver* t, const std::string& identifier) {
  const std::array<uint8_t, 31> block = gas::BuildGouf2IdentBlock(identifier);
  uint8_t answer[kGouf2Buffer] = {};
  int32_t length = 0;
  if (!transact(t, gas::kGouf2CmdWriteIdent, block.data(), static_cast<int32_t>(block.size()), answer, &length))
    return false;
  // The length is tested first: an empty reply holds no code to compare.
  if (length < 1 || answer[0] != gas::kGouf2Ack) {
    error_text = "ошибка";
    return false;
  }
  return true;
}

bool device_GOUF2::read_outputs(device_transceiver* t, gas::Gouf2Controls* out) {
  uint8_t answer[kGouf2Buffer] = {};
  int32_t length = 0;
  if (!query(t, gas::kGouf2CmdOutputs, answer, &length)) return false;
  // The length is checked before the copy, so out keeps its old contents on a bad answer.
  if (length != 5) {
    error_text = "неправильная длинна ответа (" + std::to_string(length) + " вместо 5)";
    return false;
  }
  std::copy_n(answer, 5, out->begin());
  return true;
}

bool device_GOUF2::exchange_state(device_transceiver* t, GOUF2_STATE* state) {
  const std::array<uint8_t, 6> request = gas::Gouf2StateRequest(state->gas_check_mask, state->wanted);
  uint8_t answer[kGouf2Buffer] = {};
  int32_t length = 0;
  if (!transact(t, gas::kGouf2CmdState, request.data(), static_cast<int32_t>(request.size()), answer, &length))
    return false;
  gas::ParseGouf2StateAnswer(std::span<const uint8_t>(answer, static_cast<size_t>(length)), state);
  // The pause holds up the calling thread, and only after a good exchange.
  if (state_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(state_pause_ms));
  return true;
}

bool device_GOUF2::change_addr(device_transceiver* t, int32_t address) {
  const uint8_t data = static_cast<uint8_t>(address);
  if (!send_command(t, gas::kGouf2CmdAddress, &data, 1)) return false;
  // The unit answers to its new address from here on, so the device follows it. A device set to
  // broadcast stays there, as that address still reaches the unit.
  if (unit_address.load() != gas::kGouf2Broadcast) set_addr(std::to_string(address));
  return true;
}

bool device_GOUF2::write_clock(device_transceiver* t, const QDateTime& time) {
  const std::array<uint8_t, 6> bcd = gas::gouf2_clock_to_bcd(time);
  uint8_t answer[kGouf2Buffer] = {};
  int32_t length = 0;
  if (!transact(t, gas::kGouf2CmdClock, bcd.data(), static_cast<int32_t>(bcd.size()), answer, &length))
    return false;
  // An empty reply leaves the first byte at the zero it was set to, and that zero is then compared
  // and reported.
  if (answer[0] != gas::kGouf2Ack) {
    error_text = FormatText("неправильный код ответа: %02x", answer[0]);
    return false;
  }
  return true;
}

bool device_GOUF2::read_info(device_transceiver* t, GOUF2_INFO* info) {
  uint8_t answer[kGouf2Buffer] = {};
  int32_t length = 0;
  if (!query(t, gas::kGouf2CmdInfo, answer, &length)) return false;
  *info = gas::gouf2_parse_info(std::span<const uint8_t>(answer, static_cast<size_t>(length)));
  return true;
}

// ---- the two-wire line ----

bool device_GOUF2TP::exchange_frame(device_transceiver* t, std::span<const uint8_t> request, int32_t answer_total,
                                    uint8_t* answer) {
  // An answer is either one bare code or data followed by a sum byte. A total of 2 is refused,
  // because the sum is checked only above that; a single data byte can therefore not be asked for.
  if (request.empty() || answer_total <= 0 || answer_total == 2 || answer_total > kGouf2Buffer) {
    error_text = "...";
    count_exchange(false);
    return false;
  }
  uint8_t buffer[kGouf2Buffer] = {};
  int32_t got = 0;
  {
    Gouf2LineHook hook(t);
    // The line protocol has no end mark to look for here, so the call waits for a fixed number of
    // bytes; fewer is a failure.
    got = t->transact(request.data(), static_cast<int32_t>(request.size()), buffer, answer_total, nullptr,
                      kGouf2TpAnswerMs);
  }
  if (got < answer_total) {
    error_text = got <= 0 ? t->error_text : "получено недостаточно байтов в ответе";
    count_exchange(false);
    return false;
  }
  const auto total = static_cast<size_t>(answer_total);
  if (total > 2) {
    // The sum covers everything but the last byte. For the 5 output bytes the total is 6, and the
    // sum of the first five must equal the sixth.
    const uint8_t sum = gas::Gouf2TpSum(std::span<const uint8_t>(buffer, total - 1));
    if (sum != buffer[total - 1]) {
      error_text = FormatText("Неправильная контрольная сумма (%02x вместо %02x)", sum, buffer[total - 1]);
      count_exchange(false);
      return false;
    }
  }
  // Counted as answered before the caller looks at the reply code, so a refusal by the unit does
  // not lower the link quality.
  count_exchange(true);
  error_text.clear();
  // The sum byte is not handed on.
  if (answer) std::copy_n(buffer, total > 2 ? total - 1 : total, answer);
  return true;
}

// Here answer_length is an input, the number of data bytes expected without the sum, and it is not
// changed. Without an answer buffer or a positive length, the command expects a single
// acknowledging byte.
bool device_GOUF2TP::transact(device_transceiver* t, uint8_t command, const uint8_t* data, int32_t length,
                              uint8_t* answer, int32_t* answer_length) {
  const std::span<const uint8_t> request_data(data, data ? static_cast<size_t>(std::max(length, 0)) : 0);
  const std::vector<uint8_t> request = gas::BuildGouf2TpRequest(command, request_data);
  const bool acknowledged = !answer || !answer_length || *answer_length <= 0;
  uint8_t received[kGouf2Buffer] = {};
  const int32_t total = acknowledged ? 1 : *answer_length + 1;
  if (!exchange_frame(t, request, total, received)) return false;
  if (acknowledged) {
    if (received[0] != gas::kGouf2Ack) {
      error_text = FormatText("неправильный код ответа (%02x)", received[0]);
      return false;
    }
    return true;
  }
  // Copied only after all checks, so a failed exchange leaves the caller's buffer untouched.
  std::copy_n(received, *answer_length, answer);
  return true;
}

// The identifier has no fixed length, so this goes round exchange_frame and reads up to a NUL. No
// sum is checked and the exchange is not counted.
bool device_GOUF2TP::read_ident(device_transceiver* t) {
  const uint8_t request = gas::kGouf2TpCmdIdent;
  uint8_t answer[kGouf2Buffer] = {};
  int32_t got = 0;
  {
    Gouf2LineHook hook(t);
    got = t->transact(&request, 1, answer, kGouf2Buffer, &gas::gouf_reply_has_nul, kGouf2TpAnswerMs);
  }
  if (got <= 0) {
    error_text = t->error_text;
    return false;
  }
  const gas::Gouf2Ident ident = gas::ParseGouf2TpIdent(std::span<const uint8_t>(answer, static_cast<size_t>(got)));
  version_text = ident.version;
  identifier_text = ident.identifier;
  return true;
}

bool device_GOUF2TP::write_ident(device_transceiver*, const std::string&) {
  error_text = "не поддерживается";
  return false;
}

bool device_GOUF2TP::read_outputs(device_transceiver* t, gas::Gouf2Controls* out) {
  int32_t length = 5;
  if (!transact(t, gas::kGouf2CmdOutputs, nullptr, 0, out->data(), &length)) return false;
  // Remembered so that exchange_state can tell whether the wanted outputs differ from those last
  // known.
  last_controls = *out;
  return true;
}

bool device_GOUF2TP::exchange_state(device_transceiver* t, GOUF2_STATE* state) {
  // The outputs are sent only when they differ from the last known ones. last_controls changes
  // only once the unit accepts them, so a lost or refused command is sent again at the next call.
  if (state->wanted != last_controls) {
    const std::vector<uint8_t> request = gas::BuildGouf2TpRequest(gas::kGouf2TpCmdWanted, state->wanted);
    uint8_t reply = 0;
    if (!exchange_frame(t, request, 1, &reply)) return false;
    if (reply == gas::kGouf2Ack || reply == 0x10) {
      last_controls = state->wanted;
    } else if (reply == gas::kGouf2Nak) {
      error_text = "неправильная контрольная сумма";
      return false;
    } else {
      error_text = "странный ответ";
      return false;
    }
  }
  uint8_t status[6] = {};
  int32_t length = 6;
  if (!transact(t, gas::kGouf2TpCmdStatus, nullptr, 0, status, &length)) return false;
  gas::ParseGouf2TpStatus(status, state);
  // Status and signals are separate exchanges. If this second one fails, state already has the new
  // status but still the old signals.
  length = 32;
  if (!transact(t, gas::kGouf2TpCmdSignals, nullptr, 0, state->signal_bits.data(), &length)) return false;
  state->signal_bytes = 32;
  return true;
}

bool device_GOUF2TP::write_clock(device_transceiver* t, const QDateTime& time) {
  const std::array<uint8_t, 6> bcd = gas::gouf2_clock_to_bcd(time);
  return send_command(t, gas::kGouf2CmdClock, bcd.data(), static_cast<int32_t>(bcd.size()));
}

bool device_GOUF2TP::read_info(device_transceiver* t, GOUF2_INFO* info) {
  uint8_t answer[11] = {};
  // Must be set before the call, since transact takes it as the expected size: 11 data bytes, 12
  // with the sum.
  int32_t length = 11;
  if (!transact(t, gas::kGouf2CmdInfo, nullptr, 0, answer, &length)) return false;
  *info = gas::gouf2_parse_info(answer);
  return true;
}

// ---- situation settings ----

bool gouf2_read_settings_stage(device_GOUF2* device, device_transceiver* t, int stage, GOUF2_SETTINGS* settings) {
  const std::optional<gas::Gouf2StageRequest> request = gas::Gouf2ReadStage(stage, *settings);
  // A stage from 0 to 6 that needs no request counts as done, so a caller stepping through them
  // can go on; a number outside that range is a failure.
  if (!request) return stage >= 0 && stage <= 6;
  uint8_t answer[kGouf2Buffer] = {};
  // Preset because the two-wire transact needs the expected size, while the addressed one replaces
  // it with the size received.
  auto length = static_cast<int32_t>(request->answer_length);
  if (!device->transact(t, request->command, request->data.data(), static_cast<int32_t>(request->data.size()),
                        answer, &length))
    return false;
  gas::ApplyGouf2ReadStage(stage, std::span<const uint8_t>(answer, static_cast<size_t>(std::max(length, 0))),
                           settings);
  return true;
}

bool gouf2_write_settings_stage(device_GOUF2* device, device_transceiver* t, int stage,
                                const GOUF2_SETTINGS& settings) {
  const std::optional<gas::Gouf2StageRequest> request = gas::Gouf2WriteStage(stage, settings);
  // As in reading, a stage without a request succeeds within 0 to 6 and fails outside.
  if (!request) return stage >= 0 && stage <= 6;
  return device->send_command(t, request->command, request->data.data(), static_cast<int32_t>(request->data.size()));
}

namespace {

rs_device* MakeGouf2() { return new device_GOUF2(); }
rs_device* MakeGouf2Tp() { return new device_GOUF2TP(); }

}  // namespace

// Must run before the factory is asked for either type. Both types are registered here, each with
// the function that makes its object.
void gas::RegisterGasDeviceClasses() {
  instruments::RegisterDeviceClass(device_GOUF2::kGouf2Type, &MakeGouf2);
  instruments::RegisterDeviceClass(device_GOUF2::kGouf2TpType, &MakeGouf2Tp);
}
