/*
 * Turns the field table into byte runs and lets the shared edit helper put the operator's changes
 * over a copy of the fresh block.
 */
#include "radio/bench/retrans_setup_merge.h"

#include "foundation/edited_fields.h"

namespace radio {

std::vector<uint8_t> MergeEditedFields(std::span<const uint8_t> now, std::span<const uint8_t> shown,
                                       std::span<const uint8_t> edited, std::span<const WrittenField> fields) {
  if (shown.size() != now.size() || edited.size() != now.size()) return {};
  std::vector<foundation::EditedField> runs;
  runs.reserve(fields.size());
  for (const WrittenField& f : fields) {
    // A reversed range is skipped, as its length would be zero or a negative number turned huge;
    // 2..5 gives 4 bytes.
    if (f.first > f.last) continue;
    runs.push_back({f.first, static_cast<size_t>(f.last - f.first + 1), f.mask});
  }
  std::vector<uint8_t> out(now.begin(), now.end());
  foundation::PutEditedFields(out, shown, edited, runs);
  return out;
}

}  // namespace radio
