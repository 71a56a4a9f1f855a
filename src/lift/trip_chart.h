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
