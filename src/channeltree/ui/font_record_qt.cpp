/*
 * Converts a font record from and to a QFont and a QColor, with the same style bits and colour
 * order both ways.
 */
#include "channeltree/ui/font_record_qt.h"

#include <cmath>

void StoreFontRec(SFontRec& rec, const QFont& font, const QColor& color) {
  SetFontRecFaceName(rec, font.family().toStdString());
  // pointSize() is -1 for a font sized in pixels; 8 points are stored then.
  const int points = font.pointSize() > 0 ? font.pointSize() : 8;
  const int ppi = rec.pixelsPerInch > 0 ? rec.pixelsPerInch : 120;
  rec.size = points;
  // Negative as in a Windows LOGFONT, with 72 points to the inch: 8 points at 120 pixels per inch
  // give 13.33, stored as -13.
  rec.height = -static_cast<int32_t>(std::lround(points * ppi / 72.0));
  rec.pitch = font.fixedPitch() ? 1 : 0;
  rec.style = static_cast<uint8_t>((font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
                                   (font.underline() ? kFontUnderline : 0) | (font.strikeOut() ? kFontStrikeOut : 0));
  // TColor: 0x00BBGGRR.
  rec.color = static_cast<int32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

void ApplyFontRec(SFontRec& rec, QFont& font, QColor& color) {
  if (rec.pixelsPerInch == 0) rec.pixelsPerInch = 120;
  font.setFamily(QString::fromStdString(FontRecFaceName(rec)));
  // Without a positive size the font keeps its own; rec.height is not consulted.
  if (rec.size > 0) font.setPointSize(rec.size);
  font.setFixedPitch(rec.pitch == 1);
  font.setBold(rec.style & kFontBold);
  font.setItalic(rec.style & kFontItalic);
  font.setUnderline(rec.style & kFontUnderline);
  font.setStrikeOut(rec.style & kFontStrikeOut);
  const auto c = static_cast<uint32_t>(rec.color);
  color = QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}
