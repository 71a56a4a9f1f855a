// Arbitrary bytes opened as a recorded controller file: the row count and
// every read over it must stay within their buffers and never crash.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/recorded_file_connection.h"

namespace {

char g_path[] = "/tmp/ormix-recorded-fuzz-XXXXXX";

void RemoveFuzzFile() { ::unlink(g_path); }

// One scratch file for the whole run, removed when the run ends.
std::string FuzzFilePath() {
  static const bool made = [] {
    const int fd = ::mkstemp(g_path);
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit(RemoveFuzzFile);
    return true;
  }();
  (void)made;
  return g_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFilePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::fclose(f);
    return 0;
  }
  std::fclose(f);

  TFILEConnection connection(path);
  if (!connection.Connect()) return 0;
  int32_t count = 0;
  connection.ReadDeviceCount(&count);
  if (count < 0 || static_cast<size_t>(count) != size / TFILEConnection::kRecordSize) std::abort();

  // The first input byte picks where the reads start and how many they ask.
  const int32_t first = size > 0 ? data[0] % 8 : 0;
  const int32_t want = size > 1 ? data[1] % 300 : 1;
  static SZvdRow rows[300];
  static uint8_t states[300 * 3];
  static SLinkStatRecord entries[300];
  int32_t n = -1;
  const bool table = connection.ReadTable(rows, first, want, &n, false);
  if (n < 0 || n > want || (table && n > count - first) || (!table && n != 0)) std::abort();
  for (int32_t i = 0; i < n; ++i)
    if (rows[i].number != static_cast<uint8_t>(first + i)) std::abort();
  connection.ReadDeviceStates(states, first, want, &n, false);
  if (n < 0 || n > want) std::abort();
  connection.ReadLinkStatistics(entries, want, &n, false);
  if (n < 0 || n > want || n > count) std::abort();
  // Reads past the end and operations a file cannot answer.
  connection.ReadTable(rows, count, 1, &n, false);
  if (n != 0) std::abort();
  uint8_t block[8];
  if (connection.ReadBlock(5, block, 6, 1) || connection.GetLastError() != 55) std::abort();
  return 0;
}
