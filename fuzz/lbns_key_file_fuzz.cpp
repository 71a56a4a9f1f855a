// Arbitrary bytes as a ЛБН-С key list file and as a typed key: a file is
// either refused whole or read with at most one key per slot, and a file
// written from the keys read reads back key for key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/saved_file_check.h"
#include "multiline/lbns_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<multiline::LbnsKey> keys;
  foundation::SavedFileCheck check("keys.txt", text);
  if (multiline::ReadLbnsKeyFile(text, check, &keys)) {
    if (keys.size() > static_cast<size_t>(multiline::kLbnsKeySlots)) std::abort();
    std::vector<std::string> rows;
    for (size_t n = 0; n < keys.size(); ++n) rows.push_back(multiline::LbnsKeyRowText(static_cast<int>(n), keys[n]));
    const std::string written = multiline::LbnsKeyFileText(rows);
    std::vector<multiline::LbnsKey> again;
    foundation::SavedFileCheck check_again("keys.txt", written);
    if (!multiline::ReadLbnsKeyFile(written, check_again, &again) || again.size() != keys.size()) std::abort();
    for (size_t n = 0; n < keys.size(); ++n)
      if (!multiline::IsEmptyLbnsKey(keys[n]) && again[n] != keys[n]) std::abort();
  } else if (!keys.empty()) {
    std::abort();  // a refused file leaves the list as it was
  }
  multiline::LbnsKey typed{};
  if (multiline::ParseLbnsKeyText(text, &typed)) {
    multiline::LbnsKey back{};
    if (!multiline::ParseLbnsKeyText(multiline::LbnsKeyText(typed), &back) || back != typed) std::abort();
  }
  return 0;
}
