// Answers of the ТЭМ-104, СВ-200, ВТ-200, ТЭРМ-02 and ВИСТ (Modbus) meters
// come from outside: the ТЭМ-104 answer check, its completion test and value
// texts, the Modbus exchange of the СВ-200 and ВТ-200 with its register
// reads, the ТЭРМ-02 exchanges of both generations (all taken from a
// transceiver that hands back the input as the answer), the ТЭРМ-02 number
// formats and archive records, and the ВИСТ register map's rows must take
// any bytes and read nothing beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "heat/sv200_meter.h"
#include "heat/tem104_meter.h"
#include "heat/term02_meter.h"
#include "heat/vist_modbus.h"
#include "instruments/device_transceiver.h"

namespace {

// A transceiver whose every answer is the fuzz input (at most the capacity).
class RegistryHeatFuzzTransceiver : public device_transceiver {
 public:
  explicit RegistryHeatFuzzTransceiver(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int32_t transact(const uint8_t*, int32_t, uint8_t* answer, int32_t expected, answer_check,
                   int32_t) override {
    if (expected == 0) return 1;  // nothing awaited: sent
    const size_t n = std::min(bytes_.size(), static_cast<size_t>(std::max(expected, 0)));
    if (n == 0 || !answer) return 0;
    std::copy_n(bytes_.begin(), n, answer);
    return static_cast<int32_t>(n);
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)heat::Tem104AnswerComplete(bytes);
  std::span<const uint8_t> payload;
  if (heat::Tem104CheckAnswer(bytes, size > 1 ? data[1] : 0, 0x0F01, &payload) == heat::Tem104AnswerFault::kNone &&
      (payload.data() < data || payload.data() + payload.size() > data + size))
    std::abort();
  for (char type : {'1', '8', 'C', 'S', 'L', 'T', 'f', 'x', 'b', '?'})
    (void)heat::Tem104FormatValue(bytes, type, 0.1);
  RegistryHeatFuzzTransceiver t(bytes);
  device_TEM104 tem;
  tem.set_addr(size > 1 ? std::to_string(data[1] % 100) : "0");
  uint8_t block[64] = {};
  (void)tem.read_mem2k(&t, 0, 64, block);
  (void)tem.read_flash(&t, 0x18000, 64, block);
  std::string text;
  (void)tem.test_link(&t, &text);
  (void)tem.read_serial(&t, &text);
  (void)heat::Sv200AnswerComplete(bytes);
  device_VT200 vt;
  vt.set_addr(size > 0 && data[0] >= 1 && data[0] <= 247 ? std::to_string(data[0]) : "1");
  uint16_t regs[125] = {};
  (void)vt.read_input_registers(&t, 0, 45, regs);
  (void)vt.read_input_registers(&t, 0x1100, 62, regs);
  (void)vt.read_archive_record(&t, 5, regs, nullptr);
  (void)vt.read_archive_date(&t, QDate(2024, 3, 7), regs, nullptr);
  heat::Vt200Registers held;
  held.SetBlock(0, std::span<const uint16_t>(regs, 45));
  for (const heat::VT200_PARAM& row : heat::Vt200CurrentParams()) (void)heat::Vt200ValueText(held, row);
  if (size >= 8) {
    const auto w = [&](size_t i) { return static_cast<uint16_t>(data[i] << 8 | data[i + 1]); };
    (void)heat::Vt200DateText(w(0), w(2));
    (void)heat::Vt200DateTimeText(w(0), w(2), w(4));
    (void)heat::Sv200DateTimeText(w(0), w(2), w(4));
    (void)heat::Sv200TypeText(data[6]);
    (void)heat::Sv200ErrorText(w(6));
    (void)heat::Vt200HoursText(w(0), w(2));
  }
  device_TERM02_030405 term_new;
  term_new.set_addr("1234");
  (void)term_new.begin_exchange(&t);
  for (const heat::TERM02_ROW& row : heat::Term02NewRows()) (void)heat::Term02RowText(row, term_new.data);
  device_TERM02_0102 term_old;
  term_old.pause_scale_percent = 0;
  term_old.set_addr("1234");
  (void)term_old.read_current(&t);
  (void)term_old.read_current(&t);
  uint8_t record[26] = {};
  std::string error;
  (void)term_old.read_archive(&t, record, size > 0 ? data[0] % 70 : 0, 26, &error);
  double values[10] = {};
  (void)term_old.decode_archive_record(bytes, values);
  (void)heat::Term02Decode(bytes);
  (void)heat::Term02ShortFloat(bytes);
  (void)heat::Term02LongFloat(bytes);
  const heat::VistImage image(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  heat::VistModbusRows rows;
  (void)heat::VistCommonSpecRows(image, rows);
  heat::VistSystemSpecRows(1, image, image, rows);
  heat::VistClockRows(image, rows);
  heat::VistArchiveHeaderRows(1, image, rows);
  heat::VistArchiveRecordRows(1, 0, image, image, rows);
  return 0;
}
