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

#include "fuzz_files.h"
#include "recorder/channel_symbols.h"
#include "recorder/recorder_connections.h"

namespace {

void SymbolFile(const std::string& path) {
  for (const std::string& line : recorder::SymbolFileLines(path)) {
    if (fuzzfiles::Utf8Characters(line) < 0) std::abort();
    const std::string name = recorder::EntryName(line);
    const long characters = fuzzfiles::Utf8Characters(name);
    if (characters < 0 || characters > 79 || name.find(' ') != std::string::npos) std::abort();
    if (line.compare(0, name.size(), name) != 0) std::abort();
  }
}

void ConnectionFile(const std::string& path) {
  for (const std::string& line : recorder::ReadConnectionFile(path)) {
    if (line.empty() || fuzzfiles::Utf8Characters(line) < 0) std::abort();
    const std::optional<recorder::RecorderConnection> connection = recorder::ParseConnectionLine(line);
    if (!connection) continue;
    long characters = 0;
    for (const std::string* field : {&connection->host, &connection->user, &connection->password,
                                     &connection->timeout}) {
      const long n = fuzzfiles::Utf8Characters(*field);
      if (n < 0) std::abort();
      characters += n;
    }
    if (characters > 79) std::abort();
    // The line the form remembers of these fields is a fixed point.
    const std::string remembered = recorder::ConnectionLine(*connection);
    if (fuzzfiles::Utf8Characters(remembered) > 79) continue;
    const std::optional<recorder::RecorderConnection> again = recorder::ParseConnectionLine(remembered);
    if (!again || recorder::ConnectionLine(*again) != remembered) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfiles::TempFile file(std::string_view(reinterpret_cast<const char*>(data), size));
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
