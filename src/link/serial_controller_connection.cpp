#include "link/serial_controller_connection.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "link/remote_com.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

TRS232Connection::TRS232Connection(const std::string& port_text) : port_(std::make_unique<COM>()) {
  kind_ = 0;
  port_kept_open_ = 0;
  SetPortString(port_text);
}

TRS232Connection::TRS232Connection(const std::string& port_text, std::unique_ptr<COM> remote_port)
    : port_(std::move(remote_port)) {
  kind_ = 0;
  port_kept_open_ = 1;
  SetPortString(port_text);
}

TRS232Connection::TRS232Connection(const std::string& port_text, int32_t remote_kind, const std::string& host,
                                   int32_t remote_port)
    : TRS232Connection(port_text,
                       link_layer::MakeRemotePort(remote_kind, host, remote_port, kControllerTcpReadAllowanceMs)) {}

TRS232Connection::~TRS232Connection() { TRS232Connection::Close(); }

std::optional<int64_t> TRS232Connection::LineTextNumber(const std::string& text, int n, int64_t max) {
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = text.find(',', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  const size_t end = std::min(text.find(',', at), text.size());
  const std::string_view field = foundation::TrimField(std::string_view(text).substr(at, end - at));
  if (field.empty()) return 0;
  return foundation::ReadFieldInteger(field, 0, max);
}

void TRS232Connection::RefuseLineText(const std::string& text) { damaged_line_text_ = text.empty() ? " " : text; }

bool TRS232Connection::SetPortString(const std::string& text) {
  damaged_line_text_.clear();
  const std::optional<int64_t> port = LineTextNumber(text, 0, kHighestComNumber);
  const std::optional<int64_t> baud = LineTextNumber(text, 1, INT32_MAX);
  if (!port || !baud) {
    RefuseLineText(text);
    port_number_ = 0;
    baud_ = 19200;
    return false;
  }
  port_number_ = static_cast<int32_t>(*port);
  baud_ = *baud == 115200 ? 115200 : 19200;
  return true;
}

bool TRS232Connection::Open() {
  last_error_ = zvderr::kOk;
  OnOpen();
  if (!damaged_line_text_.empty()) {
    // "13x" is no COM13: no port is opened on a damaged site setting.
    last_error_ = zvderr::kBadPortName;
    link_quality_ = 0;
    return false;
  }
  if (!port_) {
    // A remote port of an unknown kind was never made.
    last_error_ = zvderr::kPortOpenUnknown;
    link_quality_ = 0;
    return false;
  }
  if (port_->IsOpen()) return true;
  port_->SetPortIndex(port_number_ - 1);
  port_->baud_index = baud_ == 115200 ? 11 : 7;
  port_->parity = 0;
  port_->stop_bits = 0;
  if (port_->OpenByName()) {
    port_->SetDTR(true);
    port_->SetRTS(false);
    sys::Sleep(20);
    return true;
  }
  switch (port_->GetLastError()) {
    case win::ERROR_ACCESS_DENIED: last_error_ = zvderr::kPortBusy; break;
    case win::ERROR_FILE_NOT_FOUND: last_error_ = zvderr::kPortMissing; break;
    case win::ERROR_INVALID_NAME: last_error_ = zvderr::kBadPortName; break;
    case 52: last_error_ = zvderr::kUdpExchange; break;
    default: last_error_ = zvderr::kPortOpenUnknown; break;
  }
  link_quality_ = 0;
  return false;
}

bool TRS232Connection::Close() {
  OnClose();
  if (port_) port_->Close();
  connected_ = 0;
  return true;
}

bool TRS232Connection::Connect() {
  if (!port_ || !port_->IsOpen()) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  last_error_ = zvderr::kOk;
  connected_ = 1;
  if (Ping()) return true;
  LeaveTMode();
  if (Ping()) return true;
  // The ping met the late answer of a block of an earlier use: the
  // controller was still inside that block and listens again now that the
  // line has been quiet.
  if (late_answer_met_ && Ping()) return true;
  // Bytes came back, but not as the block protocol wants them: a line
  // adapter in T mode answers here instead of the controller.
  if (last_error_ == zvderr::kOk || last_error_ == zvderr::kWrongAnswer) last_error_ = zvderr::kFoundFnvT;
  connected_ = 0;
  link_quality_ = 0;
  return false;
}

bool TRS232Connection::TakeForUse() {
  if (port_kept_open_) return RenewForUse();
  if (Open() && Connect()) {
    busy_ = 1;
    return true;
  }
  return false;
}

bool TRS232Connection::RenewForUse() {
  // A port that hung up since (a pulled adapter) has shut itself: the next
  // use opens it again by its name and connects.
  if (!port_ || !port_->DeviceLost()) return true;
  return Open() && Connect();
}

bool TRS232Connection::GiveBackAfterUse() {
  if (port_kept_open_) return true;
  busy_ = 0;
  // The connected flag stays set: the next BeginUse opens and connects again.
  if (port_) port_->Close();
  return true;
}

bool TRS232Connection::ExchangeByte(uint8_t b, uint8_t* answer) {
  if (!connected_) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  uint8_t a = 0;
  const uint32_t sent_at = sys::GetTickCount();
  if (port_ && port_->Transaction(&b, 1, &a, 1, byte_answer_ms_, false)) {
    SpyByte(b, a);
    if (AnswerOfAnEarlierByte()) {
      // Taken, the late answer would stand for this byte's and every answer
      // after it for the one before.
      late_answer_met_ = true;
      last_error_ = zvderr::kWrongAnswer;
      return false;
    }
    last_error_ = zvderr::kOk;
    *answer = a;
    return true;
  }
  unanswered_at_ = sent_at;
  answer_may_be_late_ = true;
  SpyByte(b, 0xFFFF);
  last_error_ = zvderr::kNoAnswer;
  return false;
}

bool TRS232Connection::AnswerOfAnEarlierByte() {
  if (!answer_may_be_late_) return false;
  answer_may_be_late_ = false;
  const uint32_t start = sys::GetTickCount();
  // Past the limit the given-up byte can have no answer any more.
  if (start - unanswered_at_ >= kLateAnswerLimitMs) return false;
  for (;;) {
    if (port_->GetInQueue() > 0) return true;
    const uint32_t spent = sys::GetTickCount() - start;
    if (spent >= kLateCheckMs) return false;
    port_->WaitInput(kLateCheckMs - spent);
  }
}

void TRS232Connection::UpdateLinkQuality(int32_t sample) {
  if (link_quality_ < 0) {
    link_quality_ = sample;
    return;
  }
  // Integer part of 0.8 q + 0.2 s, computed exactly.
  int32_t q = static_cast<int32_t>((8 * static_cast<int64_t>(link_quality_) + 2 * sample) / 10);
  if (q < sample) ++q;
  link_quality_ = q;
}

bool TRS232Connection::RunTries(int32_t tries, const std::function<bool()>& one_try) {
  // A block is always tried at least once; zero tries would end without an
  // exchange and without a reason.
  if (tries < 1) tries = 1;
  for (;;) {
    for (int32_t i = 0; i < tries; ++i) {
      PrepareTry();
      if (one_try()) {
        last_error_ = zvderr::kOk;
        SpyText("---OK---");
        UpdateLinkQuality(100);
        return true;
      }
      UpdateLinkQuality(0);
      AfterFailedTry();
    }
    if (!AskOnRetryExhausted) break;
    if (!AskToGoOn(tries)) break;
  }
  SpyText("-ERROR-");
  UpdateLinkQuality(0);
  return false;
}

void TRS232Connection::PrepareTry() {
  // A late answer to a byte of an earlier try or block would be taken for
  // the answer to this try's first byte, and every byte after it for the
  // answer to the one before. When one came, or the last try got answers
  // that were not the block's while the controller was inside it, the
  // controller may still be inside the old block: it listens again once the
  // line has been quiet for its block pause, which is up to 300 ms on some
  // controllers; a shorter wait leaves such a controller inside the block,
  // and every later try spends itself on one more of the block's answers
  // until the tries run out. After a byte that got no answer
  // the controller has dropped the block by now (the byte's answer time is
  // longer than its pause); should the answer still come late, the first
  // answer of the try tells it (AnswerOfAnEarlierByte).
  const bool waiting = DrainInput();
  if (waiting || out_of_step_) WaitForQuietLine(waiting);
  late_answer_met_ = false;
  ended_inside_block_ = false;
}

void TRS232Connection::AfterFailedTry() {
  // A late answer met, or bytes that came back but were not the block's
  // answers while the controller was still inside the block. A wrong sum at
  // the end of a block leaves the controller listening: the next try goes
  // at once, its first answer checked like one after a byte given up.
  const bool wrong = last_error_ == zvderr::kWrongAnswer || last_error_ == zvderr::kChecksumMismatch;
  out_of_step_ = late_answer_met_ || (wrong && ended_inside_block_);
  if (wrong && !out_of_step_) {
    answer_may_be_late_ = true;
    unanswered_at_ = sys::GetTickCount();
  }
}

bool TRS232Connection::AskToGoOn(int32_t tries) {
  return AskYesNo("%ld попыток обмена истекло, продолжить ?", static_cast<long>(tries));
}

bool TRS232Connection::DrainInput() {
  if (!port_) return false;
  const bool waiting = port_->GetInQueue() > 0;
  port_->Purge(PURGE_RXABORT | PURGE_RXCLEAR);
  return waiting;
}

void TRS232Connection::WaitForQuietLine(bool answers_came) {
  out_of_step_ = false;
  if (!port_) return;
  const uint32_t start = sys::GetTickCount();
  uint32_t quiet_since = start;
  // A line that never falls quiet (a babbling device) must not keep the
  // program for ever: the tries then go on and fail with their reason.
  for (;;) {
    const uint32_t now = sys::GetTickCount();
    if (now - start >= kQuietWaitLimitMs) break;
    if (now - quiet_since >= kQuietLineMs) break;
    if (port_->GetInQueue() > 0) {
      port_->Purge(PURGE_RXABORT | PURGE_RXCLEAR);
      answers_came = true;
      quiet_since = sys::GetTickCount();
    }
    sys::Sleep(kQuietPollMs);
  }
  port_->Purge(PURGE_RXABORT | PURGE_RXCLEAR);
  // What came after the given-up byte was its late answer and whatever the
  // controller answered after it: nothing more of it is on the way.
  if (answers_came) answer_may_be_late_ = false;
}

bool TRS232Connection::TryRead(uint8_t command, uint8_t* buffer, int32_t count) {
  uint8_t a = 0;
  if (!ExchangeByte(command, &a)) return false;
  if (a != command) {
    last_error_ = zvderr::kWrongAnswer;
    ended_inside_block_ = true;
    return false;
  }
  uint8_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ExchangeByte(0xFF, &a)) return false;
    buffer[i] = a;
    sum = static_cast<uint8_t>(sum + a);
  }
  if (!ExchangeByte(0xFF, &a)) return false;
  if (a != sum) {
    last_error_ = zvderr::kChecksumMismatch;
    return false;
  }
  return true;
}

bool TRS232Connection::TryWrite(uint8_t command, const uint8_t* data, int32_t count) {
  uint8_t a = 0;
  if (!ExchangeByte(command, &a)) return false;
  if (a != command) {
    last_error_ = zvderr::kWrongAnswer;
    ended_inside_block_ = true;
    return false;
  }
  uint8_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ExchangeByte(data[i], &a)) return false;
    if (a != static_cast<uint8_t>(~data[i])) {
      last_error_ = zvderr::kChecksumMismatch;
      ended_inside_block_ = true;
      return false;
    }
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  if (data && count > 0) {
    if (!ExchangeByte(sum, &a)) return false;
    if (a != static_cast<uint8_t>(~sum)) {
      last_error_ = zvderr::kChecksumMismatch;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::TryTransact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                                   int32_t answer_length) {
  for (int32_t i = 0; i < request_length; ++i) {
    uint8_t a = 0;
    if (!ExchangeByte(request[i], &a)) return false;
    // The answer is as long as the request; a shorter answer buffer keeps
    // only what fits.
    if (i < answer_length) answer[i] = a;
  }
  return true;
}

bool TRS232Connection::ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) {
  if (!ReadyForBlock(count <= 0 || buffer)) return false;
  return RunTries(tries, [&] { return TryRead(command, buffer, count); });
}

bool TRS232Connection::WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) {
  if (!ReadyForBlock(data || count < 1)) return false;
  return RunTries(tries, [&] { return TryWrite(command, data, data ? count : 0); });
}

bool TRS232Connection::Transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                                int32_t answer_length, int32_t tries) {
  if (!ReadyForBlock(request && answer)) return false;
  return RunTries(tries, [&] { return TryTransact(request, request_length, answer, answer_length); });
}

bool TRS232Connection::WaitLineAnswer(uint32_t ms, uint16_t* answer) {
  uint32_t start = sys::GetTickCount();
  do {
    uint8_t b = 0;
    uint32_t before = sys::GetTickCount();
    if (port_->Read(&b, 1)) {
      if (answer) *answer = b;
      return true;
    }
    // A port that reports "nothing" at once must not spin the processor.
    if (sys::GetTickCount() == before) sys::Sleep(1);
  } while (sys::GetTickCount() - start < ms);
  return false;
}

bool TRS232Connection::DirectLineCommand(uint8_t address, uint8_t data, uint8_t command,
                                         uint16_t* answer1, uint16_t* answer2) {
  if (answer1) *answer1 = 0xFFFF;
  if (answer2) *answer2 = 0xFFFF;
  if (!connected_ || !port_) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  if (PurgeBeforeLineCommand) port_->PurgeAll();
  if (!port_->Write(&address, 1)) {
    last_error_ = zvderr::kNoRs232Exchange;
    return false;
  }
  sys::Sleep(10);
  if (!port_->Write(&data, 1)) {
    last_error_ = zvderr::kNoRs232Exchange;
    return false;
  }
  sys::Sleep(10);
  if (!port_->Write(&command, 1)) {
    last_error_ = zvderr::kNoRs232Exchange;
    return false;
  }
  if (!WaitLineAnswer(100, answer1) || !WaitLineAnswer(100, answer2)) {
    last_error_ = zvderr::kNoAnswer;
    return false;
  }
  last_error_ = zvderr::kOk;
  return true;
}

std::string TRS232Connection::GetVersionString(size_t size) {
  return foundation::CutToBufferSize(GetModelName() + " версия " + GetVersionNumberText(), size);
}

std::string TRS232Connection::PortForMessages() {
  if (!damaged_line_text_.empty()) return "\"" + damaged_line_text_ + "\"";
  if (port_kept_open_) return GetPortDescription(256);
  const std::string device = sys::ComPortDevicePath(port_number_);
  return "COM" + std::to_string(port_number_) + ": " + (device.empty() ? "устройство не найдено" : device);
}

std::string TRS232Connection::GetPortDescription(size_t size) {
  std::string name = port_ ? port_->GetPortName() : std::string();
  return foundation::CutToBufferSize(name + " на " + std::to_string(baud_), size);
}
