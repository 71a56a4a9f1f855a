#pragma once
// The archive upload exchange with the fume vault server: connect, take the
// server's greeting (one JSON object with "server" "gas" and a "salt"),
// send the authorised data line, wait for the server's answer and close
// with {"st":2}. Every step reports its line; a stop request is honoured in
// every wait.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gasverify {

// The greeting's fields; nothing unless it is one JSON object whose
// "server" is "gas" and whose "salt" is a non-empty text.
struct UploadGreeting {
  std::string server;
  std::string salt;
};
std::optional<UploadGreeting> ParseUploadGreeting(std::string_view text);

// Lower-case hexadecimal MD5 of the salt followed by the key.
std::string UploadAuthDigest(const std::string& salt, const std::string& key);

// The request line: {"id":..,"mf":22,"auth":..,"data":[<data>]} and a line feed.
std::string BuildUploadRequest(const std::string& client_id, const std::string& digest, const std::string& data);

// A greeting this long or longer is refused.
inline constexpr size_t kUploadGreetingLimit = 2048;

struct UploadSettings {
  std::string address;
  uint16_t port = 1338;
  std::string interface_text;  // the program's network interface, as shown
  std::string client_id;
  std::string key;             // never shown: only its digest with the salt
  uint32_t timeout_ms = 10000;
};

// Runs the whole exchange; `line` gets each progress or error line in
// order. True when the data went through.
bool RunArchiveUpload(const std::string& data, const UploadSettings& settings, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& line);

}  // namespace gasverify
