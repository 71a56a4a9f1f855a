// Arbitrary bytes as the house recorder's symbol file (the subtypes of the
// channel dialog, code page 866 or 1251) and as its remembered connections
// "DrAdr.txt" (code page 1251). Every line read is whole UTF-8; an entry
// name stops at its first blank and holds at most 79 characters; a
// remembered line's fields hold at most 79 characters together with their
// commas, each whole UTF-8; a line made of fields reads back as the same
// line.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recorder/channel_symbols.h"
#include "recorder/recorder_connections.h"

namespace {

class TempFile {
 public:
  explicit TempFile(std::string_view bytes) {
    char name[] = "/tmp/recorder_files_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    path_ = name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The number of characters of whole UTF-8 text; -1 when it is not.
long Utf8Characters(const std::string& text) {
  long characters = 0;
  for (size_t i = 0; i < text.size(); ++characters) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return -1;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return -1;
    i += length;
  }
  return characters;
}

void SymbolFile(const std::string& path) {
  for (const std::string& line : recorder::SymbolFileLines(path)) {
    if (Utf8Characters(line) < 0) std::abort();
    const std::string name = recorder::EntryName(line);
    const long characters = Utf8Characters(name);
    if (characters < 0 || characters > 79 || name.find(' ') != std::string::npos) std::abort();
    if (line.compare(0, name.size(), name) != 0) std::abort();
  }
}

void ConnectionFile(const std::string& path) {
  for (const std::string& line : recorder::ReadConnectionFile(path)) {
    if (line.empty() || Utf8Characters(line) < 0) std::abort();
    const std::optional<recorder::RecorderConnection> connection = recorder::ParseConnectionLine(line);
    if (!connection) continue;
    long characters = 0;
    for (const std::string* field : {&connection->host, &connection->user, &connection->password,
                                     &connection->timeout}) {
      const long n = Utf8Characters(*field);
      if (n < 0) std::abort();
      characters += n;
    }
    if (characters > 79) std::abort();
    // The line the form remembers of these fields is a fixed point.
    const std::string remembered = recorder::ConnectionLine(*connection);
    if (Utf8Characters(remembered) > 79) continue;
    const std::optional<recorder::RecorderConnection> again = recorder::ParseConnectionLine(remembered);
    if (!again || recorder::ConnectionLine(*again) != remembered) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TempFile file(std::string_view(reinterpret_cast<const char*>(data), size));
  SymbolFile(file.path());
  ConnectionFile(file.path());
  std::vector<std::string> lines = {"a,b,c,1", "host,user,password,30"};
  const std::string first(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
  const size_t count = lines.size();
  const bool changed = recorder::RememberConnection(lines, first);
  if (lines.front() != first || lines.size() < count || lines.size() > count + 1 ||
      changed == (first == "a,b,c,1"))
    std::abort();
  return 0;
}
