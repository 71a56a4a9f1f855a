// The monitoring server's record stream and the channel-tree files come from
// outside: any bytes must split into whole records of their declared sizes
// or be dropped, and any file must load or be refused, without reading past
// the input; names built from what was loaded stay within their fields.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/channel_tree.h"
#include "channels/gk_thread.h"
#include "platform/safe_file.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/channel_tree_fuzz_XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

template <class Record, class Table>
void PutRecord(Table* table, const uint8_t* bytes) {
  Record r;
  std::memcpy(&r, bytes, sizeof r);
  table->Put(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CreateChannelTreeLists();
  ClearChannelTreeLists();
  // The stream, in two segments as TCP may cut it.
  TCircleBuffer queue(4100, 0);
  const size_t split = size > 0 ? data[0] % (size + 1) : 0;
  auto handle = [](const uint8_t* record, int record_size) {
    if (record_size != GetLanRecordSize(record)) std::abort();
    switch (record[0]) {
      case 7: PutRecord<SConfigA1>(A1List, record); break;
      case 8: PutRecord<SConfigA2>(A2List, record); break;
      case 9: PutRecord<SConfigA3>(A3List, record); break;
      case 34: PutRecord<SConfigA4>(A4List, record); break;
      default: break;
    }
    return true;
  };
  queue.Add(data, static_cast<int>(split));
  TakeLanRecords(queue, handle);
  queue.Add(data + split, static_cast<int>(size - split));
  TakeLanRecords(queue, handle);

  // The same bytes as each of the four files.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"A1.DAT", "A2.DAT", "A3.DAT", "A4_2.DAT"})
    if (!sys::WriteFileAtomically(Folder() + name, bytes)) return 0;
  LoadChannelTreeLists(Folder(), false);
  SortChannelTreeLists();
  SData address;
  if (size >= 8) std::memcpy(&address, data, 8);
  const std::string name = BuildChannelName(address, 15, true);
  if (name.size() > 4 * (2 * 81 + 12)) std::abort();
  (void)GetChannelDisplayName(address);
  return 0;
}
