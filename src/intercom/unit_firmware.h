#pragma once
// Firmware of talk units: the ВТИ image header (bytes 512..515: the 16-bit
// sum of bytes 520..end, the end address; 516/517 minor/major, 518 the
// hardware identifier the firmware is made for), and the window's checks
// of a loaded file before an update is queued.

#include <cstdint>
#include <string>

namespace intercom {

inline constexpr uint32_t kVtiImageSize = 65536;
// A ЛЗИ firmware file larger than this is refused.
inline constexpr uint32_t kLziFirmwareMax = 16384;
// The lowest end address of a ВТИ image worth sending.
inline constexpr int32_t kVtiFirmwareMinEnd = 1280;

// The index of the last image byte that is not 0xFF, with the low bits of
// `low_mask` set (0x7F for the serial-line update, 0x3F over the line).
int32_t VtiFirmwareEnd(const uint8_t* image, uint8_t low_mask);
// Bytes 512..515 of the image: the sum of bytes 520..end and the end.
void VtiFillFirmwareHeader(uint8_t* image, int32_t end);

// The window's verdict on a ВТИ image for the controller on the serial line,
// from the controller's information block (byte 11 hardware identifier, 12
// minor, 13 major): a refusal text (empty when none) and the downgrade
// question (empty when none asked).
struct VtiFirmwareVerdict {
  std::string refusal;
  std::string question;
};
VtiFirmwareVerdict CheckVtiFirmware(const uint8_t* image, const uint8_t (&info)[16]);
// Byte 518 of a 5.20 or newer image becomes the controller's hardware
// identifier when it gives E0 or E1. The update takes it from the
// information read just before the image goes, never from an older read.
void AdoptVtiHardwareId(uint8_t* image, const uint8_t (&info)[16]);
// The update's text when that read fails (nothing is written then).
inline constexpr const char* kVtiInfoUnreadText =
    "Не удалось прочитать информацию ВТИ перед записью.\nНичего не записано.";

// "Ошибочная длина (макс=...): n" for a length the update cannot take,
// empty otherwise.
std::string VtiFirmwareLengthRefusal(uint32_t length);
std::string LziFirmwareLengthRefusal(uint32_t length);

}  // namespace intercom
