#pragma once
// The RUF47GW gateway's command port: ASCII lines over TCP (port 4000 by
// default). The gateway greets a new connection with a line of code "220";
// a command is one line ended by CR LF; a reply is one line ended by CR LF
// holding a 3-character decimal code, one separator and the reply text.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/string_list.h"
#include "foundation/tcp_client.h"

namespace gateway {

inline constexpr int kReplyOk = 200;
inline constexpr int kReplyGreeting = 220;
// Longest reply line taken; a longer one is refused as malformed.
inline constexpr size_t kMaxReplyLine = 4096;

struct Reply {
  int code = 0;       // the first three characters; 0 when not a number
  std::string text;   // from the fifth character up to the CR LF
};

// Parses the text received so far. False while it holds no CR LF; else
// fills the reply from the first line (anything after it is dropped).
bool ParseReply(std::string_view received, Reply& reply);

// Each run of decimal digits in the text becomes one entry: the digits as
// text, their number as the object. A run too long for a number is cut to
// nine digits' value.
void ParsePortList(std::string_view text, TStringList& ports);

// One command session with a gateway. Every wait (the connect and each
// part of a reply) is bounded by timeout_ms.
class Session {
 public:
  explicit Session(uint32_t timeout_ms);
  // Connects and reads the greeting; true when it is "220".
  bool Open(const std::string& host, uint16_t port);
  // Sends the command with CR LF (nothing for an empty one) and reads one
  // reply line. False when nothing complete came within the time-out, the
  // peer closed or the line is too long.
  bool Transact(const std::string& command, Reply& reply);
  // Sends "QUIT" (its reply is not awaited) and closes.
  void Close();

 private:
  uint32_t timeout_ms_;
  TTCPClient client_{false};
};

}  // namespace gateway
