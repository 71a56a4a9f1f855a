// Arbitrary datagrams as the multi-stream terminal shows them, and any text
// typed as a stream's port: the first bytes pick the stream and the time,
// the rest is the datagram. The heading has the stream and the time; the
// digits line holds three characters a byte and the characters line, whole
// UTF-8, one character and two blanks a byte, so every character stands
// under its digits; a port is a number 1..65535.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_files.h"
#include "network/multi_term.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int stream = 1 + data[0] % network::kMultiTermStreams;
  const uint64_t ms = static_cast<uint64_t>(data[1]) << 24 | data[2] << 16 | data[3] << 8 | data[4];
  const std::span<const uint8_t> datagram(data + 5, size - 5);
  const std::array<std::string, 3> lines = network::MultiTermDataLines(stream, ms, datagram);
  if (lines[0].rfind(std::to_string(stream) + ": ", 0) != 0 || lines[0].back() != '>') std::abort();
  const long n = static_cast<long>(datagram.size());
  if (static_cast<long>(lines[1].size()) != 2 + 3 * n) std::abort();
  if (fuzzfiles::Utf8Characters(lines[2]) != 2 + 3 * n) std::abort();
  const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
  if (fuzzfiles::Utf8Characters(text) >= 0 &&
      fuzzfiles::Utf8Characters(network::MultiTermMessageLine(stream, ms, text)) < fuzzfiles::Utf8Characters(text))
    std::abort();
  if (network::MultiTermPortOf(text) == 0) std::abort();
  return 0;
}
