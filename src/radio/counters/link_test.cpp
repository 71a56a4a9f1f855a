/*
 * Collects the signal levels of a link test and turns them into grid texts and results-file lines.
 * The two store functions append a reception and a transmission level at the same index and then
 * raise Count, so Count is the valid length of both arrays; the readers stop at it or at 256.
 * Plain means average the raw levels, while the energy means convert each level to dB and then to
 * power before averaging. Levels reported by the block are first scaled by its battery voltage.
 */
#include "radio/counters/link_test.h"

#include "radio/levels.h"

#include <algorithm>
#include <cmath>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {

double LinkTestMean(const std::array<uint8_t, 256>& levels, int32_t count) {
  // Without answers the mean is 0, which the mean texts show as an empty string; this also avoids
  // dividing by zero.
  if (count <= 0) return 0;
  double sum = 0;
  for (int32_t i = 0; i < count && i < 256; ++i) sum += levels[static_cast<size_t>(i)];
  return sum / count;
}

}  // namespace

double LinkTestBattery(const BLOCKTEST& test) {
  return test.Battery < 2 || test.Battery > 6 ? 3.6 : static_cast<double>(test.Battery);
}

bool StoreLevels(BLOCKTEST& test, uint8_t tx, uint8_t rx, int max, bool use_max, double now) {
  // The caller's limit applies only with use_max on; the array limit below applies in either case.
  if (use_max && test.Count >= max) return false;
  // The record holds 256 levels a direction; later answers are dropped.
  if (test.Count >= 256) return false;
  test.RxLevels[static_cast<size_t>(test.Count)] = rx;
  test.TxLevels[static_cast<size_t>(test.Count)] = tx;
  ++test.Count;
  // The time of the last answer moves only when a level was stored; a dropped answer leaves it as
  // it was.
  test.LastAnswer = now;
  return true;
}

namespace {
std::string MeanLogText(double power_sum, int32_t count) {
  if (count <= 0) return {};
  // The mean is taken over powers and only then turned back into dB, so strong answers dominate:
  // -52 and -97 dB give about -55, not -74.5.
  return foundation::FormatFixedPoint(10.0 * std::log10(power_sum / count), 3);
}
}  // namespace

std::string LinkTestRxMeanLogText(const BLOCKTEST& test) {
  double sum = 0;
  const int32_t n = std::min<int32_t>(test.Count, 256);
  for (int32_t i = 0; i < n; ++i) {
    // A straight line from raw level to dB: level 34 gives -97 dB and level 113 gives -52 dB.
    const double db = (test.RxLevels[static_cast<size_t>(i)] - 34.0) * 45.0 / 79.0 - 97.0;
    sum += std::pow(10.0, 0.1 * db);
  }
  return MeanLogText(sum, n);
}

std::string LinkTestTxMeanLogText(const BLOCKTEST& test) {
  double sum = 0;
  const int32_t n = std::min<int32_t>(test.Count, 256);
  const double u = LinkTestBattery(test);
  for (int32_t i = 0; i < n; ++i) {
    // The reported level is scaled by 0.4 times the battery voltage before the same line is
    // applied. At 2.5 V the factor is 1 and changes nothing; at 3.6 V it is 1.44, so level 100
    // becomes 144, about -34.3 dB.
    const double x = test.TxLevels[static_cast<size_t>(i)] * 2.0 * u * 0.2;
    const double db = (x - 34.0) * 45.0 / 79.0 - 97.0;
    sum += std::pow(10.0, 0.1 * db);
  }
  return MeanLogText(sum, n);
}

std::string LinkTestResultLine(int run, const std::string& time_hhnn, const BLOCKTEST& test,
                               const std::string& comment, bool db, bool fnvpk) {
  // The two list texts end each of their items with ";" themselves, so no separator is added after
  // them; another one would shift the columns.
  std::string line = std::to_string(run) + ";" + time_hhnn + ";№ " + radio::BlockIdToText(test.Id) + ";" +
                     comment + ";" + LinkTestMeanRxText(test, db, fnvpk) + ";" + LinkTestMeanTxText(test, db) + ";" +
                     radio::FixedText(test.Battery, 2) + ";" + std::to_string(test.Count) + ";" +
                     LinkTestRxListText(test, db, fnvpk) + LinkTestTxListText(test, db) + LinkTestRxMeanLogText(test) +
                     ";" + LinkTestTxMeanLogText(test) + ";\r\n";
  return line;
}

bool AppendLinkTestResults(const std::string& path, const std::string& lines) {
  return sys::AppendToLog(path, cp::Utf8ToCp1251(lines));
}

bool StoreKeyFobLevel(BLOCKTEST& test, uint8_t rx, int max, bool use_max, double now) {
  if (use_max && test.Count >= max) return false;
  if (test.Count >= 256) return false;
  test.RxLevels[static_cast<size_t>(test.Count)] = rx;
  // The 0 overwrites the slot so that both arrays stay in step; a transmission mean of 0 then
  // gives an empty text.
  test.TxLevels[static_cast<size_t>(test.Count)] = 0;
  ++test.Count;
  test.LastAnswer = now;
  return true;
}

std::string LinkTestMeanRxText(const BLOCKTEST& test, bool db, bool fnvpk) {
  const double mean = LinkTestMean(test.RxLevels, test.Count);
  if (mean == 0) return {};
  // The cast cuts the fraction off without rounding: a mean of 57.9 shows as 57.
  if (!db) return std::to_string(static_cast<int>(mean));
  return fnvpk ? radio::RssiCurveToText(mean, true, false) : radio::RssiValueToText(mean, true, false);
}

std::string LinkTestRxListText(const BLOCKTEST& test, bool db, bool fnvpk) {
  std::string text;
  for (int32_t i = 0; i < test.Count && i < 256; ++i) {
    const uint8_t v = test.RxLevels[static_cast<size_t>(i)];
    if (!db) text += std::to_string(v);
    else text += fnvpk ? radio::RssiCurveToText(v, true, false) : radio::RssiValueToText(v, true, true);
    text += ";";
  }
  return text;
}

std::string LinkTestMeanTxText(const BLOCKTEST& test, bool db) {
  const double mean = LinkTestMean(test.TxLevels, test.Count);
  if (mean == 0) return {};
  if (!db) return std::to_string(static_cast<int>(mean));
  // The raw mean is passed on together with the battery voltage, so the conversion is applied once
  // to the mean and not to each level.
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
