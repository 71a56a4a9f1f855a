#pragma once
// A font as the channel windows keep it: a 50-byte record, stored in a
// section of an ini file under the keys FontName, FontHeight, FontPitch,
// FontPixelsPerInch, FontSize, FontStyle and FontColor.

#include <cstdint>
#include <string>

class TMYIniFile;

#pragma pack(push, 1)
struct SFontRec {
  int32_t color = 0;
  int32_t height = -11;
  char faceName[32] = "MS Sans Serif";  // at most 31 characters (Windows Cyrillic)
  uint8_t pitch = 0;
  int32_t pixelsPerInch = 0;            // 0 means 120 when applied
  int32_t size = 8;                     // points
  uint8_t style = 0;                    // kFontBold | kFontItalic | ...
};
#pragma pack(pop)
static_assert(sizeof(SFontRec) == 50);

inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;

// The face name as UTF-8, and set from UTF-8 (cut to 31 characters).
std::string FontRecFaceName(const SFontRec& rec);
void SetFontRecFaceName(SFontRec& rec, const std::string& utf8);

// Reads the keys of `section` (their defaults when missing); false without
// a file. A number that is not whole within its field leaves `rec` as it
// was: false, `refusal` (when given) naming the file and the line.
bool LoadFontRec(SFontRec& rec, TMYIniFile* ini, const std::string& section, std::string* refusal = nullptr);
// Writes the keys; false without a file.
bool SaveFontRec(const SFontRec& rec, TMYIniFile* ini, const std::string& section);
