// Arbitrary bytes as SET-4TM02.2 answers and an address text: every journal
// record of 7 and 14 bytes (and the reset journals' reason) is read within
// the answer, a record past its end gives no text; the variant word gives
// its eight rows and a meter constant from the table or none; energies of
// any count are finite texts with three decimals; the address text always
// gives six password bytes; the Mercury 230's display edit never sets bits
// 6 and 7 of a mask.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <optional>
#include <string>

#include "electricity/merc230_session.h"
#include "electricity/set4tm_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  for (const uint8_t journal : {uint8_t{0x01}, uint8_t{0x03}, uint8_t{0x40}}) {
    for (const int length : {7, 14}) {
      const std::string text = electricity::Set4JournalRecordText(journal, answer, length);
      if (size < static_cast<size_t>(length) && !text.empty()) std::abort();
      if (size >= static_cast<size_t>(length) && text.empty()) std::abort();
    }
  }
  if (size >= 3) {
    uint16_t constant = 0;
    const std::array<uint8_t, 3> variant{data[0], data[1], data[2]};
    const std::array<std::string, 8> rows = electricity::Set4VariantRows(variant, &constant);
    if (rows[0].empty() || rows[1].empty()) std::abort();
    if (constant != 0 && constant != 5000 && constant != 25000 && constant != 1250 && constant != 6250 &&
        constant != 500 && constant != 250 && constant != 6400)
      std::abort();
  }
  if (size >= 10) {
    const uint32_t count = static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                           static_cast<uint32_t>(data[2]) << 8 | data[3];
    const uint16_t kn = static_cast<uint16_t>(data[4] << 8 | data[5]);
    const uint16_t kt = static_cast<uint16_t>(data[6] << 8 | data[7]);
    const uint16_t constant = static_cast<uint16_t>(data[8] << 8 | data[9]);
    const double kwh = electricity::Set4EnergyKwh(count, kn, kt, constant);
    if (!std::isfinite(kwh) || kwh < 0) std::abort();
    const std::string text = electricity::Set4EnergyText(kwh, ',');
    if (text.size() < 5 || text[text.size() - 4] != ',') std::abort();
  }
  std::string refusal;
  const std::optional<electricity::Set4Tm2Address> address =
      electricity::ReadSet4Tm2AddressText(std::string(reinterpret_cast<const char*>(data), size), &refusal);
  if (!address && refusal.empty()) std::abort();  // a refused text is refused with its reason
  if (size >= 16) {
    electricity::Merc230DisplayParams read;
    for (size_t i = 0; i < 8; ++i) read.masks[i] = data[i];
    for (size_t i = 0; i < 4; ++i) read.times[i] = data[8 + i];
    const std::array<uint8_t, 4> masks{data[12], data[13], data[14], data[15]};
    const std::array<int, 4> times{data[8], data[9], data[10], data[11]};
    const electricity::Merc230DisplayEdit edit = electricity::EditDisplayParams(read, masks, times);
    if (edit.times_changed) std::abort();
    for (size_t i = 0; i < 4; ++i)
      if (edit.params.masks[2 * i] & 0xC0) std::abort();
    for (size_t i = 0; i < 4; ++i)
      if (edit.params.masks[2 * i + 1] != read.masks[2 * i + 1]) std::abort();
  }
  return 0;
}
