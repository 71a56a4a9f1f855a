#pragma once
// The archive upload exchange with the fume vault server: connect, take the
// server's greeting ("server" "gas" and a "salt"), send the authorised data
// line, wait for the server's answer (it must take the data) and close with
// {"st":2}. A server
// message is what has arrived when the socket first becomes readable. Every
// step reports its line (a stage or an error line, each only when it
// changes); every run ends with an empty line. A stop request is honoured
// in every wait.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasverify {

// The string value of member `name` in a server message: the first place
// the bare name occurs, then (blanks, CR, LF and tabs allowed before each)
// its closing quote, a colon and the value's opening quote, and the value
// up to the next quote. Empty when any of it is missing or the value has
// 128 characters or more; escapes are not interpreted.
std::string ReadJsonString(std::string_view message, std::string_view name);

// The greeting's fields; nothing unless its "server" is exactly "gas" and
// its "salt" is not empty (both as ReadJsonString reads them).
struct UploadGreeting {
  std::string server;
  std::string salt;
};
std::optional<UploadGreeting> ParseUploadGreeting(std::string_view text);

// The number of member "st" in the server's answer to the data ({"st":1}:
// taken); nothing when the answer has none.
std::optional<int> UploadAnswerStatus(std::string_view message);

// Lower-case hexadecimal MD5 of the salt followed by the key.
std::string UploadAuthDigest(const std::string& salt, const std::string& key);

// The request line: {"id":..,"mf":22,"auth":..,"data":[<data>]} and a line feed.
std::string BuildUploadRequest(const std::string& client_id, const std::string& digest, const std::string& data);

// A server message this long or longer (arrived at once) is refused.
inline constexpr size_t kUploadGreetingLimit = 2048;
// A string value read from a server message holds at most 127 characters.
inline constexpr size_t kUploadValueLimit = 128;

struct UploadSettings {
  std::string address;
  uint16_t port = 1338;
  std::string interface_text;  // the program's network interface, as shown
  std::string client_id = "1";
  std::string key;             // never shown: only its digest with the salt
  uint32_t timeout_ms = 10000;
};

// Runs the whole exchange; `line` gets each progress or error line in
// order. True when the server took the data (its answer {"st":1}); without
// a client key nothing is sent.
bool RunArchiveUpload(const std::string& data, const UploadSettings& settings, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& line);

// The archive server's remembered port ("FumeVault", "Port" of
// "params.ini"): a whole number 1..65535; 1338 when none is stored or the
// stored one is damaged ("abc", empty, "7x", 0, beyond 65535), never its
// leading digits. The damage is refused in `check` (when given) naming its
// line.
inline constexpr const char* kArchiveServerSection = "FumeVault";
inline constexpr uint16_t kArchiveServerPort = 1338;
uint16_t ArchiveServerStoredPort(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace gasverify
