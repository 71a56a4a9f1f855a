/*
 * Formats and reads the text lines of the dispatch link and drives that link on a thread of its
 * own. Execute connects, answers the login challenge, announces the train and then loops over
 * posted lines, incoming messages and keep-alives. Other threads reach the loop through PostLine
 * and the atomic flags, while results go to the window through Synchronize. The train fields, the
 * window and the tick source are read without a lock, so they must be set before Start. Helpers
 * store a state or error code, and Execute decides between a new attempt and the end of the
 * thread.
 */
#include "intercom/central_dispatch.h"

#include <algorithm>
#include <cstring>

#include "foundation/md5.h"
#include "foundation/tcp_client.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/ticks.h"

namespace intercom {

std::atomic<bool> FastKeepAlive{false};

namespace {

constexpr size_t kCdpReceiveLimit = 2048;
constexpr uint32_t kCdpPauseMs = 3000;
constexpr uint32_t kCdpKeepAliveMs = 30000;
constexpr uint32_t kCdpFastKeepAliveMs = 5000;

// Leading decimal number of `text` from `at` (an optional sign); false when
// no digit follows.
bool MessageNumber(const std::string& text, size_t at, int64_t& value) {
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  size_t digits = 0;
  uint64_t v = 0;
  // Stopping at 18 digits keeps the value inside int64_t, so neither the sum nor the negation can
  // overflow. Digits beyond the 18th are ignored, not rejected.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 18; ++at, ++digits)
    v = v * 10 + static_cast<uint64_t>(text[at] - '0');
  // Without a digit `value` keeps what the caller put there, which lets callers preset a default
  // such as address 0.
  if (digits == 0) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

std::string CdpStateText(uint8_t code) {
  switch (code) {
    case 0: return "Не запушен...";
    case 1: return "Пауза...";
    case 2: return "Открытие TCP/IP соединения...";
    case 3: return "Ожидание сообщения сервера...";
    case 4: return "Отправление данных...";
    case 5: return "Сервер отключился...";
    case 6: return "Поток завершён...";
    default: return "";
  }
}

std::string CdpErrorText(uint8_t code) {
  switch (code) {
    case 0: return "Нет ошибки";
    case 1: return "Ошибка начала открытия TCP";
    case 2: return "Не удалось открыть TCP соединение";
    case 3: return "Ошибка - получено много данных";
    case 4: return "Ошибка - cервер не отвечает";
    case 5: return "Ошибка чтения полученных данных";
    case 6: return "Ошибка - Сервер отключился";
    case 7: return "Ошибка сокета";
    case 8: return "Ошибка посылки данных";
    case 9: return "Ошибочные данные";
    default: return "?";
  }
}

std::string CdpLoginReply(const std::string& challenge, const std::string& password) {
  const size_t length = std::strlen(challenge.c_str());  // up to the first NUL
  // The empty result is the caller's sign of a bad challenge; Execute turns it into error 9 and a
  // new connection.
  if (length < 32) return {};
  return ComputeMD5Text(challenge.substr(0, 32) + password);
}

std::string CdpTrainLine(int32_t train, int32_t rows, const std::string& panels) {
  std::string line = "TRAIN " + std::to_string(train) + "," + std::to_string(rows);
  if (!panels.empty()) line += ":" + panels;
  return line;
}

std::string CdpAvailablePanels(std::span<const uint8_t> flags, int unit_count) {
  std::string text;
  // Row 0 is skipped because address 0 stands for the controller itself. With unit_count 4 and
  // flags 0x20, 0x20, 0x00, 0x24 the result is "1,3".
  for (int i = 1; i < unit_count && static_cast<size_t>(i) < flags.size(); ++i) {
    if (!(flags[static_cast<size_t>(i)] & 0x20)) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(i);
  }
  return text;
}

int CdpMessageCode(const std::string& text) {
  int64_t code = 0;
  // The first character must be a digit, which rules out the signs MessageNumber would accept.
  // "102 G726" gives 102, while "-5" and 1000001 both give -1.
  if (text.empty() || text[0] < '0' || text[0] > '9' || !MessageNumber(text, 0, code) || code > 1000000) return -1;
  return static_cast<int>(code);
}

CdpTalkOrder CdpTalkRequest(const std::string& text, std::span<const uint8_t> flags, int unit_count,
                            int64_t jitter_setting) {
  CdpTalkOrder order;
  const int code = CdpMessageCode(text);
  const bool g726 = code == 102;
  const std::string prefix = g726 ? "402 " : "401 ";
  int64_t address = 0;
  MessageNumber(text, 8, address);  // no number: the controller itself
  // The clamp only makes the value fit an int for the order; the range test below still uses the
  // unclamped number.
  order.address = static_cast<int>(std::clamp<int64_t>(address, -1, 1 << 20));
  bool accepted = address >= 0 && address < unit_count;
  if (accepted && address != 0) {
    // A row beyond the flag table counts as 0 and is refused. Otherwise bit 0x20 must be set and
    // bit 0x04 clear, so 0x20 is accepted and 0x24 gets the busy reply. Address 0 skips this test.
    const uint8_t state = static_cast<size_t>(address) < flags.size() ? flags[static_cast<size_t>(address)] : 0;
    accepted = (state & 0x20) && !(state & 0x04);
  }
  if (!accepted) {
    order.reply = prefix + "Busy";
    return order;
  }
  if (g726 && text.find("G726") == std::string::npos) {
    order.reply = "402 CDC";
    return order;
  }
  order.codec = g726 ? 1 : 0;
  // The packet size after the first colon is optional, and without it the default of 1024 stays.
  // Both limits are allowed: 256 and 1024 pass, 255 and 1025 do not.
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    int64_t size = 0;
    if (!MessageNumber(text, colon + 1, size) || size < 256 || size > 1024) {
      order.reply = "402 PSZ";
      return order;
    }
    order.packet_size = static_cast<uint32_t>(size);
  }
  order.jitter = jitter_setting;
  if (const size_t at = text.find('@'); at != std::string::npos) {
    int64_t ms = 0;
    MessageNumber(text, at + 1, ms);
    // Milliseconds become samples at 8 kHz, so "@250" gives 2000. An "@" without a number gives 0,
    // not the stored setting. Even 18 digits times 8 still fit int64_t.
    order.jitter = ms * 8;
  }
  order.start = true;
  return order;
}

// ---- TVtiCdpThread ----

TVtiCdpThread::TVtiCdpThread(std::string server_name, uint16_t server_port, std::string password)
    : connect_timeout_ms(link_layer::TcpConnectionTimeoutMs()),
      local_interface(link_layer::LocalBindAddress()),
      server_name_(std::move(server_name)),
      server_port_(server_port),
      password_(std::move(password)) {
  // The flag is shared by the whole program, so a fast period left over from an earlier link must
  // not carry into this one.
  FastKeepAlive = false;
  ticks = [] { return sys::GetTickCount(); };
}

TVtiCdpThread::~TVtiCdpThread() {
  // The flag has to be set before the join, or Execute would keep running and the join would not
  // return.
  Terminate();
  WaitFor();
}

void TVtiCdpThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TVtiCdpThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

uint32_t TVtiCdpThread::Now() const { return ticks(); }

bool TVtiCdpThread::PostLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(mailbox_mutex_);
  // The flag stays set until Execute has finished sending, so a waiting line is never overwritten.
  // A line posted during a reconnect stays here until the next exchange loop.
  if (line_pending_.load()) return false;
  pending_line_ = text + "\r\n";
  line_pending_ = true;
  return true;
}

void TVtiCdpThread::Show(const std::string& text) {
  if (!window) return;
  CdpWindow* target = window;
  // Capturing by reference works because Synchronize returns only after the call ran, or at once
  // when the window has gone.
  target->Synchronize([&] { target->ShowCdpText(text); });
}

void TVtiCdpThread::Deliver(const std::string& text) {
  if (!window) return;
  CdpWindow* target = window;
  target->Synchronize([&] { target->HandleCdpMessage(text); });
}

void TVtiCdpThread::SetState(uint8_t code) {
  if (code == link_state_.load()) return;
  link_state_ = code;
  Show(CdpStateText(code));
}

void TVtiCdpThread::SetError(uint8_t code) {
  if (code == link_error_.load()) return;
  link_error_ = code;
  // Code 0 clears the stored error silently. Repeats of the current code are dropped above, so the
  // window sees only changes.
  if (code != 0) Show(CdpErrorText(code));
}

bool TVtiCdpThread::SendText(const std::string& text) {
  const std::string bytes = cp::Utf8ToCp1251(text);
  if (bytes.empty()) return true;
  return client_->Send(bytes.data(), static_cast<int>(bytes.size()));
}

bool TVtiCdpThread::Pause(uint32_t ms) {
  const uint32_t start = Now();
  // Waiting in 1 ms steps lets Terminate cut the pause short. The unsigned difference survives the
  // wrap of the tick count: from 0xFFFFFF00 to 0x00000100 it gives 512.
  while (static_cast<uint32_t>(Now() - start) < ms) {
    if (Terminated()) return false;
    sys::Sleep(1);
  }
  return !Terminated();
}

void TVtiCdpThread::ClosedConnection() {
  uint8_t byte = 0;
  SetError(client_->Receive(&byte, 1) ? 7 : 6);
  SetState(5);
}

bool TVtiCdpThread::PollIncoming(bool& waiting) {
  waiting = false;
  if (!client_->Wait(true, false, false, 1)) return true;
  // A socket that reports readable with no bytes to read has been closed by the other side.
  if (client_->GetBytesAvailable() == 0) {
    ClosedConnection();
    return false;
  }
  waiting = true;
  return true;
}

bool TVtiCdpThread::ReceiveMessage(std::string& message) {
  const uint32_t start = Now();
  for (;;) {
    if (Terminated()) return false;
    if (static_cast<uint32_t>(Now() - start) > connect_timeout_ms) {
      SetError(4);
      return false;
    }
    if (!client_->Wait(true, false, false, 1)) continue;
    const uint32_t waiting = client_->GetBytesAvailable();
    if (waiting == 0) {
      ClosedConnection();
      return false;
    }
    // 2047 bytes still pass; from 2048 on the input is thrown away and the caller reconnects.
    if (waiting >= kCdpReceiveLimit) {
      client_->DiscardInput();
      SetError(3);
      return false;
    }
    std::string bytes(waiting, '\0');
    if (!client_->Receive(bytes.data(), static_cast<int>(waiting))) {
      SetError(5);
      return false;
    }
    // The receive buffer ends the message at its first NUL.
    bytes.resize(std::strlen(bytes.c_str()));
    message = bytes;
    return true;
  }
}

void TVtiCdpThread::Execute() {
  client_ = std::make_unique<TTCPClient>(false);
  const std::string where = server_name_ + ":" + std::to_string(server_port_);
  Show("ЦДП Сервер: " + where);
  Show("Сетевой интерфейс: " + local_interface);
  int attempt = 1;
  bool opened = false;
  for (;;) {
    last_send_tick_ = Now();
    if (Terminated()) break;
    // The first attempt skips the pause. Later ones arrive here by `continue`, and the old error
    // stays readable until SetError(0) below.
    if (opened) {
      client_->Close();
      SetState(1);
      if (!Pause(kCdpPauseMs)) break;
      ++attempt;
      Show("ЦДП Сервер: " + where + " Попытка " + std::to_string(attempt));
    }
    opened = true;
    SetState(2);
    SetError(0);
    if (!client_->BeginConnectFrom(local_interface.empty() ? "0.0.0.0" : local_interface.c_str(), 0,
                                   server_name_.c_str(), server_port_)) {
      SetError(1);
      break;
    }
    bool connected = false;
    const uint32_t connect_start = Now();
    while (!Terminated()) {
      if (client_->WaitConnected(1)) {
        connected = true;
        break;
      }
      if (static_cast<uint32_t>(Now() - connect_start) >= connect_timeout_ms) break;
      sys::Sleep(1);
    }
    if (Terminated()) break;
    if (!connected) {
      SetError(2);
      continue;
    }
    SetState(3);
    std::string message;
    if (!ReceiveMessage(message)) continue;
    Show("Запрос авторизации: " + cp::Cp1251ToUtf8(message));
    // The password is hashed as CP1251 bytes, next to the challenge bytes exactly as received.
    // Hashing the UTF-8 form would change the result for non-ASCII passwords.
    const std::string reply = CdpLoginReply(message, cp::Utf8ToCp1251(password_));
    if (reply.empty()) {
      SetError(9);
      continue;
    }
    Show("Авторизация: " + reply + "\r\n");
    SetState(4);
    // The keep-alive period counts from the moment a line starts out.
    last_send_tick_ = Now();
    // A failed send during login ends the thread, unlike a failed receive, which leads to another
    // attempt.
    if (!SendText(reply + "\r\n")) {
      SetError(8);
      break;
    }
    SetState(3);
    // Only the first six characters are compared, so text after "200 OK" does not matter. Any
    // other answer leads to a new connection.
    if (!ReceiveMessage(message) || message.compare(0, 6, "200 OK") != 0) continue;
    SetState(4);
    const std::string train = CdpTrainLine(TrainNumber, RowCount, AvailablePanels);
    Show(train);
    last_send_tick_ = Now();
    if (!SendText(train + "\r\n")) {
      SetError(8);
      break;
    }
    Show("Данные успешно отправлены...");
    if (window) {
      CdpWindow* target = window;
      target->Synchronize([target] { target->SendPositionToCdp(); });
    }
    // The exchange loop.
    bool lost = false;
    while (!lost) {
      if (Terminated()) break;
      if (line_pending_.load()) {
        std::string line;
        {
          std::lock_guard<std::mutex> lock(mailbox_mutex_);
          // Only the copy is made under the lock, so PostLine never waits for the network.
          line = pending_line_;
        }
        last_send_tick_ = Now();
        if (!SendText(line)) SetError(8);
        // Cleared after the send, whether it worked or not; a failed line is not repeated.
        line_pending_ = false;
      }
      bool waiting = false;
      if (!PollIncoming(waiting)) {
        lost = true;
        break;
      }
      if (waiting) {
        if (!ReceiveMessage(message)) {
          lost = true;
          break;
        }
        Deliver(cp::Cp1251ToUtf8(message));
      }
      // The period is read anew in each pass, so a change acts on time already elapsed: 6 s after
      // the last send, switching to fast sends a keep-alive at once. Posted lines restart the
      // period too.
      const uint32_t period = FastKeepAlive.load() ? kCdpFastKeepAliveMs : kCdpKeepAliveMs;
      if (static_cast<uint32_t>(Now() - last_send_tick_) >= period) {
        last_send_tick_ = Now();
        if (!SendText("555 TST\r\n")) SetError(8);
      }
      sys::Sleep(1);
    }
    if (!lost) break;  // terminated
  }
  client_->Close();
  SetState(6);
  if (window) {
    CdpWindow* target = window;
    target->Synchronize([target] {
      target->CdpLinkFinished();
      target->ShowCdpText("Поток работы с сервером завершён...");
    });
  }
  // Set last, so Finished turns true only after the closing window calls have returned.
  finished_ = true;
}

}  // namespace intercom
