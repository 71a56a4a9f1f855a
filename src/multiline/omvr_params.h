#pragma once
// The ОМВР configuration kept with a site: the 10-byte parameter record and
// the three dialling times, as the fields of its dialog show them and as
// the dialog's OK stores them back.

#include <array>
#include <cstdint>
#include <string>

namespace multiline {

struct OmvrParamFields {
  std::string AttemptsEdit, ZaprosCountEdit, ZaprosPauseEdit, ZaprosLengthEdit, GudokEdit, ReceiveTimeOutEdit;
  bool AONCB = false, AutoReceiveCB = false, CheckHighCB = false, CheckGudokCB = false, SendRBCB = false;
  bool BR100 = false;  // else "600"
  bool HaveParallCB = false, HaveKvantCB = false;
  std::string PauseEdit, RazmEdit, ZamEdit;
};

// The dialling times' limits (milliseconds).
struct OmvrDialLimits {
  uint16_t low, high;
};
inline constexpr OmvrDialLimits kOmvrPauseLimits{800, 3340};
inline constexpr OmvrDialLimits kOmvrBreakLimits{60, 187};
inline constexpr OmvrDialLimits kOmvrMakeLimits{40, 167};

OmvrParamFields OmvrFieldsFrom(const std::array<uint8_t, 10>& params, const std::array<uint16_t, 3>& dial);
// The message of the first field that does not hold one whole number of its
// range (the bytes it fills, or a dialling time's limits): its caption, the
// text and the range; empty when every field does. The dialog's OK stores
// nothing then.
std::string OmvrFieldsRefusal(const OmvrParamFields& fields);
// Bytes 1..9 from the fields (byte 0 kept, byte 9 the sum of 1..8), the
// dialling times clamped to their limits; for fields OmvrFieldsRefusal
// takes.
void StoreOmvrFields(const OmvrParamFields& fields, std::array<uint8_t, 10>* params, std::array<uint16_t, 3>* dial);
// The 8-bit sum of bytes 1..8.
uint8_t OmvrParamSum(const std::array<uint8_t, 10>& params);

}  // namespace multiline
