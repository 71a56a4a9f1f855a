// Arbitrary bytes as TEM-106 answers, memory areas and archive records: the
// answer check never passes a frame whose length disagrees with its LEN
// (cut to 64), the data of an answer lie within it, the read steps fill the
// mirror from any bytes, and the record's values, date and cells read only
// within its 384 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "heat/tem106_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const heat::Tem106AnswerCheck check = heat::Tem106CheckAnswer(bytes);
  if (check != heat::Tem106AnswerCheck::kShort && size != heat::Tem106AnswerLength(bytes[5])) std::abort();
  if (check == heat::Tem106AnswerCheck::kOk && bytes[0] != heat::kTem106AnswerStart) std::abort();
  const std::span<const uint8_t> answer = heat::Tem106AnswerData(bytes);
  if (answer.size() > heat::kTem106MaxData) std::abort();
  if (!answer.empty() && (answer.data() < data || answer.data() + answer.size() > data + size)) std::abort();

  heat::TEM106_DATA mirror;
  uint16_t variant = 0;
  for (const heat::Tem106ReadStep& step : heat::Tem106ReadSteps())
    step.apply(mirror, variant, bytes.first(std::min<size_t>(size, step.length)));
  (void)heat::Tem106CurrentCells(mirror, variant);

  heat::TEM106_ARCH_RECORD record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  (void)heat::Tem106RecordSumOk(record);
  (void)heat::Tem106RecordTotalEnergy(record);
  const int date = heat::Tem106RecordDate(bytes);
  if (date < 0) std::abort();
  (void)heat::Tem106DateText(date);
  for (const heat::Tem106Cell& cell : heat::Tem106ArchiveCells(367, record, mirror))
    if (cell.row < 7 * 367 + 1 || cell.row > 7 * 367 + 7 || cell.column < 0 || cell.column > 18) std::abort();
  return 0;
}
