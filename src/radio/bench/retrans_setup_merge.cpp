#include "radio/bench/retrans_setup_merge.h"

namespace radio {

std::vector<uint8_t> MergeEditedFields(std::span<const uint8_t> now, std::span<const uint8_t> shown,
                                       std::span<const uint8_t> edited, std::span<const WrittenField> fields) {
  if (shown.size() != now.size() || edited.size() != now.size()) return {};
  std::vector<uint8_t> out(now.begin(), now.end());
  for (const WrittenField& f : fields) {
    if (f.first > f.last || f.last >= out.size()) continue;
    bool changed = false;
    for (size_t i = f.first; i <= f.last; ++i) changed |= ((shown[i] ^ edited[i]) & f.mask) != 0;
    if (!changed) continue;
    for (size_t i = f.first; i <= f.last; ++i)
      out[i] = static_cast<uint8_t>((out[i] & ~f.mask) | (edited[i] & f.mask));
  }
  return out;
}

}  // namespace radio
