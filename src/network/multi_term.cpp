#include "network/multi_term.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/udp_socket.h"
#include "platform/codepage.h"

namespace network {

std::array<std::string, 3> MultiTermDataLines(int stream, uint64_t ms, std::span<const uint8_t> bytes) {
  char head[64];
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
    text += "  ";
  }
  return {head, hex, text};
}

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
  return typed && *typed == port ? std::to_string(port) : stored;
}

MultiTermViewChoices LoadMultiTermViewChoices(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  MultiTermViewChoices c;
  const char* s = kMultiTermWindowSection;
  c.lines = static_cast<int>(foundation::ReadStoredNumber(ini, s, "StrCnt", c.lines, 100, 999999, check));
  c.font_size = static_cast<int>(foundation::ReadStoredNumber(ini, s, "FS", c.font_size, 6, 20, check));
  c.scroll_width = static_cast<int>(foundation::ReadStoredNumber(ini, s, "SW", c.scroll_width, 1000, 10000, check));
  return c;
}

TMultiTermThread::TMultiTermThread(std::string local_address, MultiTermHandlers handlers)
    : local_(std::move(local_address)), handlers_(std::move(handlers)), buffer_(kMultiTermBuffer) {}

TMultiTermThread::~TMultiTermThread() { TerminateAndWait(); }

void TMultiTermThread::SetStream(int index, const std::string& host, uint16_t port) {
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
  terminated_ = true;
  if (worker_.joinable()) worker_.join();
}

void TMultiTermThread::ResetCounters() {
  for (auto& c : Counters) c = 0;
}

void TMultiTermThread::Report(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TMultiTermThread::CloseStream(int index) {
  const auto k = static_cast<size_t>(index);
  if (sockets_[k]) sockets_[k]->Close();
  sockets_[k].reset();
  hosts_[k].clear();
  ports_[k] = 0;
  Report([this, index] {
    if (handlers_.state) handlers_.state(index, StreamState::kClosed);
  });
}

void TMultiTermThread::Execute() {
  static const uint8_t kKeepAlive = '1';
  for (int i = 0; i < kMultiTermStreams; ++i) {
    const auto k = static_cast<size_t>(i);
    if (hosts_[k].empty()) continue;
    auto socket = std::make_unique<TUDP>(false, false);
    if (socket->Open(local_.c_str(), 0, hosts_[k].c_str(), ports_[k])) {
      Report([this, i] {
        if (handlers_.state) handlers_.state(i, StreamState::kOpen);
      });
      socket->SendTo(&kKeepAlive, 1, socket->RemoteSockAddr());
      sockets_[k] = std::move(socket);
    } else {
      Report([this, i] {
        if (handlers_.state) handlers_.state(i, StreamState::kFailed);
      });
    }
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point keep_alive = Clock::now();
  while (!terminated_) {
    for (int i = 0; i < kMultiTermStreams; ++i) {
      TUDP* socket = sockets_[static_cast<size_t>(i)].get();
      if (!socket) continue;
      const uint32_t n = socket->GetBytesAvailable();
      if (n == 0) continue;
      ++Counters[static_cast<size_t>(i)];
      std::vector<uint8_t> big;
      uint8_t* into = buffer_.data();
      if (n > kMultiTermBuffer) {
        try {
          big.resize(n);
        } catch (const std::bad_alloc&) {
          socket->Purge();
          Report([this, i, n] {
            if (handlers_.message) handlers_.message(i, "Не получена память len=" + std::to_string(n));
          });
          continue;
        }
        into = big.data();
      }
      sockaddr_in from{};
      if (socket->ReceiveFrom(into, static_cast<int>(n), &from)) {
        std::vector<uint8_t> bytes(into, into + socket->GetLastReceived());
        Report([this, i, bytes = std::move(bytes)] {
          if (handlers_.data) handlers_.data(i, bytes);
        });
      } else {
        socket->Purge();
        Report([this, i, n] {
          if (handlers_.message) handlers_.message(i, "Не удалось прочитать len=" + std::to_string(n));
        });
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Clock::now() - keep_alive > std::chrono::milliseconds(5000)) {
      keep_alive = Clock::now();
      if (SendFlag)
        for (auto& socket : sockets_)
          if (socket) socket->SendTo(&kKeepAlive, 1, socket->RemoteSockAddr());
    }
  }
  for (int i = 0; i < kMultiTermStreams; ++i) CloseStream(i);
}

}  // namespace network
