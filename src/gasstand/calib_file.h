#pragma once
// The stand's calibration file (".rmp"): one run of one ramp as an ini text
// in the Windows Cyrillic code page: the run's copy of the stand settings,
// the ambient values, the leak-test pressure codes, the start and end
// times, the six result grids, each run meter's serial, errors, corrections,
// last packet and impulse packets, and the serials of the sixteen places.
// A file is written whole (through a temporary file) or not at all, and is
// read back for viewing only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/fast_ini_file.h"
#include "gasstand/ramp_places.h"
#include "gasstand/stand_settings.h"

namespace gasstand {

// What the window keeps of a run beside the settings and the meters.
struct CalibrationHead {
  bool test_ramp1 = true;
  uint16_t pressure_atm = 0;    // code measured as atmospheric at the start
  uint16_t pressure_start = 0;  // after pumping, at the start of the leak test
  uint16_t pressure_end = 0;    // at the end of the leak test
  double start_time = 0;        // days since 30 December 1899
  double end_time = 0;
  int page1 = 0;  // the shown page of the main and of the detail pages
  int page2 = 0;
};

// The grids in file order: ramp 1, ramp 2, detail Qmax, 0.2 Qmax, Qmin,
// corrections; their sections are named after them.
inline constexpr std::array<const char*, 6> kCalibrationGridSections = {
    "StringGrid1", "StringGrid2", "StringGridAddQmax", "StringGridAdd02Qmax", "StringGridAddQmin", "StringGridCorr"};
using CalibrationGridsOut = std::array<const TGridCells*, 6>;
using CalibrationGridsIn = std::array<TGridCells*, 6>;

// The whole run into the ini held in memory (sections in file order).
void WriteCalibration(TFastIniFile& ini, const STAND_SETTINGS& run, const CalibrationHead& head,
                      const CalibrationGridsOut& grids, const StandPlaces& places);
// The run written to `path` from an empty file: false when it could not be
// written whole (an old file of that name then stays as it was).
bool SaveCalibrationFile(const std::string& path, const STAND_SETTINGS& run, const CalibrationHead& head,
                         const CalibrationGridsOut& grids, const StandPlaces& places);

// The keys read back into the run's copy of the settings, the head, the
// grids and the eight run meters (their packets through the same add as
// live ones, with its debug lines). Missing keys read as 0 or empty; a
// packet text that is no 26-byte packet is skipped.
void ReadCalibration(const TFastIniFile& ini, STAND_SETTINGS& run, CalibrationHead& head,
                     const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug);
// Whether every number the reading takes is whole within its range (a
// damaged one is never read as 0 or as its leading digits): false with the
// operator's text naming the file and the line (or why the file could not
// be read) in `error`. A window checks before it empties what it shows.
bool CheckCalibrationFile(const std::string& path, std::string* error);
// False when the file cannot be read or CheckCalibrationFile refuses it
// (nothing changed then; the text in `error`).
bool LoadCalibrationFile(const std::string& path, STAND_SETTINGS& run, CalibrationHead& head,
                         const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug,
                         std::string* error = nullptr);

// The 26 bytes of a packet text: the first two hex digits give 26 and the
// first 52 characters are hex digits; else false (the buffer zeroed).
bool ReadFilePacket(const std::string& text, uint8_t (&buffer)[kPacketHeadSize]);

// "<kaprium>/<yyyy>/<mm> <месяц>/<dd>" for a date.
std::string CalibrationDayFolder(const std::string& kaprium, int year, int month, int day);
std::string CalibrationMonthFolder(const std::string& kaprium, int year, int month);
// The first "<n>.rmp" (n from 1) not yet in the day's folder, the folders
// created on the way; empty when a folder cannot be made.
std::string NewCalibrationFileName(const std::string& kaprium, int year, int month, int day);

}  // namespace gasstand
