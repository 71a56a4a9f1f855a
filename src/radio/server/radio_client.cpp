/*
 * Runs the client side of a radio packet server's line protocol on a thread of its own. Execute
 * opens a connection, waits on the socket and the wake signal together, and passes what it
 * receives to HandleBlock, which answers login prompts or splits the block into lines for
 * ParseLine. Packets parsed there go to the ring, text notices to a hook. In the other direction
 * QueueSend leaves one block in a slot guarded by slot_lock_ and wakes the thread, which alone
 * uses the socket. Progress is shared through atomics, so callers can read it without a lock.
 */
#include "radio/server/radio_client.h"

#include <chrono>
#include <cstring>

#include "foundation/tcp_client.h"
#include "foundation/text_hex.h"
#include "platform/codepage.h"
#include "radio/send_path.h"

namespace radio_server {

namespace {

constexpr int kClientBlockSize = 512;

// strnlen keeps the read inside the field even when no NUL ends it.
std::string ClientFieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
// A text cut to the field (never inside a UTF-8 character), NUL-ended.
void ClientFieldSet(char* field, size_t size, const std::string& text) {
  // Zeroing the whole field supplies the ending NUL and clears the rest of a longer former text.
  std::memset(field, 0, size);
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  // text[n] is the first byte left out; while it is a continuation byte the cut moves back. 32
  // two-byte letters for a 64-byte field: n is 63, falls to 62, and 31 whole letters are kept.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

bool ClientStartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

std::string RadioServerEntryName(const RADIOCLIENT_ENTRY& e) { return ClientFieldText(e.Name, sizeof e.Name); }
std::string RadioServerEntryHost(const RADIOCLIENT_ENTRY& e) { return ClientFieldText(e.Host, sizeof e.Host); }
std::string RadioServerEntryLogin(const RADIOCLIENT_ENTRY& e) { return ClientFieldText(e.Login, sizeof e.Login); }
std::string RadioServerEntryPassword(const RADIOCLIENT_ENTRY& e) {
  return ClientFieldText(e.Password, sizeof e.Password);
}

RADIOCLIENT_ENTRY MakeRadioClientEntry(uint16_t port, const std::string& name, const std::string& host,
                                       const std::string& login, const std::string& password) {
  RADIOCLIENT_ENTRY e;
  // Execute repeats this fallback, since an entry can also be filled without this function.
  e.Port = port == 0 ? 3600 : port;
  ClientFieldSet(e.Name, sizeof e.Name, name);
  ClientFieldSet(e.Host, sizeof e.Host, host);
  ClientFieldSet(e.Login, sizeof e.Login, login);
  ClientFieldSet(e.Password, sizeof e.Password, password);
  return e;
}

std::optional<std::vector<uint8_t>> ServerHexPacket(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // "A1B" gives the single byte A1: at i = 2 no partner is left and the loop ends. "A" alone
  // yields no byte and so no packet.
  for (size_t i = 0; i + 1 < hex.size() + 1; i += 2) {
    if (!IsHexDigit(hex[i])) return std::nullopt;
    if (i + 1 == hex.size()) break;  // a last single digit is dropped
    if (!IsHexDigit(hex[i + 1])) return std::nullopt;
    // Tested before the push, so a further pair refuses the whole text instead of cutting it, and
    // the copy in ParseServerPacketLine stays bounded.
    if (bytes.size() == BUFFER_PACKET::kAreaSize) return std::nullopt;
    bytes.push_back(HexCharsToByte(hex[i], hex[i + 1]));
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<BUFFER_PACKET> ParseServerPacketLine(std::string_view line, const std::string& entry_name,
                                                   bool full_access) {
  if (!ClientStartsWith(line, "TDVE=")) return std::nullopt;
  const size_t rssi = line.find(",RSSI=");
  const size_t packet_at = line.find(",PACKET=");
  if (rssi == std::string_view::npos || packet_at == std::string_view::npos || packet_at < rssi) return std::nullopt;
  // In "TDVE=ab,RSSI=70,PACKET=A10B" rssi is 7 and packet_at 15: the name is the 2 characters from
  // 5, the hex text starts at 23.
  const std::string_view name = line.substr(5, rssi - 5);
  unsigned level = 0;
  // Reads up to the first non-digit; no digit gives 0. The 24-bit mask keeps level * 10 + 9 from
  // overflowing however many digits come.
  for (size_t i = rssi + 6; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    level = (level * 10 + static_cast<unsigned>(line[i] - '0')) & 0xFFFFFF;
  const auto bytes = ServerHexPacket(line.substr(packet_at + 8));
  if (!bytes) return std::nullopt;
  BUFFER_PACKET packet;
  std::memcpy(packet.Packet, bytes->data(), bytes->size());
  // This source also marks the packet as not to be passed on: ServerPacketLine returns nothing for
  // it.
  packet.Info.Source = radio::kServerSource;
  packet.Info.Level = static_cast<uint8_t>(level);
  packet.Info.Restricted = full_access ? 0 : 1;
  ClientFieldSet(packet.Info.ServerName, sizeof packet.Info.ServerName, entry_name);
  ClientFieldSet(packet.Info.TdveName, sizeof packet.Info.TdveName, std::string(name));
  return packet;
}

std::optional<std::string> ParseServerNoticeLine(std::string_view line) {
  // Must come before the tests below, which index the first four characters.
  if (line.size() < 4) return std::nullopt;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(line[0]) != 'L' || upper(line[1]) != 'O' || upper(line[2]) != 'G' || line[3] != '=') return std::nullopt;
  if (line.size() == 4) return std::nullopt;
  return std::string(line.substr(4));
}

TRadioClientThread::TRadioClientThread(const RADIOCLIENT_ENTRY& entry, RECEIVED_PACKETS* ring,
                                       std::function<void()> new_packet,
                                       std::function<void(const std::string&)> notice)
    : entry_(entry), ring_(ring), new_packet_(std::move(new_packet)), notice_(std::move(notice)) {}

// Destroying a std::thread that is still joinable ends the program, so the join has to happen here
// at the latest.
TRadioClientThread::~TRadioClientThread() { Stop(); }

// Call once per object: assigning to a running std::thread ends the program, and terminated_ is
// not cleared after a Stop.
void TRadioClientThread::Start() { thread_ = std::thread([this] { Execute(); }); }

// The flag is set before the signal, so the woken thread sees it. A second call finds nothing to
// join. Don't call it from a hook: the thread would join itself.
void TRadioClientThread::Stop() {
  terminated_ = true;
  wake_.Raise();
  if (thread_.joinable()) thread_.join();
}

// True means the block was copied into the slot, not that it was sent; the caller's buffer is free
// again on return.
bool TRadioClientThread::QueueSend(const void* bytes, int length) {
  if (!connected_ || state_ != kConnected || length > kClientBlockSize || length <= 0) return false;
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> hold(slot_lock_);
      if (send_slot_.empty()) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        send_slot_.assign(b, b + length);
        wake_.Raise();
        return true;
      }
    }
    // Sleeps with slot_lock_ released, so that Execute can empty the slot meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool TRadioClientThread::QueueSend(std::string_view text) {
  // Converted first, so the 512-byte limit applies to the code page 1251 bytes.
  const std::string bytes = cp::Utf8ToCp1251(text);
  return QueueSend(bytes.data(), static_cast<int>(bytes.size()));
}

bool TRadioClientThread::SendLogCommand(bool on) {
  log_on_ = on;
  return QueueSend(on ? "N" : "F");
}

void TRadioClientThread::ParseLine(std::string_view line) {
  if (auto packet = ParseServerPacketLine(line, RadioServerEntryName(entry_), full_access_)) {
    // Pushed before the hook runs, so an owner told of a packet finds it in the ring.
    if (ring_) ring_->Push(*packet);
    ++packets_;
    if (new_packet_) new_packet_();
    return;
  }
  if (auto notice = ParseServerNoticeLine(line)) {
    if (notice_) notice_(*notice);
  }
}

void TRadioClientThread::HandleBlock(std::string_view raw, TTCPClient& connection) {
  // The protocol's texts are in code page 1251.
  const std::string text = cp::Cp1251ToUtf8(raw);
  // A view into text, which has to outlive the lines passed to ParseLine.
  const std::string_view block = text;
  const auto send_text = [&](const std::string& utf8) {
    const std::string bytes = cp::Utf8ToCp1251(utf8);
    connection.Send(bytes.data(), static_cast<int>(bytes.size()));
  };
  if (ClientStartsWith(block, "Login:")) {
    send_text(RadioServerEntryLogin(entry_) + "\r\n");
  } else if (ClientStartsWith(block, "Password:")) {
    send_text(RadioServerEntryPassword(entry_) + "\r\n");
  } else if (ClientStartsWith(block, "OK Full")) {
    // Tested before plain "OK", which this greeting also begins with; otherwise full access would
    // not be noticed.
    full_access_ = true;
    send_text("\r\n");
  } else if (ClientStartsWith(block, "OK")) {
    send_text("\r\n");
  } else if (ClientStartsWith(block, "Wrong login")) {
    // Execute looks at this state after the call and ends the thread without another connect.
    state_ = kLoginRefused;
  } else {
    // Lines end at '\r'; a '\n' is skipped where a line would start. "A\r\nB\r" gives "A", then
    // start moves from 2 to 3, then "B".
    size_t start = 0;
    for (size_t i = 0; i < block.size(); ++i) {
      if (block[i] == '\r') {
        ParseLine(block.substr(start, i - start));
        start = i + 1;
      } else if (block[i] == '\n' && i == start) {
        start = i + 1;
      }
    }
  }
}

void TRadioClientThread::Execute() {
  const std::string host = RadioServerEntryHost(entry_);
  const uint16_t port = entry_.Port == 0 ? 3600 : entry_.Port;
  char block[kClientBlockSize + 1];
  for (;;) {
    // A new socket for every attempt; leaving the round destroys the old one.
    TTCPClient connection(false);
    state_ = kConnecting;
    // A connect that cannot even be started ends the thread; one that merely gets no answer is
    // tried again.
    if (!connection.BeginConnect(host.c_str(), port)) {
      state_ = kStartFailed;
      return;
    }
    bool up = false;
    // Up to 20 steps of 10 ms, about 200 ms per attempt. The wake signal is not waited on here, so
    // terminated_ is tested at each step.
    for (int step = 0; step < 20 && !up; ++step) {
      if (terminated_) {
        state_ = kStopped;
        return;
      }
      const auto began = std::chrono::steady_clock::now();
      up = connection.WaitConnected(10);
      // A refused connect answers at once: the step still lasts 10 ms.
      if (!up) std::this_thread::sleep_until(began + std::chrono::milliseconds(10));
    }
    if (!up) continue;
    state_ = kConnected;
    connected_ = true;
    for (;;) {
      if (terminated_) {
        connected_ = false;
        state_ = kStopped;
        return;
      }
      std::vector<uint8_t> out;
      {
        std::lock_guard<std::mutex> hold(slot_lock_);
        // The swap frees the slot under the lock; the send runs after it, so a slow socket does
        // not hold up QueueSend.
        out.swap(send_slot_);
      }
      if (!out.empty()) connection.Send(out.data(), static_cast<int>(out.size()));
      // Until the server's bytes, a block to send or the stop; the time-out
      // only bounds a wait whose wake-up was lost.
      uint32_t wait_error = 0;
      const int ready = sys::WaitSocketOrWake(connection.GetSocket(), wake_, 1000, &wait_error);
      if (ready < 0) break;  // the socket is gone
      if (ready == 0) continue;
      const uint32_t waiting = connection.GetBytesAvailable();
      // Readable with no bytes means the peer has closed.
      if (waiting == 0) break;
      // At most 511 bytes go on, which leaves room for the NUL in block; larger input is thrown
      // away unread by HandleBlock.
      if (waiting >= kClientBlockSize) {
        connection.DiscardInput();
        continue;
      }
      if (!connection.Receive(block, static_cast<int>(waiting))) break;
      block[waiting] = 0;
      HandleBlock(std::string_view(block, waiting), connection);
      if (state_ == kLoginRefused) {
        connected_ = false;
        return;
      }
    }
    // Cleared first, so QueueSend refuses blocks while the connection is wound up.
    connected_ = false;
    char probe = 0;
    // A last read tells how the connection ended. The state set here lasts until the next round
    // sets kConnecting.
    if (connection.Receive(&probe, 1)) {
      state_ = kBroken;
    } else {
      const uint32_t code = connection.GetLastWSAError();
      if (code != 0 && code != 10053 && code != 10054 && code != 10058) state_ = kBroken;
    }
    connection.Close();
  }
}

}  // namespace radio_server
