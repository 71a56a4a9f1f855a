#include "link/serial_modbus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/interface_language.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace {

constexpr uint32_t kMinTimeoutMs = 1;
constexpr uint32_t kMaxTimeoutMs = 10000;
// The variable transaction waits this long for the rest of an answer.
constexpr uint32_t kVariableWaitMs = 100;
constexpr int32_t kVariableWaitBytes = 253;

// A request in the master's buffer: slave address and function, then what
// the caller puts.
wire::ByteWriter Request(uint8_t* request, uint8_t slave, uint8_t function) {
  wire::ByteWriter w(request, COM_MODBUS::kBufferSize);
  w.PutU8(slave);
  w.PutU8(function);
  return w;
}

// `count` big-endian words of an answer from byte `at` on.
void ReadWords(const uint8_t* answer, size_t at, uint16_t count, uint16_t* out) {
  wire::ByteReader r(answer, COM_MODBUS::kBufferSize);
  r.Skip(at);
  for (uint16_t i = 0; i < count; ++i) out[i] = r.U16Be();
}

// What a line remembers of its tries that ended without their answer: each
// such try's request (address, function and data, without CRC), when the
// line will have been quiet for its answer time (for a master that allows
// late answers: when its late answer would have come), that answer time,
// its number among the requests sent on the line and when it ended. A line
// is only a key here; one that is gone leaves a later line at its address
// nothing but tries whose quiet has long passed.
struct PendingTry {
  std::vector<uint8_t> request;
  uint64_t quiet_at;
  uint32_t answer_ms;
  uint64_t number;
  uint64_t ended;
  uint64_t sent;  // when the request went
};
struct LineTries {
  uint64_t requests = 0;
  std::vector<PendingTry> pending;
};
std::mutex lines_mutex;
std::map<const TZVDConnection*, LineTries> lines;

// The answer times a master that allows late answers adapts its wait to:
// the latest kAnswerSamples of its device, once kLeastAnswerSamples are
// known and while the last came no longer than kAnswerTimesKeptMs ago.
constexpr size_t kAnswerSamples = 32;
constexpr size_t kLeastAnswerSamples = 8;
constexpr uint64_t kAnswerTimesKeptMs = 10000;

bool IsRead(uint8_t function) { return function >= 1 && function <= 4; }
bool IsWrite(uint8_t function) { return function == 5 || function == 6 || function == 15 || function == 16; }

// An answer from `from` may answer a request sent to `sent_to`: the same
// address, or any for a request to 0 or 255.
bool AnsweredFrom(uint8_t sent_to, uint8_t from) {
  return sent_to == from || sent_to == 0 || sent_to == COM_MODBUS::kAnySlave;
}

// The data bytes of the answer to a read (its byte count).
uint32_t ReadAnswerBytes(const uint8_t* request) {
  const uint32_t count = static_cast<uint32_t>(request[4] << 8 | request[5]);
  return request[1] <= 2 ? (count + 7) / 8 : 2 * count;
}

// True when the answers to the requests `a` and `b` (without CRC) show the
// same bytes, so that one could pass for the other: the same function and,
// where the answer shows its request, the same register and value or start
// and count (writes), the same byte count (reads).
bool AnswersAlike(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  if (na < 2 || nb < 2 || a[1] != b[1]) return false;
  if (IsWrite(a[1])) return na >= 6 && nb >= 6 && std::equal(a + 2, a + 6, b + 2);
  if (IsRead(a[1])) return na >= 6 && nb >= 6 && ReadAnswerBytes(a) == ReadAnswerBytes(b);
  return true;
}

// True when the intact frame `frame` of `length` bytes (CRC included) is an
// answer to `request` (without CRC): from the address it was sent to, to
// its function, an exception answer or one whose bytes fit the request (the
// echo of a write, the byte count of a read).
bool FrameAnswers(const uint8_t* request, size_t n, const uint8_t* frame, size_t length) {
  if (n < 2 || length < 5 || !AnsweredFrom(request[0], frame[0]) || (frame[1] & 0x7F) != request[1]) return false;
  if (frame[1] & 0x80) return length == 5;
  if (IsWrite(request[1])) return n >= 6 && length == 8 && std::equal(request + 2, request + 6, frame + 2);
  if (IsRead(request[1])) return n >= 6 && length == 5 + ReadAnswerBytes(request);
  return true;
}

// Counts a request on the line, forgets the tries whose quiet has passed
// and returns the request's number.
uint64_t CountRequest(const TZVDConnection* line) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  LineTries& tries = lines[line];
  const uint64_t now = sys::GetTickCount64();
  std::erase_if(tries.pending, [now](const PendingTry& p) { return p.quiet_at <= now; });
  return ++tries.requests;
}

// `late_ms`: how much later than its answer time the try may still be
// answered.
void RememberTry(const TZVDConnection* line, const uint8_t* request, int32_t n, uint32_t answer_ms,
                 uint32_t late_ms, uint64_t number, uint64_t sent) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  const uint64_t now = sys::GetTickCount64();
  lines[line].pending.push_back(
      PendingTry{std::vector<uint8_t>(request, request + n), now + answer_ms + late_ms, answer_ms, number, now, sent});
}

// What the request numbered `number` must wait for.
struct QuietNeeded {
  bool wait = false;
  uint64_t quiet_from = 0;  // the latest end of a try waited for
  uint32_t answer_ms = 0;   // the longest answer time of those tries
  uint64_t busy_until = 0;  // the latest end of their late answers (late answers allowed)
  bool repeat = false;      // the request of the try just before, again
  // Late answers allowed: until when the answers of earlier tries to the
  // device may come ahead of this request's own.
  uint64_t answer_by = 0;
};

// Takes out the remembered tries whose late answer this request could take
// for its own: an answer to the same function from the address it accepts
// (any, for a master of any address; a try sent to 0 or 255 may be answered
// from any address). Another answer is refused by the address and function
// checks, so such tries are left to expire. A read that repeats the try
// just before it byte for byte waits for nothing: the late answer of that
// try answers it as well.
//
// For a master that allows late answers the answers are told apart by what
// they show of their request: a try whose answer could not pass for this
// one's stays remembered (its late answer, coming ahead of this one's, is
// recognised and dropped), and this request's answer is awaited until that
// late answer would have come; a try whose answer could pass for it is
// waited out before this request goes, unless it is the try just before,
// byte for byte the same (a read or a write, whose answer then answers this
// one as well).
QuietNeeded TakeTriesToWaitFor(const TZVDConnection* line, const uint8_t* request, int32_t n, uint8_t accepted,
                               uint64_t number, bool late) {
  QuietNeeded needed;
  const std::lock_guard<std::mutex> lock(lines_mutex);
  std::vector<PendingTry>& pending = lines[line].pending;
  if (late) {
    std::erase_if(pending, [&](const PendingTry& p) {
      if (p.request.size() < 2) return false;
      const uint8_t sent_to = p.request[0];
      if (accepted != COM_MODBUS::kAnySlave && !AnsweredFrom(sent_to, accepted)) return false;
      if ((IsRead(request[1]) || IsWrite(request[1])) && p.number + 1 == number &&
          std::equal(p.request.begin(), p.request.end(), request, request + n)) {
        needed.repeat = true;
        needed.answer_by = std::max(needed.answer_by, p.quiet_at);
        return true;
      }
      if (AnswersAlike(p.request.data(), p.request.size(), request, static_cast<size_t>(n))) {
        needed.wait = true;
        needed.quiet_from = std::max(needed.quiet_from, p.ended);
        needed.answer_ms = std::max(needed.answer_ms, p.answer_ms);
        needed.busy_until = std::max(needed.busy_until, p.quiet_at);
        return true;
      }
      needed.answer_by = std::max(needed.answer_by, p.quiet_at);
      return false;
    });
    return needed;
  }
  std::erase_if(pending, [&](const PendingTry& p) {
    if (p.request.size() < 2 || p.request[1] != request[1]) return false;
    const uint8_t sent_to = p.request[0];
    if (accepted != COM_MODBUS::kAnySlave && sent_to != 0 && sent_to != COM_MODBUS::kAnySlave && sent_to != accepted)
      return false;
    if (IsRead(request[1]) && p.number + 1 == number &&
        std::equal(p.request.begin(), p.request.end(), request, request + n)) {
      needed.repeat = true;
      return true;
    }
    needed.wait = true;
    needed.quiet_from = std::max(needed.quiet_from, p.ended);
    needed.answer_ms = std::max(needed.answer_ms, p.answer_ms);
    return true;
  });
  return needed;
}

// An intact answer that came while the request numbered `number` awaited
// its own: when it is the answer of a remembered earlier try, that try and
// the earlier ones to its device (which answers in order) are settled and
// forgotten, and true is returned with when that try went in `sent`.
bool TakeLateAnswer(const TZVDConnection* line, const uint8_t* frame, size_t length, uint64_t number,
                    uint64_t* sent) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  std::vector<PendingTry>& pending = lines[line].pending;
  const PendingTry* oldest = nullptr;
  for (const PendingTry& p : pending)
    if (p.number < number && FrameAnswers(p.request.data(), p.request.size(), frame, length) &&
        (oldest == nullptr || p.number < oldest->number))
      oldest = &p;
  if (oldest == nullptr) return false;
  const uint64_t settled = oldest->number;
  const uint8_t to = oldest->request[0];
  *sent = oldest->sent;
  std::erase_if(pending, [&](const PendingTry& p) { return p.number <= settled && p.request[0] == to; });
  return true;
}

// Until when the answers of the remembered earlier tries whose answers a
// request numbered `number` from a master of address `accepted` may get
// ahead of its own could still come (0: none).
uint64_t EarlierAnswersBy(const TZVDConnection* line, uint8_t accepted, uint64_t number) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  uint64_t by = 0;
  for (const PendingTry& p : lines[line].pending)
    if (p.number < number && (accepted == COM_MODBUS::kAnySlave || AnsweredFrom(p.request[0], accepted)))
      by = std::max(by, p.quiet_at);
  return by;
}

// The request numbered `number`, sent to `to`, got its own answer: its
// device answers in order, so the earlier tries to it that are still
// unanswered never will be.
void SettleEarlierTries(const TZVDConnection* line, uint8_t to, uint64_t number) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  std::erase_if(lines[line].pending, [&](const PendingTry& p) { return p.number < number && p.request[0] == to; });
}

// Takes out every remembered try of the line; the longest answer time
// among them (0 when there were none).
uint32_t TakeAllTries(const TZVDConnection* line) {
  const std::lock_guard<std::mutex> lock(lines_mutex);
  uint32_t answer_ms = 0;
  for (const PendingTry& p : lines[line].pending) answer_ms = std::max(answer_ms, p.answer_ms);
  lines[line].pending.clear();
  return answer_ms;
}

// True when the two bytes after `count` bytes are their CRC, low byte first.
bool CrcMatches(const uint8_t* bytes, size_t count) { return ModbusCrcMatches({bytes, count + 2}); }

}  // namespace

bool ModbusCrcMatches(std::span<const uint8_t> frame) {
  if (frame.size() < 3) return false;
  const size_t count = frame.size() - 2;
  const uint16_t crc = ModbusCrc16(frame.data(), count);
  return frame[count] == (crc & 0xFF) && frame[count + 1] == (crc >> 8);
}

std::optional<uint8_t> ModbusExceptionCode(std::span<const uint8_t> answer) {
  if (answer.size() < 5 || !(answer[1] & 0x80) || !ModbusCrcMatches(answer.first(5)) || answer[2] == 0)
    return std::nullopt;
  return answer[2];
}

bool ModbusWriteEchoed(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  return request.size() >= 6 && answer.size() >= 6 && std::equal(request.begin() + 2, request.begin() + 6, answer.begin() + 2);
}

COM_MODBUS::COM_MODBUS(uint8_t slave, int32_t timeout_ms, TZVDConnection* connection_to_use)
    : slave_address(slave), connection(connection_to_use), timeout(timeout_ms) {}

TZVDConnection* COM_MODBUS::link() const { return connection != nullptr ? connection : CurrentConnection; }

uint32_t COM_MODBUS::effective_timeout() const {
  if (timeout < static_cast<int32_t>(kMinTimeoutMs)) return kMinTimeoutMs;
  if (timeout > static_cast<int32_t>(kMaxTimeoutMs)) return kMaxTimeoutMs;
  return static_cast<uint32_t>(timeout);
}

void COM_MODBUS::log(const std::string& text) {
  if (journal != nullptr) journal->write_text(text);
}

bool COM_MODBUS::purge() {
  log("Сброс буферов приема/передачи...");
  TZVDConnection* c = link();
  return c != nullptr && c->AdapterPurge();
}

bool COM_MODBUS::send_block(const uint8_t* data, int32_t count) {
  log("Передача блока...");
  if (journal != nullptr) journal->write_out_bytes(data, static_cast<size_t>(count));
  TZVDConnection* c = link();
  return c != nullptr && c->AdapterWrite(data, count);
}

bool COM_MODBUS::receive_block(uint8_t* buffer, int32_t count) {
  log("Прием блока...");
  TZVDConnection* c = link();
  if (c != nullptr && c->AdapterRead(buffer, count)) {
    log("Получено...");
    if (journal != nullptr) journal->write_in_bytes(buffer, static_cast<size_t>(count));
    return true;
  }
  log("Не удалось принять...");
  return false;
}

bool COM_MODBUS::wait_bytes(int32_t count, uint32_t ms, int32_t* have) {
  TZVDConnection* c = link();
  const uint64_t start = sys::GetTickCount64();
  int32_t seen = -1;
  for (;;) {
    int32_t queued = 0;
    bool asked = false;
    if (c != nullptr && c->AdapterGetInQueue(&queued)) {
      asked = true;
      seen = queued;
      if (queued >= count) break;
    }
    const uint64_t spent = sys::GetTickCount64() - start;
    if (spent >= ms) {
      if (have != nullptr) *have = seen;
      log("В буфере " + std::to_string(seen < 0 ? 0 : seen) + " байтов ...");
      return false;
    }
    // Nothing yet: the port wakes the wait when the answer starts. Part of
    // it waiting: the rest is asked for every millisecond.
    if (asked && queued <= 0) {
      c->AdapterWaitInput(static_cast<uint32_t>(ms - spent));
    } else {
      sys::Sleep(1);
    }
  }
  if (have != nullptr) *have = seen;
  return true;
}

bool COM_MODBUS::receive_byte(uint8_t* byte) {
  TZVDConnection* c = link();
  if (c == nullptr || !wait_bytes(1, effective_timeout(), nullptr)) {
    log("Не удалось принять...");
    return false;
  }
  if (!c->AdapterReadByte(byte)) {
    log("Не удалось выбрать из приемного буфера...");
    return false;
  }
  if (journal != nullptr) journal->write_in_byte(*byte);
  return true;
}

bool COM_MODBUS::read_exception(uint8_t* answer_buffer) {
  log("Контроллер прислал ошибку...");
  for (int i = 2; i < 5; ++i) {
    if (!receive_byte(&answer_buffer[i])) {
      error_code = modbuserr::kIncomplete;
      log("Нет остальных байтов ответа...");
      return false;
    }
    if (i == 2) exception_code = answer_buffer[2];
  }
  if (CrcMatches(answer_buffer, 3)) {
    error_code = modbuserr::kException;
    log("Исключительная ситуация протокола MODBUS...");
  } else {
    error_code = modbuserr::kCrc;
    log("Ошибка CRC в ответе...");
  }
  return false;
}

void COM_MODBUS::note_failed_try(const uint8_t* request, int32_t n) {
  if (error_code == modbuserr::kException && !repeat_of_failed_) return;
  if (TZVDConnection* c = link()) RememberTry(c, request, n, effective_timeout(), late_ms(), request_number_, sent_at_);
}

uint32_t COM_MODBUS::late_ms() const { return std::min(late_answer_ms, kMaxTimeoutMs); }

void COM_MODBUS::note_answer_time(uint64_t sent, bool own) {
  const uint64_t now = sys::GetTickCount64();
  if (answer_times_of_ != slave_address || now - answer_times_at_ > kAnswerTimesKeptMs) {
    answer_times_.clear();
    answers_since_loss_ = kAnswerSamples;
  }
  // A try that heard nothing, whose answer did not come before the next
  // request's own (the device answers in order): the request was lost.
  if (own) answers_since_loss_ = unanswered_ ? 0 : std::min(answers_since_loss_, kAnswerSamples - 1) + 1;
  unanswered_ = false;
  if (answer_times_.size() == kAnswerSamples) answer_times_.erase(answer_times_.begin());
  answer_times_.push_back(static_cast<uint32_t>(std::min<uint64_t>(now - sent, kMaxTimeoutMs + kMaxTimeoutMs)));
  answer_times_of_ = slave_address;
  answer_times_at_ = now;
}

uint32_t COM_MODBUS::adapted_answer_ms() const {
  const uint32_t timeout_ms = effective_timeout();
  if (answers_since_loss_ >= kAnswerSamples || answer_times_.size() < kLeastAnswerSamples ||
      answer_times_of_ != slave_address || sys::GetTickCount64() - answer_times_at_ > kAnswerTimesKeptMs)
    return timeout_ms;
  const uint64_t slowest = *std::max_element(answer_times_.begin(), answer_times_.end());
  return static_cast<uint32_t>(std::min<uint64_t>(timeout_ms, std::max<uint64_t>(timeout_ms / 3, 4 * slowest)));
}

void COM_MODBUS::drop_until_quiet(uint64_t quiet_from, uint32_t answer_ms, uint64_t busy_until,
                                  const std::function<bool()>& abandon) {
  TZVDConnection* line = link();
  if (line == nullptr) return;
  const uint64_t start = sys::GetTickCount64();
  busy_until = std::max(busy_until, start);
  const uint64_t limit = busy_until + kMostQuietWaitMs + 2 * uint64_t{answer_ms};
  uint64_t last_heard = std::min(quiet_from, start);
  for (;;) {
    int32_t queued = 0;
    if (line->AdapterGetInQueue(&queued) && queued > 0) {
      line->AdapterPurge();
      last_heard = sys::GetTickCount64();
    }
    const uint64_t now = sys::GetTickCount64();
    const uint64_t quiet_at = std::max(last_heard + answer_ms, busy_until);
    if (now >= quiet_at || now >= limit || (abandon && abandon())) return;
    // Asked again at least every 50 ms whether to give up.
    line->AdapterWaitInput(static_cast<uint32_t>(std::min<uint64_t>({quiet_at - now, limit - now, 50})));
  }
}

void COM_MODBUS::let_line_fall_quiet(uint32_t least_ms, const std::function<bool()>& abandon) {
  TZVDConnection* line = link();
  if (line == nullptr) return;
  // Where late answers are allowed the line keeps its tries: their late
  // answers are told from the next request's own.
  const uint32_t answer_ms = late_ms() > 0 ? effective_timeout() : std::max(TakeAllTries(line), effective_timeout());
  const uint64_t now = sys::GetTickCount64();
  drop_until_quiet(now, answer_ms, now + least_ms, abandon);
}

bool COM_MODBUS::begin_transaction(uint8_t* request, int32_t n, uint8_t* answer_buffer, const std::string& note) {
  const uint16_t crc = ModbusCrc16(request, static_cast<size_t>(n));
  request[n] = static_cast<uint8_t>(crc & 0xFF);
  request[n + 1] = static_cast<uint8_t>(crc >> 8);
  // A try on this line that failed may still be answered: where its answer
  // could pass for this one's, the line must have been quiet for that try's
  // answer time since it ended before this request goes.
  repeat_of_failed_ = false;
  whole_answer_ = 0;
  own_answer_ = false;
  uint64_t answer_by = 0;
  if (TZVDConnection* line = link(); line != nullptr) {
    request_number_ = CountRequest(line);
    const QuietNeeded needed = TakeTriesToWaitFor(line, request, n, slave_address, request_number_, late_ms() > 0);
    if (needed.wait) drop_until_quiet(needed.quiet_from, needed.answer_ms, needed.busy_until, {});
    repeat_of_failed_ = needed.repeat;
    answer_by = needed.answer_by;
  }
  purge();
  log(note);

  sent_at_ = sys::GetTickCount64();
  if (!send_block(request, n + 2)) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  if (late_ms() > 0) return await_answer(request, n, answer_buffer, answer_by);
  if (!read_answer_head(effective_timeout(), answer_buffer)) return false;
  // The answer of this request carries its function, or the function with
  // bit 7 set for an exception; an intact answer to another function (one
  // left over from an earlier request) is not accepted. The error code is
  // that of an answer from another address: both are answers to someone else.
  if ((answer_buffer[1] & 0x7F) != request[1]) {
    error_code = modbuserr::kWrongSlave;
    log("Неправильный байт функции в ответе...");
    return false;
  }
  if (answer_buffer[1] & 0x80) return read_exception(answer_buffer);
  return true;
}

bool COM_MODBUS::read_answer_head(uint32_t ms, uint8_t* answer_buffer) {
  if (!wait_bytes(2, ms, nullptr)) {
    error_code = modbuserr::kNoAnswer;
    log("Нет ответа...");
    return false;
  }
  if (!receive_block(answer_buffer, 2)) {
    error_code = modbuserr::kReadFailed;
    log("Не удалось прочитать...");
    return false;
  }
  if (slave_address != kAnySlave && answer_buffer[0] != slave_address) {
    error_code = modbuserr::kWrongSlave;
    log("Неправильный байт адреса Slave в ответе...");
    return false;
  }
  return true;
}

bool COM_MODBUS::await_answer(const uint8_t* request, int32_t n, uint8_t* answer_buffer, uint64_t answer_by) {
  TZVDConnection* line = link();
  const uint32_t answer_ms = effective_timeout();
  const auto left = [](uint64_t until) {
    const uint64_t now = sys::GetTickCount64();
    return static_cast<uint32_t>(until > now ? std::min<uint64_t>(until - now, kMaxTimeoutMs + kMaxTimeoutMs) : 0);
  };
  // The answers of earlier tries to the device may come first: this one's
  // is awaited at least until theirs would have come. Its own is awaited
  // for the device's adapted answer time.
  const uint64_t own_by = sys::GetTickCount64() + adapted_answer_ms();
  uint64_t deadline = std::max(own_by, answer_by);
  for (;;) {
    if (!read_answer_head(left(deadline), answer_buffer)) {
      if (error_code == modbuserr::kNoAnswer) unanswered_ = true;
      return false;
    }
    // The frame's length from its own bytes: an exception answer, the echo
    // of a write, a read's byte count. A function framed otherwise is read
    // as before, when it is this request's.
    const uint8_t function = answer_buffer[1];
    int32_t have = 2;
    int32_t length = 0;
    if (function & 0x80) {
      length = 5;
    } else if (IsWrite(function)) {
      length = 8;
    } else if (IsRead(function)) {
      if (!wait_bytes(1, answer_ms, nullptr) || !receive_block(answer_buffer + 2, 1)) {
        error_code = modbuserr::kIncomplete;
        log("Нет остальных байтов ответа...");
        return false;
      }
      have = 3;
      length = 5 + answer_buffer[2];
    } else if (function == request[1]) {
      return true;
    } else {
      error_code = modbuserr::kWrongSlave;
      log("Неправильный байт функции в ответе...");
      return false;
    }
    if (length > static_cast<int32_t>(kBufferSize) || !wait_bytes(length - have, answer_ms, nullptr) ||
        !receive_block(answer_buffer + have, length - have)) {
      error_code = modbuserr::kIncomplete;
      log("Нет остальных байтов ответа...");
      return false;
    }
    if (!CrcMatches(answer_buffer, static_cast<size_t>(length - 2))) {
      error_code = modbuserr::kCrc;
      log("Ошибка CRC в ответе...");
      return false;
    }
    const size_t request_length = static_cast<size_t>(n);
    if (FrameAnswers(request, request_length, answer_buffer, static_cast<size_t>(length))) {
      note_answer_time(sent_at_, true);
      if (function & 0x80) {
        exception_code = answer_buffer[2];
        error_code = modbuserr::kException;
        log("Исключительная ситуация протокола MODBUS...");
        return false;
      }
      whole_answer_ = length;
      own_answer_ = true;
      return true;
    }
    // The late answer of an earlier try: dropped, and this request's own
    // follows it.
    uint64_t late_sent = 0;
    if (line != nullptr &&
        TakeLateAnswer(line, answer_buffer, static_cast<size_t>(length), request_number_, &late_sent)) {
      log("Запоздавший ответ на прежний запрос...");
      // Its own time widens the wait for the device's answers.
      note_answer_time(late_sent, false);
      // This request's own follows within its answer time, unless the
      // device still owes the answers of other earlier tries.
      deadline = std::max({own_by, sys::GetTickCount64() + answer_ms,
                           repeat_of_failed_ ? answer_by : 0, EarlierAnswersBy(line, slave_address, request_number_)});
      continue;
    }
    if ((function & 0x7F) != request[1]) {
      error_code = modbuserr::kWrongSlave;
      log("Неправильный байт функции в ответе...");
      return false;
    }
    // An answer to this function that fits no request: the caller's checks
    // refuse it (a write's echo of something else, a read of another length).
    whole_answer_ = length;
    return true;
  }
}

bool COM_MODBUS::transact(uint8_t* request, int32_t n, uint8_t* answer_buffer, int32_t m) {
  // The request and its CRC, and the answer and its CRC, must fit the
  // buffers; an answer shorter than address and function is no answer.
  if (request == nullptr || answer_buffer == nullptr || n < 2 || n + 2 > static_cast<int32_t>(kBufferSize) ||
      m < 2 || m + 2 > static_cast<int32_t>(kBufferSize)) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  const std::string note = "Посылаем запрос длиной: " + std::to_string(n + 2) + ", ждем в ответ " +
                           std::to_string(m + 2) + " байтов...";
  const bool ok = [&] {
    if (!begin_transaction(request, n, answer_buffer, note)) return false;
    if (whole_answer_ > 0) {
      // The whole answer was read, its CRC checked: it must have this
      // request's length.
      if (whole_answer_ != m + 2) {
        error_code = modbuserr::kIncomplete;
        log("Нет остальных байтов ответа...");
        return false;
      }
      error_code = modbuserr::kOk;
      log("Получен правильный ответ...");
      return true;
    }
    // The rest of the answer (m - 2 bytes) and its CRC.
    if (!wait_bytes(m, effective_timeout(), nullptr) || !receive_block(answer_buffer + 2, m)) {
      error_code = modbuserr::kIncomplete;
      log("Нет остальных байтов ответа...");
      return false;
    }
    if (CrcMatches(answer_buffer, static_cast<size_t>(m))) {
      error_code = modbuserr::kOk;
      log("Получен правильный ответ...");
      return true;
    }
    error_code = modbuserr::kCrc;
    log("Ошибка CRC в ответе...");
    return false;
  }();
  settle(request, ok);
  // A repeat's own answer may still come after the late one it took.
  if (!ok || repeat_of_failed_) note_failed_try(request, n);
  return ok;
}

void COM_MODBUS::settle(const uint8_t* request, bool answered) {
  if (!answered || !own_answer_) return;
  if (TZVDConnection* line = link()) SettleEarlierTries(line, request[0], request_number_);
}

bool COM_MODBUS::transact_variable(uint8_t* request, int32_t n, uint8_t* answer_buffer, int32_t* answer_length) {
  if (answer_length != nullptr) *answer_length = 0;
  if (request == nullptr || answer_buffer == nullptr || n < 2 || n + 2 > static_cast<int32_t>(kBufferSize)) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  const bool ok = [&] {
    if (!begin_transaction(request, n, answer_buffer, "Посылаем запрос длиной: " + std::to_string(n + 2))) {
      return false;
    }
    // The length is not known: give the rest of the answer a fixed time and
    // take what has come.
    int32_t k = -1;
    wait_bytes(kVariableWaitBytes, kVariableWaitMs, &k);
    if (k < 0) {
      // No failure of the request would be left in the error code otherwise.
      error_code = modbuserr::kIncomplete;
      log("Не получена длина ответа ...");
      return false;
    }
    if (k <= 2) {
      error_code = modbuserr::kIncomplete;
      log("Получено мало данных ...");
      return false;
    }
    // A chattering line may have queued more than any answer holds: the
    // answer buffer takes at most 254 bytes before the CRC.
    k = std::min(k, kMaxVariableAnswer);
    if (!receive_block(answer_buffer + 2, k)) {
      error_code = modbuserr::kIncomplete;
      log("Нет остальных байтов ответа...");
      return false;
    }
    if (answer_length != nullptr) *answer_length = k;
    if (CrcMatches(answer_buffer, static_cast<size_t>(k))) {
      error_code = modbuserr::kOk;
      log("Получен правильный ответ...");
      return true;
    }
    error_code = modbuserr::kCrc;
    log("Ошибка CRC в ответе...");
    return false;
  }();
  // A repeat's own answer may still come after the late one it took.
  if (!ok || repeat_of_failed_) note_failed_try(request, n);
  return ok;
}

bool COM_MODBUS::read_bits(uint8_t function, uint16_t start, uint16_t count, uint8_t* out) {
  if (count > kMaxReadBits) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, function);
  w.PutU16Be(start);
  w.PutU16Be(count);
  const int32_t m = 3 + (count + 7) / 8;
  if (!transact(request, 6, answer, m)) return false;
  if (out != nullptr) {
    for (uint16_t i = 0; i < count; ++i) out[i] = (answer[3 + i / 8] >> (i % 8)) & 1;
  }
  return true;
}

bool COM_MODBUS::read_coils(uint16_t start, uint16_t count, uint8_t* out) { return read_bits(1, start, count, out); }

bool COM_MODBUS::read_discrete_inputs(uint16_t start, uint16_t count, uint8_t* out) {
  return read_bits(2, start, count, out);
}

bool COM_MODBUS::read_registers(uint8_t function, uint16_t start, uint16_t count, uint16_t* out) {
  if (count > kMaxReadRegisters) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, function);
  w.PutU16Be(start);
  w.PutU16Be(count);
  if (!transact(request, 6, answer, 3 + 2 * count)) return false;
  if (out != nullptr) ReadWords(answer, 3, count, out);
  return true;
}

bool COM_MODBUS::read_holding_registers(uint16_t start, uint16_t count, uint16_t* out) {
  return read_registers(3, start, count, out);
}

bool COM_MODBUS::read_input_registers(uint16_t start, uint16_t count, uint16_t* out) {
  return read_registers(4, start, count, out);
}

bool COM_MODBUS::write_answered(const uint8_t* request, int32_t n) {
  if (ModbusWriteEchoed({request, static_cast<size_t>(n)}, {answer, 6})) return true;
  error_code = modbuserr::kMismatch;
  log("Ответ не соответствует запросу...");
  // This write's own answer may still be on its way.
  note_failed_try(request, n);
  return false;
}

bool COM_MODBUS::write_single_coil(uint16_t address, bool on) {
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, 5);
  w.PutU16Be(address);
  w.PutU16Be(on ? 0xFF00 : 0x0000);
  return transact(request, 6, answer, 6) && write_answered(request, 6);
}

bool COM_MODBUS::write_single_register(uint16_t reg, uint16_t value) {
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, 6);
  w.PutU16Be(reg);
  w.PutU16Be(value);
  return transact(request, 6, answer, 6) && write_answered(request, 6);
}

bool COM_MODBUS::write_multulze_registers(uint16_t start, uint16_t count, const uint16_t* values) {
  if (count > kMaxWriteRegisters || (count > 0 && values == nullptr)) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, 16);
  w.PutU16Be(start);
  w.PutU16Be(count);
  w.PutU8(static_cast<uint8_t>(2 * count));
  for (uint16_t i = 0; i < count; ++i) w.PutU16Be(values[i]);
  return transact(request, 7 + 2 * count, answer, 6) && write_answered(request, 7 + 2 * count);
}

bool COM_MODBUS::read_file_record(uint16_t file, uint16_t record, uint16_t count, uint16_t* out) {
  if (count > kMaxFileRecordWords) {
    error_code = modbuserr::kSendFailed;
    log("Не удаётся послать данные...");
    return false;
  }
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, 20);
  w.PutU8(7);  // byte count of the sub-requests
  w.PutU8(6);  // reference type
  w.PutU16Be(file);
  w.PutU16Be(record);
  w.PutU16Be(count);
  if (!transact(request, 10, answer, 5 + 2 * count)) return false;
  if (out != nullptr) ReadWords(answer, 5, count, out);
  return true;
}

int32_t COM_MODBUS::read_device_id_object(uint8_t read_code, uint8_t object_id) {
  uint8_t request[kBufferSize];
  wire::ByteWriter w = Request(request, slave_address, 43);
  w.PutU8(14);  // MEI type: device identification
  w.PutU8(read_code);
  w.PutU8(object_id);
  int32_t length = 0;
  if (!transact_variable(request, 5, answer, &length)) return 0;
  return length;
}

std::string COM_MODBUS::ExceptionName(uint8_t code) {
  switch (code) {
    case 1: return "ILLEGAL FUNCTION";
    case 2: return "ILLEGAL DATA ADDRESS";
    case 3: return "ILLEGAL DATA VALUE";
    case 4: return "FAILURE IN DEVICE";
    case 5: return "ACKNOWLEGE";
    case 6: return "BUSY";
    case 7: return "NAK";
    default: return "UNKNOWN ERROR";
  }
}

std::string COM_MODBUS::exception_name() const { return ExceptionName(exception_code); }

std::string COM_MODBUS::get_error_text() const {
  const bool english = EnglishUi.load();
  switch (error_code) {
    case modbuserr::kSendFailed: return english ? "Error when sending" : "Ошибка при посылке";
    case modbuserr::kWrongSlave: return english ? "Slave value error" : "Ошибка значения Slave";
    case modbuserr::kNoAnswer: return english ? "No answer" : "Нет ответа";
    case modbuserr::kCrc: return english ? "CRC error" : "Ошибка CRC";
    case modbuserr::kException: return exception_name();
    case modbuserr::kIncomplete: return english ? "Not enough bytes" : "Недостаточно байтов";
    case modbuserr::kReadFailed: return english ? "Could not read" : "Не удалось прочитать";
    case modbuserr::kMismatch: return english ? "Answer does not match the request" : "Ответ не соответствует запросу";
    default: return "OK";
  }
}

void ParseModbusDeviceId(std::string* text, const uint8_t* answer, int32_t length, std::string* vendor,
                         std::string* product, std::string* version) {
  std::string found[3];
  std::string report = "Функция 43:\n";
  wire::ByteReader r(answer, length > 7 ? static_cast<size_t>(length) : 0);
  r.Skip(1);
  if (r.U8() == 43 && r.U8() == 14 && r.U8() == 1) {
    // Conformity level, more follows, next object id, object count.
    r.Skip(4);
    while (r.remaining() >= 2) {
      const uint8_t id = r.U8();
      const std::span<const uint8_t> value = r.Take(r.U8());
      if (!r.ok()) break;  // an object cut off by the answer's end
      if (id <= 2) {
        // Kept as a C text of at most 63 characters.
        const char* text = reinterpret_cast<const char*>(value.data());
        found[id].assign(text, strnlen(text, std::min<size_t>(value.size(), 63)));
      }
    }
    report += "VendorName: " + found[0] + "\nProductCode: " + found[1] + "\nVersion: " + found[2];
  }
  if (text != nullptr) *text = report;
  if (vendor != nullptr) *vendor = found[0];
  if (product != nullptr) *product = found[1];
  if (version != nullptr) *version = found[2];
}

void PackSerialDigits(uint8_t* mask) {
  for (size_t i = 0; i < kSerialMaskCells / 2; ++i) {
    mask[kSerialMaskCells + i] = static_cast<uint8_t>((mask[2 * i] & 0x0F) | ((mask[2 * i + 1] & 0x0F) << 4));
  }
}

std::string FormatSerialMask(const uint8_t* mask) {
  std::string text;
  for (int cell = 7; cell >= 0; --cell) {
    if (mask[cell] <= 9) {
      text += static_cast<char>('0' + mask[cell]);
    } else {
      text += 'x';
    }
    if (cell == 4) text += '-';
  }
  return text;
}

bool NextSerialMask(uint8_t* mask, int n) {
  if (n < 0 || n > 7) return false;
  if (mask[n] == kSerialMaskAny) {
    mask[n] = 0;
  } else {
    ++mask[n];
  }
  if (mask[n] > 9) return false;
  for (int cell = n + 1; cell < 8; ++cell) mask[cell] = kSerialMaskAny;
  return true;
}

bool SerialMaskHasDigit(const uint8_t* mask) {
  for (size_t cell = 0; cell < kSerialMaskCells; ++cell) {
    if (mask[cell] <= 9) return true;
  }
  return false;
}
