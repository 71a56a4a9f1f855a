#pragma once
// What the trip-log viewer draws for one trip log: thirteen series in a
// fixed order, each a list of points (date-time, value, colour 0x00BBGGRR)
// and whether it is shown, the settings text for the status line, and the
// viewer's label and menu texts that depend on the device.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lift/trip_log.h"

namespace lift {

enum TripSeries : int {
  kSeriesRto, kSeriesRod, kSeriesMode, kSeriesValue, kSeriesR4H, kSeriesR4L, kSeriesR0,
  kSeriesZeroRto, kSeriesZeroRod, kSeriesHighTop, kSeriesHighLow, kSeriesLowTop, kSeriesLowLow,
  kTripSeriesCount
};

struct TripPoint {
  double x = 0;  // date-time
  double y = 0;
  uint32_t color = 0;
};

struct TripSeriesData {
  std::vector<TripPoint> points;
  bool visible = false;
};

struct TripChart {
  std::array<TripSeriesData, kTripSeriesCount> series;
  // Whether the status line's settings text is replaced (an ИФГЗ live file
  // has no settings block and leaves it as it was).
  bool settings_shown = false;
  bool settings_valid = false;
  std::string settings_text;
};

// Titles and line colours of the series, by position.
const char* TripSeriesTitle(int series);
uint32_t TripSeriesColor(int series);
bool TripSeriesDotted(int series, bool dotted_thresholds);

TripChart BuildTripChart(const TripLog& log, bool ig, bool mode_line);
// Per sample series (kSeriesRto .. kSeriesValue) the samples it draws:
// indices into the log's samples, rising.
using TripShownSamples = std::array<std::vector<size_t>, kSeriesValue + 1>;

// The same with only the samples `shown` in the sample series; the
// threshold lines still run from the first sample's time to the last one's.
TripChart BuildTripChart(const TripLog& log, bool ig, bool mode_line, const TripShownSamples& shown);

// The samples a chart needs to look as it does with all of them, when it
// is `columns` pixels wide and shows x from `first` to `last`; `xs` holds
// each sample's x as drawn. A day of live records has thousands of samples
// to a pixel column. A run of samples that fall in one column (or lie left
// or right of the view) draws there lines from the level it comes in at
// to the levels of its samples, and leaves at its last sample's level;
// markers of one colour merge into a bar from the lowest to the highest.
// So of such a run each series keeps its last sample and the samples with
// its extreme levels (the value's for each marker colour), the mode's
// plain line its first sample too; a run of a few samples is kept whole.
TripShownSamples ShownTripSamples(const std::vector<TripSample>& samples, const std::vector<double>& xs,
                                  double first, double last, int columns);

// Texts that follow the mode.
const char* TripModeName(bool ig);            // "ИГ" / "ИФГЗ"
const char* TripAxisTitle(bool ig);
const char* TripSignalALabel(bool ig);
const char* TripSignalBLabel(bool ig);

// The hint of a clicked point: "Код: 200" or "Частота 200", then the day,
// the month's abbreviation and the time of day.
std::string TripPointHint(bool ig, double value, double date_time);
// Whether a date-time read from a file is one a chart can place (finite,
// within years 1 .. 9999 or so); others are drawn at the epoch.
inline bool TripTimeUsable(double t) { return t > -693000.0 && t < 2958000.0; }

// Left edge of the hint for a click at column x of a window `width` wide.
int TripHintLeft(int x, int width);

}  // namespace lift
