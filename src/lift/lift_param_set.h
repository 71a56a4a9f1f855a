#pragma once
// A lift's complete settings as a parameter set file (".lcf"): what the
// commissioning window gathers from its controls and puts back, in the
// sections "Point" (the name) and "Params" of the program's parameter
// store. The four on/off settings are kept as 90 (on) or 255 (off), the
// ПУ and УКЛ flags as 1 or 0.

#include <cstdint>
#include <string>

#include "services/file_backup.h"

struct LiftParamSet {
  std::string Name;           // at most 127 characters
  uint8_t EnableFaza = 255;
  uint8_t EnableIfgz = 255;
  uint8_t EnableIg = 255;
  uint8_t IgStop = 90;
  uint8_t PorogR0 = 240;
  uint8_t PorogR4L = 71;
  uint8_t PorogR4H = 54;
  uint8_t PorogIg = 5;
  uint8_t ANormMask = 0;
  uint8_t ATimeMask = 0;
  uint8_t ATime = 0;
  uint8_t ULine = 0;
  uint8_t OhrMask = 248;
  uint8_t RazgonBs = 20;
  uint8_t MinMs = 9;
  uint8_t MaxMs = 62;
  uint8_t MinBs = 18;
  uint8_t MaxBs = 125;
  uint8_t IfgzKs = 0;
  uint8_t LiftType = 0;
  uint8_t UseOpen = 0;
  uint8_t UseUkl = 0;
};

// False, with the set untouched, when the file does not exist; missing keys
// take the defaults above. A number key whose text is not a whole number
// 0..255, or a flag that is none of "True", "False", "1", "-1", "0",
// refuses the whole file: false, the set untouched, and `refusal` (when
// given) "Файл <path> не загружен: неверное значение в строке N: <line>".
bool LoadLiftParamSet(LiftParamSet& set, const std::string& file_name, std::string* refusal = nullptr);
// Writes every key anew (the old file's roll-back copy kept, the new one
// written whole through a temporary file, so a failed save leaves the old
// file as it was).
services::FileSave SaveLiftParamSet(const LiftParamSet& set, const std::string& file_name);
// (the four ИФГЗ bounds) mod 256 equals the checksum.
bool IsIfgzChecksumValid(const LiftParamSet& set);
// "Адрес" + line address + ".LCF"
std::string DefaultParamSetName(uint8_t line_address);
