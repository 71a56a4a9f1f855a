// Arbitrary bytes as a ЛБН-С key list file and as a typed key: at most one
// key per slot, every key found reads back as the same text, and a file
// written from rows reads back key for key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "multiline/lbns_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<multiline::LbnsKey> keys = multiline::ParseLbnsKeyFile(text);
  if (keys.size() > static_cast<size_t>(multiline::kLbnsKeySlots)) std::abort();
  std::vector<std::string> rows;
  for (size_t n = 0; n < keys.size(); ++n) rows.push_back(multiline::LbnsKeyRowText(static_cast<int>(n), keys[n]));
  const std::vector<multiline::LbnsKey> again = multiline::ParseLbnsKeyFile(multiline::LbnsKeyFileText(rows));
  if (again.size() != keys.size()) std::abort();
  for (size_t n = 0; n < keys.size(); ++n)
    if (!multiline::IsEmptyLbnsKey(keys[n]) && again[n] != keys[n]) std::abort();
  multiline::LbnsKey typed{};
  if (multiline::ParseLbnsKeyText(text, &typed)) {
    multiline::LbnsKey back{};
    if (!multiline::ParseLbnsKeyText(multiline::LbnsKeyText(typed), &back) || back != typed) std::abort();
  }
  return 0;
}
