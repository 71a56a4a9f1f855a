#pragma once
// The font record (channels/font_record.h) taken from and given to a Qt font
// and its colour.

#include <QColor>
#include <QFont>

#include "channels/font_record.h"

// Copies the font's face, height, pitch, size, style and the colour.
void StoreFontRec(SFontRec& rec, const QFont& font, const QColor& color);
// Sets the font and the colour from the record; a pixels-per-inch of 0 is
// replaced by 120 in the record first.
void ApplyFontRec(SFontRec& rec, QFont& font, QColor& color);
