/*
 * One worker receives datagrams from up to four UDP streams and passes them as mail to handlers on
 * the thread of the object. Execute opens the sockets and waits on them, ReadStream turns
 * datagrams into mail, Post puts the mail into a bounded queue under a lock, and Deliver takes it
 * out in batches and calls the handlers with the lock released. Streams have to be set before
 * Start, because the worker alone uses the sockets while it runs. The free functions format the
 * window's lines and read the stored port and view choices.
 */
#include "network/multi_term.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/udp_socket.h"
#include "platform/codepage.h"

namespace network {

std::array<std::string, 3> MultiTermDataLines(int stream, uint64_t ms, std::span<const uint8_t> all, size_t shown) {
  const std::span<const uint8_t> bytes = all.first(std::min(all.size(), shown));
  char head[64];
  // Minutes do not roll over into hours: 65432 ms shows as 01:05.432 and 3600000 ms as 60:00.000.
  std::snprintf(head, sizeof head, "%d: %02d:%02d.%03d >", stream, static_cast<int>(ms / 60000),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  std::string hex = "  ", text = "  ";
  for (const uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", b);
    hex += digits;
    // A byte above 127 shows as its character of code page 1251: one
    // character under its digits like any other.
    if (b < 32)
      text += ' ';
    else if (b < 0x80)
      text += static_cast<char>(b);
    else
      text += cp::Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
    // One character and two spaces fill the same three columns as two digits and a space, which
    // keeps both lines aligned.
    text += "  ";
  }
  if (bytes.size() < all.size()) hex += "…";
  return {head, hex, text};
}

std::string MultiTermDroppedText(uint32_t dropped) { return "Пропущено пакетов: " + std::to_string(dropped); }

std::string MultiTermMessageLine(int stream, uint64_t ms, const std::string& text) {
  return std::to_string(stream) + ":" + std::to_string(ms) + ">" + text;
}

std::optional<uint16_t> MultiTermPortOf(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return kMultiTermPort;
  const auto port = foundation::ReadFieldInteger(text, 1, 65535);
  if (!port) return std::nullopt;
  return static_cast<uint16_t>(*port);
}

std::string MultiTermStreamSection(int index) { return "MultiTerm" + std::to_string(index); }

uint16_t MultiTermStoredPort(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return static_cast<uint16_t>(foundation::ReadStoredNumber(ini, section, "port", kMultiTermPort, 1, 65535, check));
}

std::string MultiTermStoredPortText(const TFastIniFile& ini, const std::string& section,
                                    foundation::SavedFileCheck* check) {
  const uint16_t port = MultiTermStoredPort(ini, section, check);
  const std::string stored = ini.ReadString(section, "port", "");
  const std::optional<uint16_t> typed = MultiTermPortOf(stored);
  // For a stored "7x" the port falls back to 4001 while the typed reading gives nothing, so the
  // text goes back as stored. Comparing the two readings is what tells a fallback from a real
  // 4001.
  return typed && *typed == port ? std::to_string(port) : stored;
}

MultiTermViewChoices LoadMultiTermViewChoices(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  MultiTermViewChoices c;
  const char* s = kMultiTermWindowSection;
  // The initial values in the struct double as the fallbacks, so a default is changed there and
  // not here.
  c.lines = static_cast<int>(foundation::ReadStoredNumber(ini, s, "StrCnt", c.lines, 100, 999999, check));
  c.font_size = static_cast<int>(foundation::ReadStoredNumber(ini, s, "FS", c.font_size, 6, 20, check));
  c.scroll_width = static_cast<int>(foundation::ReadStoredNumber(ini, s, "SW", c.scroll_width, 1000, 10000, check));
  return c;
}

TMultiTermThread::TMultiTermThread(std::string local_address, MultiTermHandlers handlers)
    : local_(std::move(local_address)), handlers_(std::move(handlers)), buffer_(kMultiTermBuffer) {}

// The worker uses the members of this object, so it has to be joined before they are destroyed.
TMultiTermThread::~TMultiTermThread() { TerminateAndWait(); }

void TMultiTermThread::SetStream(int index, const std::string& host, uint16_t port) {
  // Refused from Start until the join, since the worker reads these arrays without a lock.
  if (index < 0 || index >= kMultiTermStreams || worker_.joinable()) return;
  const auto k = static_cast<size_t>(index);
  if (sockets_[k]) sockets_[k]->Close();
  sockets_[k].reset();
  hosts_[k] = host;
  ports_[k] = port == 0 ? kMultiTermPort : port;
}

void TMultiTermThread::Start() {
  if (!worker_.joinable()) worker_ = std::thread([this] { Execute(); });
}

void TMultiTermThread::TerminateAndWait() {
  // The flag goes up before the wake-up, so a worker roused from its wait finds it set. Nothing
  // lowers it again: an object serves one run.
  terminated_ = true;
  wake_.Raise();
  if (worker_.joinable()) worker_.join();
}

void TMultiTermThread::ResetCounters() {
  for (auto& c : Counters) c = 0;
}

size_t TMultiTermThread::QueuedBytesHighWater() const {
  std::lock_guard<std::mutex> hold(mail_lock_);
  return bytes_high_water_;
}

size_t TMultiTermThread::QueuedReportsHighWater() const {
  std::lock_guard<std::mutex> hold(mail_lock_);
  return reports_high_water_;
}

bool TMultiTermThread::Post(Mail mail) {
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(mail_lock_);
    // The streams' states always go through: four of each at most.
    if (mail.kind != Mail::kState &&
        (mail_.size() >= kMultiTermQueuedReports || mail_bytes_ + mail.bytes.size() > kMultiTermQueuedBytes))
      return false;
    // Counted before the move below empties the vector; Deliver subtracts the same size. Only data
    // bytes count, not message text. With 1048000 bytes waiting, 500 more fit under the limit of
    // 1048576, but 1000 more are refused.
    mail_bytes_ += mail.bytes.size();
    mail_.push_back(std::move(mail));
    bytes_high_water_ = std::max(bytes_high_water_, mail_bytes_);
    reports_high_water_ = std::max(reports_high_water_, mail_.size());
    // The exchange returns the old flag, so only the report that finds no delivery under way posts
    // one. Ten reports queued before the window gets its turn cost one call.
    post = !std::exchange(delivery_posted_, true);
  }
  if (post) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
  return true;
}

void TMultiTermThread::Deliver() {
  std::vector<Mail> batch;
  std::array<uint32_t, kMultiTermStreams> drops{};
  bool more = false;
  {
    std::lock_guard<std::mutex> hold(mail_lock_);
    // 100 waiting reports take four calls: 32, 32, 32 and 4.
    while (!mail_.empty() && batch.size() < kMultiTermDeliveryBatch) {
      mail_bytes_ -= mail_.front().bytes.size();
      batch.push_back(std::move(mail_.front()));
      mail_.pop_front();
    }
    more = !mail_.empty();
    // The drop counts wait for the batch that empties the mailbox, so the window hears of them
    // after the data queued ahead.
    if (!more) drops = std::exchange(unreported_drops_, {});
    // While reports remain the flag stays true, because this function posts the next call itself
    // and Post must not add another.
    delivery_posted_ = more;
  }
  // Posted behind the events that came meanwhile: the window takes its
  // timer and the operator's input between two batches.
  if (more) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
  // Handlers run without the lock, so a slow one does not hold up the worker in Post.
  for (const Mail& m : batch) {
    if (m.kind == Mail::kState) {
      if (handlers_.state) handlers_.state(m.stream, m.state);
    } else if (m.kind == Mail::kData) {
      if (handlers_.data) handlers_.data(m.stream, m.bytes);
    } else if (handlers_.message) {
      handlers_.message(m.stream, m.text);
    }
  }
  for (int i = 0; i < kMultiTermStreams; ++i)
    if (drops[static_cast<size_t>(i)] != 0 && handlers_.message)
      handlers_.message(i, MultiTermDroppedText(drops[static_cast<size_t>(i)]));
}

// Runs on the worker as it ends, for unused streams too, so the window gets a closed state for
// each of the four.
void TMultiTermThread::CloseStream(int index) {
  const auto k = static_cast<size_t>(index);
  if (sockets_[k]) sockets_[k]->Close();
  sockets_[k].reset();
  hosts_[k].clear();
  ports_[k] = 0;
  Mail mail;
  mail.kind = Mail::kState;
  mail.stream = index;
  mail.state = StreamState::kClosed;
  Post(std::move(mail));
}

void TMultiTermThread::ReadStream(int i) {
  TUDP* socket = sockets_[static_cast<size_t>(i)].get();
  // A few datagrams per stream and pass: the others' and the end's turn
  // comes between them.
  for (int taken = 0; taken < 64 && !terminated_; ++taken) {
    const uint32_t n = socket->GetBytesAvailable();
    if (n == 0) {
      // An empty datagram would keep the socket readable: it is taken off
      // (nothing to show, as before).
      uint8_t none = 0;
      // Without waiting, a negative result means that nothing is there and the stream's turn ends;
      // zero means that an empty datagram was taken off, and the loop goes on.
      if (::recv(socket->GetSocket(), &none, sizeof none, MSG_DONTWAIT) < 0) return;
      continue;
    }
    // Counted before the read, so datagrams later dropped or not readable are included.
    ++Counters[static_cast<size_t>(i)];
    // Post has released mail_lock_ by the time it returns false, so taking it again here cannot
    // block on itself. Error messages that find no room count as drops too.
    auto post_or_drop = [&](Mail mail) {
      if (Post(std::move(mail))) return;
      ++Dropped[static_cast<size_t>(i)];
      std::lock_guard<std::mutex> hold(mail_lock_);
      ++unreported_drops_[static_cast<size_t>(i)];
    };
    std::vector<uint8_t> big;
    uint8_t* into = buffer_.data();
    // A datagram above 4096 bytes gets a buffer of its own for this pass; the shared one never
    // grows.
    if (n > kMultiTermBuffer) {
      try {
        big.resize(n);
      } catch (const std::bad_alloc&) {
        socket->Purge();
        post_or_drop({Mail::kMessage, i, StreamState::kOpen, {}, "Не получена память len=" + std::to_string(n)});
        return;
      }
      into = big.data();
    }
    sockaddr_in from{};
    if (socket->ReceiveFrom(into, static_cast<int>(n), &from)) {
      // The mail gets its own copy, cut to the length received, because the shared buffer is
      // overwritten by the next datagram.
      post_or_drop({Mail::kData, i, StreamState::kOpen, std::vector<uint8_t>(into, into + socket->GetLastReceived()), {}});
    } else {
      socket->Purge();
      post_or_drop({Mail::kMessage, i, StreamState::kOpen, {}, "Не удалось прочитать len=" + std::to_string(n)});
      return;
    }
  }
}

void TMultiTermThread::Execute() {
  static const uint8_t kKeepAlive = '1';
  for (int i = 0; i < kMultiTermStreams; ++i) {
    const auto k = static_cast<size_t>(i);
    if (hosts_[k].empty()) continue;
    auto socket = std::make_unique<TUDP>(false, false);
    const bool open = socket->Open(local_.c_str(), 0, hosts_[k].c_str(), ports_[k]);
    Post({Mail::kState, i, open ? StreamState::kOpen : StreamState::kFailed, {}, {}});
    if (open) {
      // This first byte goes out whatever SendFlag says; only the periodic ones depend on it.
      socket->SendTo(&kKeepAlive, 1, socket->RemoteSockAddr());
      sockets_[k] = std::move(socket);
    }
  }
  using Clock = std::chrono::steady_clock;
  constexpr auto kKeepAlivePeriod = std::chrono::milliseconds(5000);
  Clock::time_point keep_alive = Clock::now();
  while (!terminated_) {
    int fds[kMultiTermStreams];
    for (int i = 0; i < kMultiTermStreams; ++i) {
      const TUDP* socket = sockets_[static_cast<size_t>(i)].get();
      // A stream without a socket keeps its place as -1.
      fds[i] = socket ? socket->GetSocket() : -1;
    }
    // Until a datagram, the end or the next keep-alive period.
    const auto left = keep_alive + kKeepAlivePeriod - Clock::now();
    // Rounded up and at least 1, so that 0.3 ms left waits 1 ms instead of spinning on a zero
    // timeout until the period is over.
    const auto ms = std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(left).count());
    uint32_t error = 0;
    const int ready = sys::WaitAnyOrWake(fds, kMultiTermStreams, wake_, static_cast<uint32_t>(ms), &error);
    // Each open stream is tried, not just the one that became ready; ReadStream returns at once
    // where nothing waits.
    if (ready > 0)
      for (int i = 0; i < kMultiTermStreams && !terminated_; ++i)
        if (sockets_[static_cast<size_t>(i)]) ReadStream(i);
    if (Clock::now() - keep_alive > kKeepAlivePeriod) {
      // The period restarts even with SendFlag off, so switching it on takes effect at the next 5
      // s mark.
      keep_alive = Clock::now();
      if (SendFlag)
        for (auto& socket : sockets_)
          if (socket) socket->SendTo(&kKeepAlive, 1, socket->RemoteSockAddr());
    }
  }
  for (int i = 0; i < kMultiTermStreams; ++i) CloseStream(i);
}

}  // namespace network
