/*
 * Runs a line-based command session over TCP and parses its replies. Open connects and accepts
 * only a greeting of code 220; Transact then sends one command and collects bytes until ParseReply
 * finds a whole line. Open must succeed before commands are sent, and Close ends the session.
 */
#include "controllers/gateway_commands.h"

#include <algorithm>


namespace gateway {

bool ParseReply(std::string_view received, Reply& reply) {
  const size_t end = received.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view line = received.substr(0, end);
  reply.code = 0;
  // "200 OK" gives code 200 and text "OK"; a line without three leading digits keeps code 0.
  if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
    reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  reply.text = line.size() > 4 ? std::string(line.substr(4)) : std::string();
  return true;
}

void ParsePortList(std::string_view text, TStringList& ports) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    const size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::string digits(text.substr(first, i - first));
    intptr_t number = 0;
    // Nine digits stay below 2^31, so the number cannot overflow even a 32-bit intptr_t; the text
    // keeps the full run.
    for (size_t k = 0; k < digits.size() && k < 9; ++k) number = number * 10 + (digits[k] - '0');
    ports.Add(digits, number);
  }
}

Session::Session(uint32_t timeout_ms) : timeout_ms_(timeout_ms) {}

bool Session::Open(const std::string& host, uint16_t port) {
  if (!client_.BeginConnect(host.c_str(), port) || !client_.WaitConnected(timeout_ms_)) {
    client_.Close();
    return false;
  }
  Reply greeting;
  // The empty command sends nothing and only reads, because the gateway speaks first.
  if (!Transact("", greeting) || greeting.code != kReplyGreeting) {
    client_.Close();
    return false;
  }
  return true;
}

bool Session::Transact(const std::string& command, Reply& reply) {
  if (!client_.IsConnected()) return false;
  if (!command.empty()) {
    const std::string line = command + "\r\n";
    if (!client_.Send(line.data(), static_cast<int>(line.size()))) return false;
  }
  std::string received;
  char chunk[99];  // the gateway's replies are short; read in small pieces
  // Parsed from the start after every chunk, since CR and LF may arrive in different chunks.
  while (!ParseReply(received, reply)) {
    // Stops a peer that never ends its line from growing the buffer without limit.
    if (received.size() > kMaxReplyLine) return false;
    if (!client_.Wait(true, false, false, timeout_ms_)) return false;
    const uint32_t waiting = client_.GetBytesAvailable();
    if (waiting == 0) return false;  // readable with nothing waiting: the peer closed
    const int n = static_cast<int>(std::min<uint32_t>(waiting, sizeof chunk));
    if (!client_.Receive(chunk, n)) return false;
    received.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

void Session::Close() {
  if (client_.IsConnected()) {
    const std::string quit = "QUIT\r\n";
    client_.Send(quit.data(), static_cast<int>(quit.size()));
  }
  client_.Close();
}

}  // namespace gateway
