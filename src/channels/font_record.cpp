#include "channels/font_record.h"

#include "channels/channel_tree.h"
#include "foundation/my_ini_file.h"

std::string FontRecFaceName(const SFontRec& rec) { return channels::FieldText(rec.faceName, sizeof rec.faceName); }

void SetFontRecFaceName(SFontRec& rec, const std::string& utf8) {
  channels::SetFieldText(rec.faceName, sizeof rec.faceName, utf8, 31);
}

bool LoadFontRec(SFontRec& rec, TMYIniFile* ini, const std::string& section) {
  if (ini == nullptr) return false;
  SetFontRecFaceName(rec, ini->ReadString(section, "FontName", "MS Sans Serif"));
  rec.height = ini->ReadInteger(section, "FontHeight", -11);
  rec.pitch = static_cast<uint8_t>(ini->ReadInteger(section, "FontPitch", 0));
  rec.pixelsPerInch = ini->ReadInteger(section, "FontPixelsPerInch", 0);
  rec.size = ini->ReadInteger(section, "FontSize", 8);
  rec.style = static_cast<uint8_t>(ini->ReadInteger(section, "FontStyle", 0));
  rec.color = ini->ReadInteger(section, "FontColor", 0);
  return true;
}

bool SaveFontRec(const SFontRec& rec, TMYIniFile* ini, const std::string& section) {
  if (ini == nullptr) return false;
  ini->WriteString(section, "FontName", FontRecFaceName(rec));
  ini->WriteInteger(section, "FontHeight", rec.height);
  ini->WriteInteger(section, "FontPitch", rec.pitch);
  ini->WriteInteger(section, "FontPixelsPerInch", rec.pixelsPerInch);
  ini->WriteInteger(section, "FontSize", rec.size);
  ini->WriteInteger(section, "FontStyle", rec.style);
  ini->WriteInteger(section, "FontColor", rec.color);
  return true;
}
