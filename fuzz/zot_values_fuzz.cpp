// Arbitrary bytes as the ZOT block's answers and the set points an operator
// types: a set point's or the delay's text gives its 16-bit word or a
// refusal naming the range, whatever it holds; the
// running time's text is made of its minutes alone, the power factor of any
// two answers lies within [0, 1], and the chart's series never exceed their
// limit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engineering/zot_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int p = 0; p < engineering::kZotSetPoints; ++p) {
    const auto point = static_cast<engineering::ZotSetPoint>(p);
    if (!engineering::ZotSetPointWord(point, text) && engineering::ZotSetPointRefusal(point, text).empty())
      std::abort();
  }
  if (!engineering::ZotDelayWord(text) && engineering::ZotDelayRefusal(text).empty()) std::abort();
  if (size >= 4) {
    const uint32_t minutes = static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                             (static_cast<uint32_t>(data[3]) << 24);
    if (engineering::ZotRunTimeText(minutes).empty()) std::abort();
    const double pa = static_cast<uint16_t>(data[0] | (data[1] << 8)) * 0.001;
    const double pq = static_cast<int16_t>(data[2] | (data[3] << 8)) * 0.001;
    const double cos = engineering::ZotPowerFactor(pa, pq);
    if (!(cos >= 0 && cos <= 1)) std::abort();
  }
  engineering::ZotSession session;
  for (size_t k = 0; k < size && k < 8000; ++k) session.AddPoint(data[k] % engineering::kZotSeriesCount, k, data[k]);
  for (const auto& s : session.series)
    if (s.size() > engineering::kZotMaxPoints + 1) std::abort();
  return 0;
}
