/*
 * Decodes a point's description bytes afresh on each call and turns its values and limits into
 * display text. The divider does two jobs: it picks the number of decimals through
 * FbdDividerPattern, and it scales raw integers through DividerOf. Values read from the controller
 * are formatted undivided, while limits and stepped set points are raw integers and are divided
 * first.
 */
#include "engineering/fbd_points.h"

#include <cmath>
#include <limits>

#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"

namespace engineering {
namespace {

std::string NameAt(std::span<const uint8_t> bytes) {
  std::string raw;
  for (uint8_t b : bytes) {
    if (b == 0) break;
    raw.push_back(static_cast<char>(b));
  }
  return cp::Cp1251ToUtf8(raw);
}

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// A zero divider, as in an item added from too few bytes, counts as 1 so that the divisions below
// stay finite.
double DividerOf(uint32_t divider) { return divider == 0 ? 1.0 : static_cast<double>(divider); }

}  // namespace

uint32_t WP_FBD_ITEM::Divider() const { return U32(bytes, 0); }
std::string WP_FBD_ITEM::Name() const { return NameAt(std::span<const uint8_t>(bytes).subspan(4)); }
uint32_t SP_FBD_ITEM::Divider() const { return U32(bytes, 0); }
int32_t SP_FBD_ITEM::Low() const { return static_cast<int32_t>(U32(bytes, 4)); }
int32_t SP_FBD_ITEM::High() const { return static_cast<int32_t>(U32(bytes, 8)); }
std::string SP_FBD_ITEM::Name() const { return NameAt(std::span<const uint8_t>(bytes).subspan(12)); }

std::string FbdDividerPattern(uint32_t divider) {
  if (divider == 10) return "0.0";
  if (divider == 100) return "0.00";
  return "0";
}

std::string FbdPointValueText(const WP_FBD_ITEM& item) {
  return foundation::FormatFloatPattern(FbdDividerPattern(item.Divider()), item.value);
}

std::string FbdSetPointValueText(const SP_FBD_ITEM& item) {
  return foundation::FormatFloatPattern(FbdDividerPattern(item.Divider()), item.value);
}

// With divider 10, raw 215 is shown as 21.5; a divider of 1000 still divides but shows no
// decimals.
std::string FbdSetPointRawText(const SP_FBD_ITEM& item, int64_t raw) {
  return foundation::FormatFloatPattern(FbdDividerPattern(item.Divider()),
                                        static_cast<double>(raw) / DividerOf(item.Divider()));
}

std::string FbdSetPointLowText(const SP_FBD_ITEM& item) { return FbdSetPointRawText(item, item.Low()); }
std::string FbdSetPointHighText(const SP_FBD_ITEM& item) { return FbdSetPointRawText(item, item.High()); }

std::string FbdSetPointRangeText(const SP_FBD_ITEM& item, const std::string& edit_text) {
  const double divider = DividerOf(item.Divider());
  const int decimals = item.Divider() == 10 ? 1 : item.Divider() == 100 ? 2 : 0;
  return foundation::FieldRangeMessage(edit_text, item.Low() / divider, item.High() / divider, decimals);
}

std::optional<std::string> FbdSetPointStep(const SP_FBD_ITEM& item, const std::string& edit_text, int step) {
  const double divider = DividerOf(item.Divider());
  const auto typed = foundation::ReadFieldDecimal(edit_text, item.Low() / divider, item.High() / divider);
  if (!typed) return std::nullopt;
  double raw = std::nearbyint(*typed * divider) + step;  // half to even
  if (raw > item.High()) raw = item.High();
  if (raw < item.Low()) raw = item.Low();
  return FbdSetPointRawText(item, static_cast<int64_t>(raw));
}

}  // namespace engineering
