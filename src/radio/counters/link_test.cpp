#include "radio/counters/link_test.h"

#include "radio/levels.h"

namespace radio_counters {

namespace {

double LinkTestMean(const std::array<uint8_t, 256>& levels, int32_t count) {
  if (count <= 0) return 0;
  double sum = 0;
  for (int32_t i = 0; i < count && i < 256; ++i) sum += levels[static_cast<size_t>(i)];
  return sum / count;
}

double LinkTestBattery(const BLOCKTEST& test) {
  return test.Battery < 2 || test.Battery > 6 ? 3.6 : static_cast<double>(test.Battery);
}

}  // namespace

bool StoreKeyFobLevel(BLOCKTEST& test, uint8_t rx, int max, bool use_max, double now) {
  if (use_max && test.Count >= max) return false;
  if (test.Count >= 256) return false;
  test.RxLevels[static_cast<size_t>(test.Count)] = rx;
  test.TxLevels[static_cast<size_t>(test.Count)] = 0;
  ++test.Count;
  test.LastAnswer = now;
  return true;
}

std::string LinkTestMeanRxText(const BLOCKTEST& test, bool db) {
  const double mean = LinkTestMean(test.RxLevels, test.Count);
  if (mean == 0) return {};
  if (!db) return std::to_string(static_cast<int>(mean));
  return radio::RssiValueToText(mean, true, false);
}

std::string LinkTestRxListText(const BLOCKTEST& test, bool db) {
  std::string text;
  for (int32_t i = 0; i < test.Count && i < 256; ++i) {
    const uint8_t v = test.RxLevels[static_cast<size_t>(i)];
    text += (db ? radio::RssiValueToText(v, true, true) : std::to_string(v)) + ";";
  }
  return text;
}

std::string LinkTestMeanTxText(const BLOCKTEST& test, bool db) {
  const double mean = LinkTestMean(test.TxLevels, test.Count);
  if (mean == 0) return {};
  if (!db) return std::to_string(static_cast<int>(mean));
  return radio::ReportedRssiToText(LinkTestBattery(test), mean, true, false);
}

std::string LinkTestTxListText(const BLOCKTEST& test, bool db) {
  std::string text;
  for (int32_t i = 0; i < test.Count && i < 256; ++i) {
    const uint8_t v = test.TxLevels[static_cast<size_t>(i)];
    text += (db ? radio::ReportedRssiToText(LinkTestBattery(test), v, true, true) : std::to_string(v)) + ";";
  }
  return text;
}

}  // namespace radio_counters
