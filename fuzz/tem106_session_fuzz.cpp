// Arbitrary bytes as what a TEM-106 meter sends back, one stream for all the
// session's requests (the port answers the first request with the fuzz
// input and each read takes the next bytes): the session assembles every
// answer within its frame buffer whatever the LEN byte says, copies no more
// than the caller asked for, and the current values, the error bytes, an
// archive record and both searches by date end (a failed exchange gives up
// after its attempts). The first byte picks the archive record and the date
// sought.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "answering_port.h"
#include "heat/tem106_frames.h"
#include "heat/tem106_session.h"
#include "link/raw_serial_connection.h"

namespace {

struct QuietHost final : heat::Tem106Host {
  void Report(const std::string&) override {}
  void ProcessMessages() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048) return 0;
  const uint8_t pick = data[0];
  TRawRS232Connection connection(
      0, std::make_unique<fuzzport::AnsweringCom>(std::vector<uint8_t>(data + 1, data + size)));
  if (!connection.AdapterOpen(0, 7, 0, 0, 0)) return 0;
  QuietHost host;
  heat::Tem106Session session(&connection, &host, 0, 7, "/nonexistent-tem106-dumps", "1");
  session.ReadPasses = 1;  // a second pass sleeps between tries: too dear for a run

  // The answer guard: more room than the data asked for stays untouched.
  std::array<uint8_t, heat::kTem106MaxData + 8> guard{};
  guard.fill(0xA5);
  if (session.ReadMem128(1, 32, 6, guard.data()) &&
      !std::all_of(guard.begin() + 6, guard.end(), [](uint8_t b) { return b == 0xA5; }))
    std::abort();

  (void)session.ReadCurrent(false);
  (void)session.ReadErrors(false);
  const int pointer = session.DayPointerRecord();
  if (pointer < 0 || pointer > 999) std::abort();
  heat::TEM106_ARCH_RECORD record{};
  (void)session.ReadArchiveRecord(pick % heat::kTem106DayRecords, record);
  const int date = heat::Tem106CalendarDate(2000 + pick % 40, 1 + pick % 12, 1 + pick % 28);
  int found = -1, range = 0;
  if (session.FindDayRecord1(date, &found, &range) && (found < 0 || found >= heat::kTem106DayRecords)) std::abort();
  (void)session.FindDayRecord2(date, &found);
  if (found < -1 || found >= heat::kTem106DayRecords) std::abort();
  return 0;
}
