// Arbitrary bytes as ZIB-5XX controller data: channel records (every 32
// bytes), their names, types and bit maps, the date-time block, text
// descriptions and their layout, and a typed value checked against each
// record; nothing is read beyond the bytes given and every coded value
// fits its buffer. The bytes are also taken as an Ethernet loop echo.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engineering/zib_eth_test.h"
#include "engineering/zib_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  engineering::ZIB_GK_Record_LIST list;
  for (size_t at = 0; at < size; at += engineering::ZIB_GK_Record::kSize)
    list.Add(engineering::ZIB_GK_Record(bytes.subspan(at)));
  const std::string typed(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < list.Count(); ++i) {
    const engineering::ZIB_GK_Record& r = *list.Get(i);
    if (r.name().size() > 22 * 3) std::abort();  // 22 characters of 1251, in UTF-8
    (void)engineering::ZIB_GK_Record_TypeText(r);
    for (int b = 0; b < 16; ++b) (void)r.BitMap(b);
    const uint16_t n = engineering::ZIB_GK_Record_RegisterCount(r);
    if (r.dataType() != 9 && n > 4) std::abort();
    engineering::ZibWritePlan plan;
    if (engineering::PlanZibWrite(r, typed, &plan) == engineering::ZibWriteCheck::kOk && 2u * plan.registers > plan.bytes.size())
      std::abort();
  }
  const engineering::ZibDateTime dt = engineering::DecodeDateTime(bytes, 0);
  if (dt.valid && size < 7) std::abort();
  const std::string text = engineering::ZibText(bytes, 80);
  (void)engineering::FormatDescription(text);
  if (size >= 4) (void)engineering::RunTimeText(static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24));
  const std::array<uint8_t, 6> mac = {0, 4, 0xA3, 0x50, 0, 1};
  const engineering::ZibEchoRequest request = engineering::BuildZibEchoRequest(mac, size);
  if (engineering::IsZibEchoAnswer(bytes, request) && size != engineering::kZibEchoAnswerSize) std::abort();
  return 0;
}
