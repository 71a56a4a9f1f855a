// Arbitrary bytes as the answers a LOBUS archive window takes in: a daily
// record ('H') for the record asked for, and a monthly register reply.
// Nothing is read past the bytes given, the JSON of what was taken stays
// one object per record, and the grid never grows past one row per answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "gasverify/lobus_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> answer(bytes);
  const uint32_t id = size >= 5 ? bytes[2] + (bytes[3] << 8) + (bytes[4] << 16) : 0;

  gasverify::LobusArchive daily(gasverify::LobusView::Daily, id);
  daily.SetClockForTests([] { return std::string("00:00:00"); });
  if (size > 6) daily.SetRecordTotal(bytes[6] + 1);
  for (int i = 0; i < 3; ++i) {
    if (daily.NextRecord() < 0) break;
    (void)daily.TakeDailyAnswer(answer);
  }
  if (daily.Rows().size() > 3) std::abort();
  const std::string day_json = daily.BuildArchiveJson(true);
  if (daily.DailyList().empty() != day_json.empty()) std::abort();

  gasverify::LobusArchive monthly(gasverify::LobusView::Monthly, id);
  monthly.SetClockForTests([] { return std::string("00:00:00"); });
  for (int i = 0; i < 3; ++i) {
    (void)monthly.TakeMonthlyReply(answer);
    (void)monthly.AddRegisterReply(answer);
  }
  if (monthly.Rows().size() > 6 || monthly.MonthList().size() > 6) std::abort();
  (void)monthly.BuildArchiveJson(false, "{}", bytes.empty() ? -1 : bytes[0]);
  return 0;
}
