/*
 * Turns the choices of the guard and sort dialogs into row data: an orientation becomes a bit
 * mask, and three list choices become a short text key. SortRows takes such a key and orders a
 * block of rows in place, decoding them through Fields to compare them. Rows move as whole byte
 * blocks, so nothing is encoded back. The functions keep no state between calls.
 */
#include "panels/uvl_dialog_values.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/byte_reader.h"
#include "site/panel_tables.h"

namespace panels {

// Each direction sets one bit in the upper half of the byte and one in the lower: kUp gives 0x28,
// kLeft 0x41.
uint8_t OrientationPreset(UvlOrientation button) {
  switch (button) {
    case UvlOrientation::kUp: return (1 << 5) | (1 << 3);
    case UvlOrientation::kRight: return (1 << 4) | (1 << 2);
    case UvlOrientation::kDown: return (1 << 7) | (1 << 1);
    case UvlOrientation::kLeft: return (1 << 6) | (1 << 0);
    case UvlOrientation::kCentre: return 0;
  }
  return 0;
}

// The first choice outside 1 to 3 ends the key, so a choice after a gap is dropped: descending
// with 2, 0, 1 gives "-p". Without a first choice the key is the sign alone, which SortRows
// refuses.
std::string SortKey(bool descending, int first, int second, int third) {
  std::string key = descending ? "-" : "+";
  for (int choice : {first, second, third}) {
    if (choice < 1 || choice > 3) break;
    key += "fpd"[choice - 1];
  }
  return key;
}

namespace {

// Fragment, picket and address of a row.
std::array<int, 3> Fields(UvlPage page, std::span<const uint8_t> row) {
  if (page == UvlPage::kFire) {
    SUvlFireRecord r{};
    wire::ByteReader(row).Read(std::span<uint8_t>(r.bytes, std::min(row.size(), sizeof r.bytes)));
    const SUvlFireValues v = site::DecodeUvlFire(r);
    return {v.fragment, v.picket, v.address};
  }
  SUvlGuardRecord r{};
  wire::ByteReader(row).Read(std::span<uint8_t>(r.bytes, std::min(row.size(), sizeof r.bytes)));
  const SUvlGuardValues v = site::DecodeUvlGuard(r);
  return {v.fragment, v.picket, v.address};
}

}  // namespace

bool SortRows(UvlPage page, std::span<uint8_t> store, int first, int last, const std::string& key) {
  if ((page != UvlPage::kFire && page != UvlPage::kGuard) || key.size() < 2 || first < 0 || last < first ||
      last >= RowCount(page))
    return false;
  const bool descending = key[0] == '-';
  const size_t size = static_cast<size_t>(RowSize(page));
  // The rows first..last must all lie in the store.
  if (static_cast<size_t>(last + 1) * size > store.size()) return false;
  std::vector<std::vector<uint8_t>> rows;
  for (int i = first; i <= last; ++i) {
    const std::span<const uint8_t> row = store.subspan(static_cast<size_t>(i) * size, size);
    rows.emplace_back(row.begin(), row.end());
  }
  // Descending turns the comparison round instead of negating its result, so equal rows compare
  // false both ways. std::stable_sort needs that strict order, and it then leaves equal rows in
  // their old sequence.
  std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const auto fa = Fields(page, a), fb = Fields(page, b);
    for (size_t k = 1; k < key.size(); ++k) {
      const size_t field = key[k] == 'f' ? 0 : key[k] == 'p' ? 1 : 2;
      if (fa[field] != fb[field]) return descending ? fa[field] > fb[field] : fa[field] < fb[field];
    }
    return false;
  });
  for (int i = first; i <= last; ++i) {
    const std::vector<uint8_t>& row = rows[static_cast<size_t>(i - first)];
    std::copy(row.begin(), row.end(), store.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * size));
  }
  return true;
}

}  // namespace panels
