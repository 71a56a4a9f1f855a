// Arbitrary bytes as a site's "object.txt", as clipboard text pasted into
// the table, and as an auto-read job file: the source table reads or
// refuses the bytes and keeps at least one row after a paste; a table read
// is written and read back with the same rows; a job name decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "autoread/zadan.h"
#include "editors/source_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  editors::SourceTable table;
  std::string error;
  if (table.ParseFile(bytes, &error)) {
    editors::SourceTable again;
    if (!again.ParseFile(table.FileBytes(), &error) || again.count() != table.count()) std::abort();
  } else if (error.empty() || table.count() != 0) {
    std::abort();
  }

  editors::SourceTable pasted;
  pasted.PasteText(bytes);
  if (pasted.count() < 1) std::abort();
  if (pasted.count() > 1) pasted.PasteBlock(0, 0, pasted.count() - 1, 3, 1, 12);

  SZadan job;
  std::memcpy(&job, data, std::min(size, sizeof job));
  job.name[kZadanNameSize - 1] = 0;
  (void)autoread::ZadanName(job);
  (void)CountZadanSites(job, 38);
  return 0;
}
