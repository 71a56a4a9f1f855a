/*
 * Converts the ОМВР record and the dialling times into dialog fields and back. Text goes out
 * through OmvrFieldsFrom, is checked against a table of ranges by OmvrFieldsRefusal, and is packed
 * by StoreOmvrFields. The check has to come first, because packing narrows record values to one
 * byte without testing them. The factors and bit masks of the two conversions must stay equal, or
 * a stored record reads back differently.
 */
#include "multiline/omvr_params.h"

#include <cstdint>
#include <optional>

#include "foundation/checksums.h"
#include "foundation/typed_number.h"

namespace multiline {

namespace {
// The comparison is made in 32 bits before narrowing, so 70000 becomes the upper limit instead of
// wrapping to 4464.
uint16_t OmvrClamp(int32_t value, OmvrDialLimits limits) {
  if (value > limits.high) return limits.high;
  if (value < limits.low) return limits.low;
  return static_cast<uint16_t>(value);
}
}  // namespace

uint8_t OmvrParamSum(const std::array<uint8_t, 10>& params) {
  // Offset 1 and length 8 leave out byte 0 and the stored sum in byte 9, so a recount does not
  // depend on the old sum.
  return Sum8(std::span<const uint8_t>(params).subspan(1, 8));
}

OmvrParamFields OmvrFieldsFrom(const std::array<uint8_t, 10>& p, const std::array<uint16_t, 3>& dial) {
  OmvrParamFields f;
  f.AttemptsEdit = std::to_string(p[1]);
  f.ZaprosCountEdit = std::to_string(p[3]);
  f.ZaprosPauseEdit = std::to_string(p[4] * 10);
  f.ZaprosLengthEdit = std::to_string(p[5] * 10);
  f.GudokEdit = std::to_string(p[6]);
  f.ReceiveTimeOutEdit = std::to_string(p[7]);
  f.AONCB = p[2] & 0x80;
  f.AutoReceiveCB = p[2] & 0x40;
  f.CheckHighCB = p[2] & 0x20;
  f.CheckGudokCB = p[2] & 0x10;
  f.SendRBCB = p[2] & 0x01;
  f.BR100 = p[8] & 0x20;
  f.HaveParallCB = p[8] & 0x02;
  f.HaveKvantCB = p[8] & 0x04;
  f.PauseEdit = std::to_string(dial[0]);
  f.RazmEdit = std::to_string(dial[1]);
  f.ZamEdit = std::to_string(dial[2]);
  return f;
}

namespace {

// The pointer to member lets one loop check every row; the row order decides which bad field is
// reported first.
struct OmvrField {
  const char* caption;
  std::string OmvrParamFields::*text;
  int64_t min, max;
};
// The pause and length are stored in tens of milliseconds in one byte.
const OmvrField kOmvrFields[] = {
    {"Число попыток", &OmvrParamFields::AttemptsEdit, 0, 255},
    {"Число запросов АОН", &OmvrParamFields::ZaprosCountEdit, 0, 255},
    {"Пауза перед запросом (мс)", &OmvrParamFields::ZaprosPauseEdit, 0, 2559},
    {"Длительность запроса (мс)", &OmvrParamFields::ZaprosLengthEdit, 0, 2559},
    {"Гудок подсоединения", &OmvrParamFields::GudokEdit, 0, 255},
    {"Таймаут приема блока (сек)", &OmvrParamFields::ReceiveTimeOutEdit, 0, 255},
    {"Пауза между цифрами", &OmvrParamFields::PauseEdit, kOmvrPauseLimits.low, kOmvrPauseLimits.high},
    {"Время размыкания", &OmvrParamFields::RazmEdit, kOmvrBreakLimits.low, kOmvrBreakLimits.high},
    {"Время замыкания", &OmvrParamFields::ZamEdit, kOmvrMakeLimits.low, kOmvrMakeLimits.high},
};

}  // namespace

std::string OmvrFieldsRefusal(const OmvrParamFields& fields) {
  for (const OmvrField& f : kOmvrFields) {
    const std::string& text = fields.*f.text;
    if (!foundation::ReadFieldInteger(text, f.min, f.max))
      return std::string(f.caption) + ": " +
             foundation::FieldRangeMessage(text, static_cast<double>(f.min), static_cast<double>(f.max));
  }
  return std::string();
}

void StoreOmvrFields(const OmvrParamFields& f, std::array<uint8_t, 10>* params, std::array<uint16_t, 3>* dial) {
  auto& p = *params;
  auto number = [](const std::string& text) {
    // Unreadable text counts as 0, which the dialling times then raise to their lower limit.
    return static_cast<int32_t>(foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX).value_or(0));
  };
  p[1] = static_cast<uint8_t>(number(f.AttemptsEdit));
  p[3] = static_cast<uint8_t>(number(f.ZaprosCountEdit));
  // The division drops the units: 127 is stored as 12 and shown again as 120. The largest accepted
  // text, 2559, gives 255; 2560 would give 256 and narrow to 0.
  p[4] = static_cast<uint8_t>(number(f.ZaprosPauseEdit) / 10);
  p[5] = static_cast<uint8_t>(number(f.ZaprosLengthEdit) / 10);
  p[6] = static_cast<uint8_t>(number(f.GudokEdit));
  p[7] = static_cast<uint8_t>(number(f.ReceiveTimeOutEdit));
  // Built from the flags alone, so bits without a flag become 0.
  p[8] = static_cast<uint8_t>((f.BR100 ? 0x20 : 0) | (f.HaveParallCB ? 0x02 : 0) | (f.HaveKvantCB ? 0x04 : 0));
  p[2] = static_cast<uint8_t>((f.AONCB ? 0x80 : 0) | (f.AutoReceiveCB ? 0x40 : 0) | (f.CheckHighCB ? 0x20 : 0) |
                              (f.CheckGudokCB ? 0x10 : 0) | (f.SendRBCB ? 0x01 : 0));
  // Has to follow the writes of bytes 1 to 8, which it adds up.
  p[9] = OmvrParamSum(p);
  (*dial)[0] = OmvrClamp(number(f.PauseEdit), kOmvrPauseLimits);
  (*dial)[1] = OmvrClamp(number(f.RazmEdit), kOmvrBreakLimits);
  (*dial)[2] = OmvrClamp(number(f.ZamEdit), kOmvrMakeLimits);
}

}  // namespace multiline
