/*
 * Moves a font record to and from a section of an ini file. Loading fills a copy and hands it over
 * only when each number present could be read, so the caller's font is either replaced whole or
 * left alone. Saving writes the same keys that loading reads.
 */
#include "channels/font_record.h"

#include <cstdint>

#include "channels/channel_tree.h"
#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

std::string FontRecFaceName(const SFontRec& rec) { return channels::FieldText(rec.faceName, sizeof rec.faceName); }

void SetFontRecFaceName(SFontRec& rec, const std::string& utf8) {
  channels::SetFieldText(rec.faceName, sizeof rec.faceName, utf8, 31);
}

bool LoadFontRec(SFontRec& shown, TMYIniFile* ini, const std::string& section, std::string* refusal) {
  if (ini == nullptr) return false;
  // Read into a copy, each number whole within its field: a damaged one
  // ("abc", "7x", past the field) leaves the font as it was.
  SFontRec rec = shown;
  std::string damaged;
  auto number = [&](const char* key, int32_t fallback, int64_t min, int64_t max) {
    // A missing key is no damage: it gives the fixed default passed in, not the value of the font
    // shown before.
    if (!ini->ValueExists(section, key)) return fallback;
    const auto value = foundation::ReadFieldInteger(ini->ReadString(section, key, ""), min, max);
    // The first damaged key is kept, since the refusal points at one line. Reading goes on with
    // the fallback, but the copy is then dropped.
    if (!value && damaged.empty()) damaged = key;
    return static_cast<int32_t>(value.value_or(fallback));
  };
  SetFontRecFaceName(rec, ini->ReadString(section, "FontName", "MS Sans Serif"));
  rec.height = number("FontHeight", -11, INT32_MIN, INT32_MAX);
  rec.pitch = static_cast<uint8_t>(number("FontPitch", 0, 0, UINT8_MAX));
  rec.pixelsPerInch = number("FontPixelsPerInch", 0, 0, INT32_MAX);
  rec.size = number("FontSize", 8, INT32_MIN, INT32_MAX);
  rec.style = static_cast<uint8_t>(number("FontStyle", 0, 0, UINT8_MAX));
  rec.color = number("FontColor", 0, INT32_MIN, INT32_MAX);
  if (!damaged.empty()) {
    if (refusal) {
      // The lines as the file holds them; a file not on disk as it would be
      // written.
      std::string bytes;
      if (!foundation::ReadSavedFile(ini->FileName(), sys::kSettingsFileLimit, bytes, nullptr))
        bytes = ini->ToFileBytes();
      *refusal = foundation::BadValueText(ini->FileName(), bytes, section, damaged);
    }
    return false;
  }
  // Reached only with no damaged key, so a bad FontColor also holds back a good FontName.
  shown = rec;
  return true;
}

bool SaveFontRec(const SFontRec& rec, TMYIniFile* ini, const std::string& section) {
  if (ini == nullptr) return false;
  // The name goes out as UTF-8, the form in which LoadFontRec hands it to SetFontRecFaceName.
  ini->WriteString(section, "FontName", FontRecFaceName(rec));
  ini->WriteInteger(section, "FontHeight", rec.height);
  ini->WriteInteger(section, "FontPitch", rec.pitch);
  ini->WriteInteger(section, "FontPixelsPerInch", rec.pixelsPerInch);
  ini->WriteInteger(section, "FontSize", rec.size);
  ini->WriteInteger(section, "FontStyle", rec.style);
  ini->WriteInteger(section, "FontColor", rec.color);
  return true;
}
