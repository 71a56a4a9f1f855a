#pragma once
// The point lists of a ZIB-5XX controller's function-block (FBD) program:
// control points (watched values) and set points (values the engineer may
// change within limits), each kept as the description bytes the controller
// sent plus the last value read, in the controller's point order, and the
// value texts shown for them.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

namespace engineering {

inline constexpr size_t kWpFbdBytes = 86;
inline constexpr size_t kSpFbdBytes = 94;

// A control point: divider (u32 LE, bytes 0..3), name (bytes 4..85, code
// page 1251, up to the first zero byte).
struct WP_FBD_ITEM {
  std::array<uint8_t, kWpFbdBytes> bytes{};
  float value = 0;
  uint32_t Divider() const;
  std::string Name() const;  // UTF-8
};

// A set point: divider (u32 LE), low and high limits (s32 LE, in units of
// 1/divider), name (bytes 12..93).
struct SP_FBD_ITEM {
  std::array<uint8_t, kSpFbdBytes> bytes{};
  float value = 0;
  uint32_t Divider() const;
  int32_t Low() const;
  int32_t High() const;
  std::string Name() const;
};

template <class Item, size_t N>
class FbdList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  Item* Get(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
  }
  void Delete(int index) {
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }
  // A new item of the first N bytes (missing bytes are zero), value 0.
  Item* Add(std::span<const uint8_t> bytes) {
    auto item = std::make_unique<Item>();
    for (size_t k = 0; k < N && k < bytes.size(); ++k) item->bytes[k] = bytes[k];
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  int IndexOf(const Item* item) const {
    for (size_t k = 0; k < items_.size(); ++k)
      if (items_[k].get() == item) return static_cast<int>(k);
    return -1;
  }

 private:
  std::vector<std::unique_ptr<Item>> items_;
};

using WP_FBD_LIST = FbdList<WP_FBD_ITEM, kWpFbdBytes>;
using SP_FBD_LIST = FbdList<SP_FBD_ITEM, kSpFbdBytes>;

// "0.0" for 10, "0.00" for 100, "0" otherwise.
std::string FbdDividerPattern(uint32_t divider);
std::string FbdPointValueText(const WP_FBD_ITEM& item);
std::string FbdSetPointValueText(const SP_FBD_ITEM& item);
std::string FbdSetPointLowText(const SP_FBD_ITEM& item);
std::string FbdSetPointHighText(const SP_FBD_ITEM& item);
std::string FbdSetPointRawText(const SP_FBD_ITEM& item, int64_t raw);

// The set point dialog's arrow: the edit's number times the divider,
// rounded half to even, plus `step` (+1 or -1), held within the limits
// (high first, then low); the new edit text. The edit's number is read as
// typed (',' or '.'); a text that is not one number within the limits gives
// nothing (the dialog shows FbdSetPointRangeText and keeps the text).
std::optional<std::string> FbdSetPointStep(const SP_FBD_ITEM& item, const std::string& edit_text, int step);
std::string FbdSetPointRangeText(const SP_FBD_ITEM& item, const std::string& edit_text);

}  // namespace engineering
