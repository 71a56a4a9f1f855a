#pragma once
// Shared pieces of the chart frames: the chart's look (gradient background,
// date-time bottom axis), the value label placed at a clicked point, and
// copies of the chart as a picture (PNG, or SVG where Windows kept a
// metafile).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace foundation {
class TimeChart;
}

namespace chart_pictures {
// Left edge of a label `label_width` wide shown at a click at column x of a
// chart `chart_width` wide: at the click in the left quarter, centred on it
// in the middle half, ending at it in the right quarter.
int InfoLabelLeft(int x, int label_width, int chart_width);
// Top of the label: 24 pixels above the click, not above the chart.
int InfoLabelTop(int y);
// The black value label with white 13-pixel Tahoma text, hidden.
QLabel* MakeInfoLabel(QWidget* parent, const char* name);
// Shows the label with `text` placed for a click at (x, y).
void ShowInfoLabel(QLabel* label, const QString& text, int x, int y, int chart_width);

// The chart as a picture of its current size.
QImage ChartImage(foundation::TimeChart* view);
// The picture's bytes in an image file format ("BMP", "PNG"); empty when it
// cannot be encoded. The caller saves them through the safe routine.
std::string ImageFileBytes(const QImage& image, const char* format);
// The chart drawn into an SVG document.
QByteArray ChartSvg(foundation::TimeChart* view);
// Clipboard copies: the picture (PNG), or the SVG document with its
// picture alongside for programs that take no SVG.
void CopyChartImage(foundation::TimeChart* view);
void CopyChartSvg(foundation::TimeChart* view);

// Prints the chart on one page, scaled to fit: the print dialog (through
// the dialog seam, kind "print") chooses a printer or a PDF file. False
// when the operator cancels or the page cannot be drawn; a failure is
// reported in a box.
bool PrintChart(foundation::TimeChart* view);
// Prints onto the target the print dialog answers: "pdf:<file>" or
// "printer:<name>" ("printer:" alone is the default printer).
bool PrintChartTo(foundation::TimeChart* view, const std::string& target);
}  // namespace chart_pictures
